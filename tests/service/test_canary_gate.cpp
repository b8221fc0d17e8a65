// The canary gate that RDAP and WHOIS share: when a canary is asked, who waits for it, and what a
// "not found" is judged by. The asks are held by the test and answered by hand.
#include "service/common/canary_gate.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kalvora::service {
namespace {

using namespace std::chrono_literals;

// Counts the asks and keeps the last one's reply, to be given by Answer().
struct HeldAsks {
    int asked = 0;
    std::function<void(CanaryFinding)> reply;
    CanaryGate::Ask Ask() {
        return [this](std::function<void(CanaryFinding)> r) {
            ++asked;
            reply = std::move(r);
        };
    }
    void Answer(bool passed) {
        ASSERT_TRUE(reply) << "no ask under way";
        auto r = std::move(reply);
        reply = nullptr;
        r({passed, true, passed ? "" : "not found"});
    }
};

const std::string kKey = "https://rdap.example/ nic.example";
const std::string kCanary = "nic.example";

// Vets one "not found"; nullopt while it waits for the canary.
struct Vetted {
    std::optional<bool> passed;
};
void Vet(CanaryGate& gate, HeldAsks& asks, Vetted& into) {
    gate.Vet(kKey, kCanary, asks.Ask(), [&into](const CanaryFinding& f) { into.passed = f.passed; });
}

TEST(CanaryGate, FirstUseAsksAndANotFoundWaitsForTheAnswer) {
    for (const bool passes : {true, false}) {
        SCOPED_TRACE(passes ? "passes" : "fails");
        CanaryGate gate({4h, 10min});
        HeldAsks asks;
        gate.Prepare(kKey, kCanary, asks.Ask());
        gate.Prepare(kKey, kCanary, asks.Ask());  // already under way: not asked twice
        Vetted first;
        Vet(gate, asks, first);
        EXPECT_EQ(asks.asked, 1);
        EXPECT_FALSE(first.passed.has_value());
        asks.Answer(passes);
        EXPECT_EQ(first.passed, passes);
        // Known now: the next one is judged at once, without another ask.
        Vetted second;
        Vet(gate, asks, second);
        EXPECT_EQ(second.passed, passes);
        EXPECT_EQ(asks.asked, 1);
    }
}

// The one rule for both protocols: asked again `recheck` after a pass, `retryFailed` after a
// failure; a pass vouches while its re-check runs, a failure being re-asked is waited for.
struct RuleCase {
    const char* label;
    bool firstPasses;
    CanarySchedule schedule;
    int asksAfterSecondUse;           // 1: not due yet; 2: asked again
    std::optional<bool> whileAsking;  // a not-found's verdict while the re-check is under way
};

class CanaryGateRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CanaryGateRule, ReaskedOnItsScheduleAndJudgedMeanwhile) {
    const RuleCase& c = GetParam();
    CanaryGate gate(c.schedule);
    HeldAsks asks;
    gate.Prepare(kKey, kCanary, asks.Ask());
    asks.Answer(c.firstPasses);
    std::this_thread::sleep_for(5ms);  // past a zero interval

    gate.Prepare(kKey, kCanary, asks.Ask());
    Vetted meanwhile;
    Vet(gate, asks, meanwhile);

    EXPECT_EQ(asks.asked, c.asksAfterSecondUse);
    EXPECT_EQ(meanwhile.passed, c.whileAsking);
    if (asks.reply) {
        asks.Answer(true);
        EXPECT_EQ(meanwhile.passed, true);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, CanaryGateRule,
                         ::testing::Values(RuleCase{"passedWaitsForRecheck", true, {1h, 0s}, 1, true},
                                           RuleCase{"failedIsRetriedSoon", false, {1h, 0s}, 2, std::nullopt},
                                           RuleCase{"failedWaitsForRetry", false, {0s, 1h}, 1, false},
                                           RuleCase{"passedVouchesWhileRechecked", true, {0s, 0s}, 2, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(CanaryGate, StandingsShowWhatWasLastFound) {
    CanaryGate gate({4h, 10min});
    HeldAsks asks;
    gate.Prepare(kKey, kCanary, asks.Ask());
    auto standings = gate.Standings();
    ASSERT_EQ(standings.size(), 1u);
    EXPECT_TRUE(standings.at(kKey).asking);
    EXPECT_FALSE(standings.at(kKey).concluded);
    EXPECT_EQ(standings.at(kKey).canary, kCanary);
    asks.Answer(false);
    standings = gate.Standings();
    EXPECT_FALSE(standings.at(kKey).asking);
    EXPECT_TRUE(standings.at(kKey).concluded);
    EXPECT_FALSE(standings.at(kKey).finding.passed);
    EXPECT_EQ(standings.at(kKey).finding.detail, "not found");
}

}  // namespace
}  // namespace kalvora::service
