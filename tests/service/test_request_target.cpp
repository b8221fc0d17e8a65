// The request-target parser the router uses: what it accepts and how it decodes the query.
#include "service/http/request_target.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kalvora::service::http {
namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

TEST(ParseRequestTarget, AcceptedTargets) {
    struct Row {
        std::string target;
        std::string path;
        Params params;
    };
    const std::vector<Row> rows{
        {"/", "/", {}},
        {"/healthz", "/healthz", {}},
        {"/whois/c.php?url=aa.com&r=5", "/whois/c.php", {{"url", "aa.com"}, {"r", "5"}}},
        {"/whois/c.php?url=b%C3%BCcher.de",
         "/whois/c.php",
         {{"url",
           "b\xC3\xBC"
           "cher.de"}}},
        {"/s?domain=a+b%20c%2Bd", "/s", {{"domain", "a b c+d"}}},
        {"/s?flag&x=", "/s", {{"flag", ""}, {"x", ""}}},
        {"/s?a=1&a=2", "/s", {{"a", "1"}, {"a", "2"}}},
        {"/s?", "/s", {{"", ""}}},
        {"/a%2Fb", "/a%2Fb", {}},  // the path keeps its escapes
        {"/s?u=%00", "/s", {{"u", std::string(1, '\0')}}},
    };
    for (const Row& row : rows) {
        const auto parsed = ParseRequestTarget(row.target);
        ASSERT_TRUE(parsed) << row.target;
        EXPECT_EQ(parsed->path, row.path) << row.target;
        EXPECT_EQ(parsed->params, row.params) << row.target;
    }
}

TEST(ParseRequestTarget, RefusedTargets) {
    for (const std::string target : {"", "*", "whois/c.php", "http://host/whois/c.php", "/a b", "/s?u=%G1",
                                     "/s?u=%4", "/a#frag", "/\x7f"}) {
        EXPECT_FALSE(ParseRequestTarget(target)) << target;
    }
}

TEST(ParseRequestTarget, ParamGivesTheFirstValueOfExactlyThatKey) {
    const auto parsed = ParseRequestTarget("/s?URL=no&url=first&url=second&flag");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Param("url"), "first");
    EXPECT_EQ(parsed->Param("flag"), "");
    EXPECT_EQ(parsed->Param("missing"), std::nullopt);
}

}  // namespace
}  // namespace kalvora::service::http
