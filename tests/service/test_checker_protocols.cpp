// The checker's choice among registry protocols, with stand-in protocols: the first that has a
// registry for a name asks, its verdict carries the protocol's body format, and when none has one
// the first refusal answers; nothing is asked then.
#include "service/check/checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace kalvora::service::check {
namespace {

// Answers for the TLDs it is given, refuses (or stays silent on) the others.
class StandIn : public RegistryProtocol {
public:
    StandIn(BodyFormat format, std::vector<std::string> tlds, std::optional<std::string> refusal)
        : format_(format), tlds_(std::move(tlds)), refusal_(std::move(refusal)) {}

    BodyFormat Format() const override { return format_; }
    RegistryRoute Route(const std::string& name) override {
        RegistryRoute route;
        const std::string tld = name.substr(name.rfind('.') + 1);
        if (std::find(tlds_.begin(), tlds_.end(), tld) != tlds_.end()) {
            route.ask = [this, name](std::function<void(Verdict)> done) {
                asked.push_back(name);
                done(Verdict::Taken("stand-in", "record of " + name));
            };
        } else if (refusal_) {
            route.refusal = Verdict::Unknown(*refusal_ + " ." + tld);
        }
        return route;
    }

    std::vector<std::string> asked;

private:
    BodyFormat format_;
    std::vector<std::string> tlds_;
    std::optional<std::string> refusal_;
};

CheckOutcome CheckNow(Checker& checker, const std::string& name) {
    std::promise<CheckOutcome> outcome;
    checker.Check(name, [&](CheckOutcome o) { outcome.set_value(std::move(o)); });
    return outcome.get_future().get();
}

TEST(CheckerProtocols, TheFirstWithARegistryAsksAndNamesItsFormat) {
    StandIn first(BodyFormat::RdapJson, {"com"}, "none of the first kind for");
    StandIn second(BodyFormat::WhoisText, {"com", "eu"}, std::nullopt);
    Checker checker({&first, &second}, nullptr);
    const struct {
        const char* name;
        Availability state;
        BodyFormat format;
        const char* reasonOrBody;
    } rows[] = {
        {"a.com", Availability::Taken, BodyFormat::RdapJson, "record of a.com"},  // both could: the first
        {"b.eu", Availability::Taken, BodyFormat::WhoisText, "record of b.eu"},   // only the second
        {"c.es", Availability::Unknown, BodyFormat::RdapJson, "none of the first kind for .es"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CheckOutcome outcome = CheckNow(checker, row.name);
        EXPECT_EQ(outcome.verdict.state, row.state);
        EXPECT_EQ(outcome.verdict.format, row.format);
        EXPECT_EQ(row.state == Availability::Taken ? outcome.verdict.body : outcome.verdict.reason,
                  row.reasonOrBody);
    }
    EXPECT_EQ(first.asked, std::vector<std::string>{"a.com"});
    EXPECT_EQ(second.asked, std::vector<std::string>{"b.eu"});
}

TEST(CheckerProtocols, WithoutAnyWordOnTheTldItSaysSo) {
    StandIn silent(BodyFormat::WhoisText, {}, std::nullopt);
    Checker checker({&silent}, nullptr);
    const CheckOutcome outcome = CheckNow(checker, "x.zz");
    EXPECT_EQ(outcome.verdict.state, Availability::Unknown);
    EXPECT_EQ(outcome.verdict.reason, "no registry for .zz");
    EXPECT_EQ(outcome.verdict.format, BodyFormat::WhoisText);
}

}  // namespace
}  // namespace kalvora::service::check
