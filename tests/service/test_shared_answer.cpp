// A shared answer as kept in Redis reads back only exactly as written: any damage drops it.
#include "service/redis/answer_value.h"

#include <gtest/gtest.h>

#include <functional>

namespace kalvora::service::redis {
namespace {

const SharedCache::Clock::time_point kLearnt{std::chrono::milliseconds(1'765'000'000'123)};

TEST(SharedAnswer, ReadsBackAsWritten) {
    for (const Verdict& verdict : {Verdict::Taken("rdap.example", R"({"ldhName":"a.test"})"),
                                   Verdict::Free("rdap.example"), Verdict::Taken("dns a.nic.test", "")}) {
        const auto answer = DecodeAnswer("a.test", EncodeAnswer("a.test", verdict, kLearnt));
        ASSERT_TRUE(answer) << verdict.source;
        EXPECT_EQ(answer->verdict.state, verdict.state);
        EXPECT_EQ(answer->verdict.source, verdict.source);
        EXPECT_EQ(answer->verdict.body, verdict.body);
        EXPECT_EQ(answer->learnt, kLearnt);
    }
}

struct Damage {
    const char* what;
    std::function<std::string(std::string)> apply;
};

class SharedAnswerDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(SharedAnswerDamage, IsDropped) {
    const std::string value = EncodeAnswer("a.test", Verdict::Taken("rdap.example", "{\"x\":1}"), kLearnt);
    EXPECT_FALSE(DecodeAnswer("a.test", GetParam().apply(value)));
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    return at == std::string::npos ? text + "?" : text.replace(at, from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedAnswerDamage,
    ::testing::Values(
        Damage{"one bit of the body",
               [](std::string v) {
                   v.back() ^= 1;
                   return v;
               }},
        Damage{"cut short", [](std::string v) { return v.substr(0, v.size() - 1); }},
        Damage{"a byte more", [](std::string v) { return v + " "; }},
        Damage{"empty", [](std::string) { return std::string(); }},
        Damage{"verdict turned free", [](std::string v) { return Replace(v, "\ntaken\n", "\nfree\n"); }},
        Damage{"verdict in other case", [](std::string v) { return Replace(v, "\ntaken\n", "\nTaken\n"); }},
        Damage{"another tag",
               [](std::string v) { return Replace(v, "kalvora-answer/1", "kalvora-answer/2"); }},
        Damage{"learnt moved", [](std::string v) { return Replace(v, "1765000000123", "1765000000124"); }},
        Damage{"learnt with a leading zero",
               [](std::string v) { return Replace(v, "1765000000123", "01765000000123"); }},
        Damage{"source longer than the rest", [](std::string v) { return Replace(v, "\n12\n", "\n99\n"); }},
        Damage{"source shorter", [](std::string v) { return Replace(v, "\n12\n", "\n11\n"); }}),
    [](const ::testing::TestParamInfo<Damage>& info) {
        std::string name;
        for (const char* c = info.param.what; *c != '\0'; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

TEST(SharedAnswer, DoesNotReadBackUnderAnotherName) {
    EXPECT_FALSE(
        DecodeAnswer("b.test", EncodeAnswer("a.test", Verdict::Taken("rdap.example", "{}"), kLearnt)));
}

TEST(SharedAnswer, FreeWithABodyIsDropped) {
    // A free answer has no body; one that carries one was not written by EncodeAnswer.
    std::string value = EncodeAnswer("a.test", Verdict::Free("rdap.example"), kLearnt);
    EXPECT_FALSE(DecodeAnswer("a.test", value + "{}"));
}

}  // namespace
}  // namespace kalvora::service::redis
