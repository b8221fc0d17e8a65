// Every recorded answer of a real WHOIS server (tests/service/whois_fixtures/recorded.txt: answers
// recorded over the years by public WHOIS clients and parsers), replayed by a fake server on
// loopback to the running service: a not-found answer in any recorded wording gives "0", a
// registered one "1", a limit notice or a wording the table leaves out "?", and never "0" for a
// registered name or a limit notice.
#include "service/whois/whois_table.h"
#include "tests/service/fake_whois_server.h"
#include "tests/service/service_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kalvora::test {
namespace {

struct RecordedAnswer {
    std::string tld;
    std::string file;  // under whois_fixtures/recorded/
    std::string name;  // the name the answer was recorded for
    std::string expected;
    std::string origin;
};

std::vector<RecordedAnswer> LoadRecorded() {
    std::istringstream in(WhoisFixture("recorded.txt"));
    std::vector<RecordedAnswer> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::vector<std::string> fields;
        std::size_t start = 0;
        while (true) {
            const std::size_t bar = line.find(" | ", start);
            fields.push_back(line.substr(start, bar == std::string::npos ? bar : bar - start));
            if (bar == std::string::npos) {
                break;
            }
            start = bar + 3;
        }
        if (fields.size() == 5) {
            rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
        }
    }
    return rows;
}

void PrintTo(const RecordedAnswer& row, std::ostream* out) {
    *out << row.origin;
}

class Recorded : public ::testing::TestWithParam<RecordedAnswer> {};

TEST_P(Recorded, GivesItsVerdict) {
    const RecordedAnswer& row = GetParam();
    SCOPED_TRACE(row.origin);
    const service::whois::WhoisTable& table = service::whois::WhoisTable::BuiltIn();
    const service::whois::WhoisEntry* entry = table.Find(row.tld);
    ASSERT_NE(entry, nullptr) << "." << row.tld << " is not in the table";
    FakeWhoisServer whois;
    whois.Script(service::whois::WhoisQueryFor(*entry, row.name),
                 {WhoisFixture("recorded/" + row.file), WhoisAnswer::Mode::Whole, {}});
    const std::string canary = table.CanaryFor(*entry);
    whois.Script(
        service::whois::WhoisQueryFor(*entry, canary),
        {"Domain Name: " + canary + "\r\nCreation Date: 1997-01-01\r\n", WhoisAnswer::Mode::Whole, {}});
    // A bootstrap that gives no TLD but "test" an RDAP server, so that every table TLD goes to WHOIS.
    const auto folder =
        std::filesystem::temp_directory_path() / ("kalvora-recorded-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "dns.json")
        << R"({"version":"1.0","services":[[["test"],["https://127.0.0.1:1/"]]]})";
    auto service = std::make_unique<ServiceHarness>([&](service::Config& config) {
        config.bootstrapPath = (folder / "dns.json").string();
        config.whoisServers = {row.tld + "=127.0.0.1:" + std::to_string(whois.Port())};
        config.whoisRate = 1000;
        config.whoisBurst = 1000;
    });

    const HttpAnswer answer = service->Check(row.name);
    service.reset();
    std::filesystem::remove_all(folder);

    EXPECT_EQ(FirstLine(answer.body), row.expected) << answer.body;
}

INSTANTIATE_TEST_SUITE_P(Servers, Recorded, ::testing::ValuesIn(LoadRecorded()), [](const auto& info) {
    std::string label = info.param.file;
    for (char& c : label) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return label;
});

}  // namespace
}  // namespace kalvora::test
