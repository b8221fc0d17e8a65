#include "service/whois/whois_probe.h"

#include "service/whois/whois_answer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <map>
#include <memory>
#include <random>
#include <sstream>

namespace kalvora::service::whois {

namespace {

struct Query {
    const WhoisEntry* entry = nullptr;
    std::string name;
    bool canary = false;
    WhoisReply reply;
};

// One report block: the reading, then every text of the TLD with whether the answer has it.
std::string Report(const Query& query) {
    const WhoisEntry& entry = *query.entry;
    const WhoisResult result = ReadWhoisAnswer(entry, query.name, query.reply);
    const std::vector<std::string> lines = WhoisAnswerLines(query.reply.text);
    std::ostringstream out;
    out << entry.tld << " " << entry.host << " " << (query.canary ? "canary " : "improbable ") << query.name
        << ": " << WhoisReadingWord(result.reading);
    if (!result.reason.empty()) {
        out << " (" << result.reason << ")";
    }
    out << "\n";
    const auto mark = [&](const char* kind, const std::string& text, bool matched) {
        out << "  " << (matched ? "matched     " : "not matched ") << kind << " \"" << text << "\"\n";
    };
    for (const std::string& text : entry.notFound) {
        bool matched = false;
        for (const std::string& line : lines) {
            matched = matched || LineIsText(line, text, query.name);
        }
        mark("not-found", text, matched);
    }
    for (const auto& [kind, texts] :
         {std::pair{"limit", &entry.limits}, std::pair{"registered", &entry.registered}}) {
        for (const std::string& text : *texts) {
            bool matched = false;
            for (const std::string& line : lines) {
                matched = matched || line.find(FoldBlanks(text)) != std::string::npos;
            }
            mark(kind, text, matched);
        }
    }
    if (result.unrecognised) {
        out << "  answer shape: " << WhoisShapeFingerprint(query.reply.text) << "\n";
    }
    return out.str();
}

bool AsExpected(const Query& query) {
    const WhoisReading reading = ReadWhoisAnswer(*query.entry, query.name, query.reply).reading;
    return query.canary ? reading == WhoisReading::Registered : reading == WhoisReading::NotFound;
}

std::string RandomLabel() {
    std::random_device device;
    std::uniform_int_distribution<int> letter(0, 25);
    std::string label = "kalvora-probe-";
    for (int i = 0; i < 12; ++i) {
        label += static_cast<char>('a' + letter(device));
    }
    return label;
}

// Asks one server its queries in order, `interval` apart, then calls `done`.
class ServerRun : public std::enable_shared_from_this<ServerRun> {
public:
    ServerRun(boost::asio::io_context& io, const WhoisProbeOptions& options, std::vector<Query*> queries)
        : io_(io), options_(options), queries_(std::move(queries)), timer_(io) {}

    void Next() {
        if (next_ == queries_.size()) {
            return;
        }
        Query* query = queries_[next_++];
        RunWhoisExchange(io_, query->entry->host, query->entry->port,
                         WhoisQueryFor(*query->entry, query->name), options_.exchange,
                         [self = shared_from_this(), query](WhoisReply reply) {
                             query->reply = std::move(reply);
                             if (self->next_ == self->queries_.size()) {
                                 return;
                             }
                             self->timer_.expires_after(self->options_.interval);
                             self->timer_.async_wait([self](const boost::system::error_code& ec) {
                                 if (!ec) {
                                     self->Next();
                                 }
                             });
                         });
    }

private:
    boost::asio::io_context& io_;
    const WhoisProbeOptions& options_;
    std::vector<Query*> queries_;
    std::size_t next_ = 0;
    boost::asio::steady_timer timer_;
};

}  // namespace

int ProbeWhoisTable(const WhoisTable& table, const WhoisProbeOptions& options, std::ostream& out) {
    const std::string label = options.improbableLabel.empty() ? RandomLabel() : options.improbableLabel;
    // Two queries per TLD, grouped by server so that one server is never asked two at a time.
    std::vector<std::unique_ptr<Query>> queries;
    std::map<std::string, std::vector<Query*>> byServer;
    for (const auto& [tld, entry] : table.entries()) {
        const std::string key = entry.host + ":" + std::to_string(entry.port);
        const std::string canary = table.CanaryFor(entry);
        if (!canary.empty()) {
            queries.push_back(std::make_unique<Query>(Query{&entry, canary, true, {}}));
            byServer[key].push_back(queries.back().get());
        }
        queries.push_back(std::make_unique<Query>(Query{&entry, label + "." + tld, false, {}}));
        byServer[key].push_back(queries.back().get());
    }
    boost::asio::io_context io;
    for (auto& [key, serverQueries] : byServer) {
        std::make_shared<ServerRun>(io, options, serverQueries)->Next();
    }
    io.run();
    std::map<std::string, bool> failed;  // by TLD
    for (const auto& query : queries) {
        out << Report(*query);
        failed[query->entry->tld] = failed[query->entry->tld] || !AsExpected(*query);
    }
    int failures = 0;
    for (const auto& [tld, bad] : failed) {
        failures += bad ? 1 : 0;
    }
    out << failures << " of " << failed.size() << " TLDs did not answer as the table expects\n";
    return failures;
}

}  // namespace kalvora::service::whois
