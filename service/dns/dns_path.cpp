#include "service/dns/dns_path.h"

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace kalvora::service::dns {

namespace asio = boost::asio;

// One check under way: answered once, by the query or by the budget timer, whichever comes first.
struct DnsPath::Ask {
    std::string name;
    std::string tld;
    std::function<void(std::optional<std::string>)> done;
    asio::steady_timer budget;

    Ask(asio::io_context& io, std::string n, std::function<void(std::optional<std::string>)> d)
        : name(std::move(n)), tld(name.substr(name.rfind('.') + 1)), done(std::move(d)), budget(io) {}

    void Answer(std::optional<std::string> server) {
        budget.cancel();
        auto callback = std::move(done);
        done = nullptr;
        callback(std::move(server));
    }
};

std::unique_ptr<DnsPath> DnsPath::Create(DnsPathOptions options, std::string& error) {
    std::unique_ptr<DnsPath> path(new DnsPath(std::move(options)));
    const DnsPathOptions& o = path->options_;
    if (!o.serverHost.empty()) {
        boost::system::error_code ec;
        asio::ip::udp::resolver resolver(path->io_);
        const auto found = resolver.resolve(o.serverHost, std::to_string(o.serverPort),
                                            asio::ip::udp::resolver::numeric_service, ec);
        if (ec || found.empty()) {
            error = "cannot resolve the DNS server " + o.serverHost + ": " +
                    (ec ? ec.message() : std::string("no address"));
            return nullptr;
        }
        path->fixedServer_ = Server{o.serverHost, found.begin()->endpoint()};
    } else {
        path->tldServers_ = std::make_unique<TldServers>(
            path->io_, o.resolvers.empty() ? SystemResolvers() : o.resolvers, o.tldServers);
    }
    path->thread_ = std::thread([p = path.get()] { p->io_.run(); });
    return path;
}

DnsPath::DnsPath(DnsPathOptions options) : options_(std::move(options)), work_(io_.get_executor()) {}

DnsPath::~DnsPath() {
    work_.reset();
    io_.stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void DnsPath::AskDelegated(const std::string& name, std::function<void(std::optional<std::string>)> done) {
    auto ask = std::make_shared<Ask>(io_, name, std::move(done));
    asio::post(io_, [this, ask] { Start(ask); });
}

void DnsPath::Start(const std::shared_ptr<Ask>& ask) {
    ask->budget.expires_after(options_.budget);
    ask->budget.async_wait([this, ask](const boost::system::error_code& error) {
        if (!error) {
            Finish(ask, std::nullopt, &TldCounters::failures);
        }
    });
    if (fixedServer_) {
        Query(ask, {*fixedServer_});
        return;
    }
    tldServers_->Find(ask->tld, [this, ask](const std::vector<Server>& servers, const std::string&) {
        if (servers.empty()) {
            Finish(ask, std::nullopt, &TldCounters::failures);
            return;
        }
        Query(ask, servers);
    });
}

void DnsPath::Query(const std::shared_ptr<Ask>& ask, std::vector<Server> servers) {
    if (!ask->done) {
        return;  // the budget ran out while the TLD's servers were being found
    }
    Exchange(io_, {ask->name, RecordType::NS, false}, std::move(servers), options_.exchange,
             [this, ask](ExchangeResult result) {
                 if (!result.reply) {
                     Finish(ask, std::nullopt, &TldCounters::failures);
                     return;
                 }
                 // NXDOMAIN denies the name: NS records beside it are no delegation.
                 const bool delegated =
                     !NoSuchName(*result.reply) && !NameServersFor(*result.reply, ask->name).values.empty();
                 Finish(ask, delegated ? std::optional(result.server) : std::nullopt,
                        delegated ? &TldCounters::taken : &TldCounters::fellThrough);
             });
}

void DnsPath::Finish(const std::shared_ptr<Ask>& ask, std::optional<std::string> server,
                     std::uint64_t TldCounters::*field) {
    if (!ask->done) {
        return;  // answered already (by the budget timer, or by the query)
    }
    {
        // Counted before the answer goes out, so whoever got the answer sees the count.
        std::lock_guard lock(countersMutex_);
        ++(counters_[ask->tld].*field);
    }
    ask->Answer(std::move(server));
}

std::map<std::string, TldCounters> DnsPath::Counters() const {
    std::lock_guard lock(countersMutex_);
    return counters_;
}

}  // namespace kalvora::service::dns
