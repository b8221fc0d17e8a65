// The JSON API on the running service, with a fake RDAP registry on loopback. Every answer is
// checked against the OpenAPI document by a real validator.
#include "tests/service/api_client.h"
#include "tests/service/openapi_check.h"
#include "tests/service/service_harness.h"

#include <boost/json/parse.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <set>
#include <sstream>

namespace kalvora::test {
namespace {

using namespace std::chrono_literals;

std::string PathOf(std::string_view target) {
    return std::string(target.substr(0, target.find('?')));
}

// The answer, after checking it against the document.
ApiAnswer Ask(std::uint16_t port, std::string_view method, std::string_view target,
              std::string_view contentType = {}, std::string_view body = {}) {
    ApiAnswer answer = ApiRequest(port, method, target, contentType, body);
    EXPECT_EQ(OpenApiAnswerProblems(method, PathOf(target), answer), "")
        << method << " " << target << " -> " << answer.status << " " << answer.body;
    return answer;
}

boost::json::object Object(std::string_view line) {
    boost::system::error_code ec;
    boost::json::value value = boost::json::parse(line, ec);
    return !ec && value.is_object() ? value.as_object() : boost::json::object();
}

std::string Field(const boost::json::object& object, std::string_view key) {
    const auto* value = object.if_contains(key);
    return value != nullptr && value->is_string() ? std::string(value->as_string()) : std::string();
}

Reply Taken(std::string_view name) {
    return Reply::Text(ServiceHarness::DomainJson(name));
}

TEST(OpenApi, TheDocumentIsValidAndServedAsCheckedIn) {
    EXPECT_EQ(OpenApiDocumentProblems(), "");
    ServiceHarness service;
    const ApiAnswer answer = Ask(service.port(), "GET", "/openapi.json");
    std::ifstream file(OpenApiDocumentPath());
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "application/json");
    EXPECT_EQ(answer.body, text.str());
}

// GET /v1/domains/NAME: each kind of name, and each way of asking wrongly.
struct DomainCase {
    const char* label;
    const char* method;
    const char* target;
    int status;
    const char* name;     // expected "name" (200) or "error" (otherwise)
    const char* ascii;    // expected "ascii" (200)
    const char* verdict;  // expected "verdict" (200)
    const char* via;      // expected "via" (200)
};

class DomainAnswers : public ::testing::TestWithParam<DomainCase> {};

TEST_P(DomainAnswers, MatchTheDocumentAndTheRegistry) {
    const DomainCase& c = GetParam();
    ServiceHarness service;
    service.registry().Script(ServiceHarness::RegistryPath("taken.test"), Taken("taken.test"));
    service.registry().Script(ServiceHarness::RegistryPath("xn--bcher-kva.test"),
                              Taken("xn--bcher-kva.test"));
    service.registry().Script(ServiceHarness::RegistryPath("broken.test"), Reply::Status(500, "down"));

    const ApiAnswer answer = Ask(service.port(), c.method, c.target);

    EXPECT_EQ(answer.status, c.status) << answer.body;
    EXPECT_EQ(answer.contentType, "application/json");
    const boost::json::object object = Object(answer.body);
    if (c.status != 200) {
        EXPECT_EQ(Field(object, "error"), c.name) << answer.body;
        if (c.status == 405) {
            EXPECT_EQ(answer.allow, "GET, HEAD");
        }
        return;
    }
    EXPECT_EQ(Field(object, "name"), c.name);
    EXPECT_EQ(Field(object, "ascii"), c.ascii);
    EXPECT_EQ(Field(object, "verdict"), c.verdict);
    EXPECT_EQ(Field(object, "via"), c.via);
}

INSTANTIATE_TEST_SUITE_P(
    Api, DomainAnswers,
    ::testing::Values(
        DomainCase{"free", "GET", "/v1/domains/free.test", 200, "free.test", "free.test", "free", "rdap"},
        DomainCase{"taken", "GET", "/v1/domains/taken.test", 200, "taken.test", "taken.test", "taken",
                   "rdap"},
        DomainCase{"upper_case", "GET", "/v1/domains/TAKEN.Test", 200, "taken.test", "taken.test", "taken",
                   "rdap"},
        DomainCase{"idn_unicode", "GET", "/v1/domains/b%C3%BCcher.test", 200,
                   "b\xC3\xBC"
                   "cher.test",
                   "xn--bcher-kva.test", "taken", "rdap"},
        DomainCase{"idn_ascii", "GET", "/v1/domains/xn--bcher-kva.test", 200,
                   "b\xC3\xBC"
                   "cher.test",
                   "xn--bcher-kva.test", "taken", "rdap"},
        DomainCase{"registry_fails", "GET", "/v1/domains/broken.test", 200, "broken.test", "broken.test",
                   "undecided", "rdap"},
        DomainCase{"no_registry", "GET", "/v1/domains/name.nowhere", 200, "name.nowhere", "name.nowhere",
                   "undecided", "rdap"},
        DomainCase{"head", "HEAD", "/v1/domains/free.test", 200, "", "", "", ""},
        DomainCase{"empty_label", "GET", "/v1/domains/a..test", 400, "invalid name", "", "", ""},
        DomainCase{"one_label", "GET", "/v1/domains/test", 400, "invalid name", "", "", ""},
        DomainCase{"bad_characters", "GET", "/v1/domains/a_b%20c.test", 400, "invalid name", "", "", ""},
        DomainCase{"bad_escape", "GET", "/v1/domains/a%zz.test", 400, "bad request", "", "", ""},
        DomainCase{"post", "POST", "/v1/domains/free.test", 405, "method not allowed", "", "", ""},
        DomainCase{"delete", "DELETE", "/v1/domains/free.test", 405, "method not allowed", "", "", ""},
        DomainCase{"unknown_path", "GET", "/v1/domain/free.test", 404, "not found", "", "", ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(DomainAnswer, ASecondAskComesFromTheCacheWithItsFirstTime) {
    ServiceHarness service;
    service.registry().Script(ServiceHarness::RegistryPath("taken.test"), Taken("taken.test"));
    const auto first = Object(Ask(service.port(), "GET", "/v1/domains/taken.test").body);
    const auto second = Object(Ask(service.port(), "GET", "/v1/domains/taken.test").body);
    EXPECT_EQ(Field(first, "via"), "rdap");
    EXPECT_EQ(Field(second, "via"), "cache");
    EXPECT_EQ(Field(second, "source"), "cache (" + Field(first, "source") + ")");
    EXPECT_EQ(Field(second, "checkedAt"), Field(first, "checkedAt"));
    EXPECT_EQ(service.registry().RequestCount(), 1u);
}

// POST /v1/check: the forms a list may come in, and each way of sending one wrongly.
struct BatchCase {
    const char* label;
    const char* method;
    const char* contentType;
    std::function<std::string()> body;
    int status;
    std::vector<std::string> ascii;  // the names answered (200), in any order
    const char* error;               // the error (otherwise)
};

class BatchAnswers : public ::testing::TestWithParam<BatchCase> {};

TEST_P(BatchAnswers, MatchTheDocument) {
    const BatchCase& c = GetParam();
    ServiceHarness service;
    service.registry().Script(ServiceHarness::RegistryPath("taken.test"), Taken("taken.test"));

    const ApiAnswer answer = Ask(service.port(), c.method, "/v1/check", c.contentType, c.body());

    EXPECT_EQ(answer.status, c.status) << answer.body.substr(0, 500);
    if (c.status != 200) {
        EXPECT_EQ(answer.contentType, "application/json");
        EXPECT_EQ(Field(Object(answer.body), "error"), c.error) << answer.body;
        if (c.status == 405) {
            EXPECT_EQ(answer.allow, "POST");
        }
        return;
    }
    EXPECT_EQ(answer.contentType, "application/x-ndjson");
    EXPECT_TRUE(answer.chunked);
    std::multiset<std::string> answered;
    for (const std::string& line : Lines(answer.body)) {
        answered.insert(Field(Object(line), "ascii"));
    }
    EXPECT_EQ(answered, std::multiset<std::string>(c.ascii.begin(), c.ascii.end()));
}

std::string ManyNames(std::size_t count) {
    std::string body = "[";
    for (std::size_t i = 0; i < count; ++i) {
        body += (i == 0 ? "\"n" : ",\"n") + std::to_string(i) + ".test\"";
    }
    return body + "]";
}

INSTANTIATE_TEST_SUITE_P(
    Api, BatchAnswers,
    ::testing::Values(
        BatchCase{
            "json",
            "POST",
            "application/json",
            [] { return std::string(R"(["free.test", "TAKEN.test", "b\u00fccher.test", "free.test"])"); },
            200,
            {"free.test", "taken.test", "xn--bcher-kva.test", "free.test"},
            ""},
        BatchCase{"json_with_charset",
                  "POST",
                  "application/json; charset=utf-8",
                  [] { return std::string(R"(["free.test"])"); },
                  200,
                  {"free.test"},
                  ""},
        BatchCase{"text_lines",
                  "POST",
                  "text/plain",
                  [] { return std::string("free.test\r\n\n  taken.test  \nxn--bcher-kva.test"); },
                  200,
                  {"free.test", "taken.test", "xn--bcher-kva.test"},
                  ""},
        BatchCase{"empty_array",
                  "POST",
                  "application/json",
                  [] { return std::string("[]"); },
                  400,
                  {},
                  "empty list"},
        BatchCase{
            "blank_text", "POST", "text/plain", [] { return std::string("\n \n"); }, 400, {}, "empty list"},
        BatchCase{"not_json",
                  "POST",
                  "application/json",
                  [] { return std::string("free.test"); },
                  400,
                  {},
                  "bad request"},
        BatchCase{"not_strings",
                  "POST",
                  "application/json",
                  [] { return std::string(R"(["free.test", 7])"); },
                  400,
                  {},
                  "bad request"},
        BatchCase{"invalid_name",
                  "POST",
                  "application/json",
                  [] { return std::string(R"(["free.test", "a..b"])"); },
                  400,
                  {},
                  "invalid name"},
        BatchCase{"over_the_name_cap",
                  "POST",
                  "application/json",
                  [] { return ManyNames(10001); },
                  413,
                  {},
                  "too many names"},
        BatchCase{"over_the_body_cap",
                  "POST",
                  "text/plain",
                  [] { return std::string(4 * 1024 * 1024 + 1, 'a'); },
                  413,
                  {},
                  "too large"},
        BatchCase{"form_data",
                  "POST",
                  "application/x-www-form-urlencoded",
                  [] { return std::string("names=free.test"); },
                  415,
                  {},
                  "unsupported media type"},
        BatchCase{"get", "GET", "", [] { return std::string(); }, 405, {}, "method not allowed"},
        BatchCase{"put",
                  "PUT",
                  "application/json",
                  [] { return std::string(R"(["free.test"])"); },
                  405,
                  {},
                  "method not allowed"}),
    [](const auto& info) { return std::string(info.param.label); });

// A TLD without a registry is answered at once, so the full cap runs without a registry's pace.
TEST(BatchCheck, TheFullCapIsAnsweredOnceForEachName) {
    ServiceHarness service;
    std::string body;
    for (int i = 0; i < 10000; ++i) {
        body += "c" + std::to_string(i) + ".nowhere\n";
    }
    const ApiAnswer answer = ApiRequest(service.port(), "POST", "/v1/check", "text/plain", body);
    ASSERT_EQ(answer.status, 200);
    std::set<std::string> names;
    for (const std::string& line : Lines(answer.body)) {
        const auto object = Object(line);
        EXPECT_EQ(Field(object, "verdict"), "undecided") << line;
        names.insert(Field(object, "ascii"));
    }
    EXPECT_EQ(Lines(answer.body).size(), 10000u);
    EXPECT_EQ(names.size(), 10000u);
}

// Names held back by pacing are undecided at once, with the time after which asking again helps.
TEST(BatchCheck, PacedNamesSayWhenToAskAgain) {
    ServiceHarness service([](service::Config& config) {
        config.rate = 0.1;  // the second request to the registry would wait 10 s, longer than a check may
        config.burst = 1;
    });
    const ApiAnswer answer =
        Ask(service.port(), "POST", "/v1/check", "application/json", R"(["p1.test", "p2.test", "p3.test"])");
    ASSERT_EQ(answer.status, 200);
    int paced = 0;
    for (const std::string& line : Lines(answer.body)) {
        const auto object = Object(line);
        if (Field(object, "verdict") == "undecided") {
            ++paced;
            ASSERT_TRUE(object.contains("retryAfter")) << line;
            EXPECT_GE(object.at("retryAfter").as_int64(), 1);
            EXPECT_NE(Field(object, "reason").find("rate-limited"), std::string::npos);
        } else {
            EXPECT_FALSE(object.contains("retryAfter")) << line;
        }
    }
    EXPECT_EQ(paced, 2);
}

// Answers come in the order they are decided: a cached name asked last arrives while the registry
// still holds back the answer for the first.
TEST(BatchCheck, StreamsEachAnswerAsItIsDecided) {
    ServiceHarness service([](service::Config& config) { config.registryTimeout = 60s; });
    Reply slow = Taken("slow.test");
    slow.delay = 30s;
    service.registry().Script(ServiceHarness::RegistryPath("slow.test"), slow);
    ASSERT_EQ(Ask(service.port(), "GET", "/v1/domains/fast.test").status, 200);  // now cached

    StreamedCheck check(service.port(), "application/json", R"(["slow.test", "fast.test"])");

    ASSERT_EQ(check.status(), 200);
    const std::optional<std::string> first = check.NextLine(20s);
    ASSERT_TRUE(first.has_value()) << "no line while the registry held back slow.test";
    EXPECT_EQ(Field(Object(*first), "ascii"), "fast.test");
    EXPECT_EQ(Field(Object(*first), "via"), "cache");
    check.Disconnect();
}

// A client that leaves cancels nothing another client waits for: the look-up it started goes on
// and answers the other client, and the registry is asked once.
TEST(BatchCheck, ADisconnectCancelsNothingOthersWaitFor) {
    ServiceHarness service([](service::Config& config) { config.registryTimeout = 60s; });
    Reply slow = Taken("shared.test");
    slow.delay = 2s;
    service.registry().Script(ServiceHarness::RegistryPath("shared.test"), slow);

    auto leaving = std::make_unique<StreamedCheck>(service.port(), "application/json", R"(["shared.test"])");
    ASSERT_EQ(leaving->status(), 200);
    // Wait until the look-up is under way, then another client asks for the same name.
    for (int i = 0; i < 500 && service.registry().RequestCount() == 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    auto staying =
        std::async(std::launch::async, [&] { return Ask(service.port(), "GET", "/v1/domains/shared.test"); });
    std::this_thread::sleep_for(100ms);
    leaving->Disconnect();
    leaving.reset();

    const ApiAnswer answer = staying.get();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(Field(Object(answer.body), "verdict"), "taken");
    EXPECT_EQ(service.registry().RequestCount(), 1u);
    // The service goes on serving.
    EXPECT_EQ(Field(Object(Ask(service.port(), "GET", "/v1/domains/shared.test").body), "via"), "cache");
}

TEST(BatchCheck, AClientThatLeavesMidStreamLeavesTheServiceWhole) {
    ServiceHarness service;
    std::string body;
    for (int i = 0; i < 5000; ++i) {
        body += "left" + std::to_string(i) + ".nowhere\n";
    }
    for (int round = 0; round < 5; ++round) {
        StreamedCheck check(service.port(), "text/plain", body);
        ASSERT_EQ(check.status(), 200);
        ASSERT_TRUE(check.NextLine(20s).has_value());
        check.Disconnect();
    }
    EXPECT_EQ(Ask(service.port(), "GET", "/v1/domains/left7.test").status, 200);
}

TEST(Tlds, TheListOfGetTldsUnderV1) {
    ServiceHarness service;
    const ApiAnswer answer = Ask(service.port(), "GET", "/v1/tlds");
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.contentType, "application/json");
    EXPECT_EQ(answer.body, service.Get("/tlds").body);
    EXPECT_NE(answer.body.find(R"({"tld":"test","decides":"rdap"})"), std::string::npos)
        << answer.body.substr(0, 300);
    EXPECT_EQ(Ask(service.port(), "POST", "/v1/tlds", "application/json", "[]").status, 405);
}

}  // namespace
}  // namespace kalvora::test
