// Fair shares per client: the token buckets, and which client a request counts against (IPv6 by
// its /64, X-Forwarded-For only from a trusted proxy, loopback exempt unless asked otherwise).
#include "service/common/client_budget.h"
#include "service/http/client_identity.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace kalvora::service {
namespace {

using namespace std::chrono_literals;
using http::BudgetedClient;
using http::ClientIdOf;
using http::ClientPolicy;
namespace ip = boost::asio::ip;

// "a peer's own address" -> "a_peer_s_own_address": the case's name in the test's.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char c : std::string(info.param.what)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

ClientId Id(const std::string& address) {
    return ClientIdOf(ip::make_address(address));
}

struct Step {
    std::string client;
    std::chrono::milliseconds at;  // since the start
    bool granted;
    std::chrono::seconds retryAfter{0};
};

struct BucketCase {
    const char* what;
    ClientBudgetOptions options;
    std::vector<Step> steps;
};

class Buckets : public testing::TestWithParam<BucketCase> {};

TEST_P(Buckets, GrantAndRefuseAsTheirRateAndBurstSay) {
    const BucketCase& c = GetParam();
    ClientBudget budget(c.options);
    const auto start = ClientBudget::Clock::now();
    std::uint64_t refused = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        const ClientBudget::Charge charge = budget.Spend(Id(step.client), start + step.at);
        EXPECT_EQ(charge.granted, step.granted) << "step " << i;
        EXPECT_EQ(charge.retryAfter, step.retryAfter) << "step " << i;
        refused += step.granted ? 0 : 1;
    }
    EXPECT_EQ(budget.Refusals(), refused);
}

const std::string a = "198.51.100.1";
const std::string b = "198.51.100.2";

INSTANTIATE_TEST_SUITE_P(
    ClientBudget, Buckets,
    testing::Values(
        BucketCase{
            "burst then refused",
            {1, 3},
            {{a, 0ms, true}, {a, 0ms, true}, {a, 0ms, true}, {a, 0ms, false, 1s}, {a, 500ms, false, 1s}}},
        BucketCase{"refills at the rate, never past the burst",
                   {1, 2},
                   {{a, 0ms, true},
                    {a, 0ms, true},
                    {a, 1000ms, true},
                    {a, 1000ms, false, 1s},
                    {a, 60000ms, true},
                    {a, 60000ms, true},
                    {a, 60000ms, false, 1s}}},
        BucketCase{"a slow rate names the whole wait",
                   {0.25, 1},
                   {{a, 0ms, true}, {a, 0ms, false, 4s}, {a, 3000ms, false, 1s}, {a, 4000ms, true}}},
        BucketCase{"clients do not share",
                   {1, 1},
                   {{a, 0ms, true}, {a, 0ms, false, 1s}, {b, 0ms, true}, {b, 0ms, false, 1s}}},
        BucketCase{"IPv6 addresses of one /64 share, another /64 does not",
                   {1, 1},
                   {{"2001:db8:1:2::5", 0ms, true},
                    {"2001:db8:1:2:ffff::1", 0ms, false, 1s},
                    {"2001:db8:1:3::5", 0ms, true}}},
        BucketCase{"an IPv4-mapped address is the IPv4 client",
                   {1, 1},
                   {{a, 0ms, true}, {"::ffff:" + a, 0ms, false, 1s}}},
        // A bucket dropped for room comes back full: the flood's price is a fresh burst, not memory.
        BucketCase{"past the cap the longest-idle bucket is dropped",
                   {1, 1, 2},
                   {{a, 0ms, true}, {b, 0ms, true}, {"198.51.100.3", 0ms, true}, {a, 0ms, true}}}),
    CaseName<BucketCase>);

TEST(ClientBudget, KeepsOnlyTheBucketsThatAreNotFullAgain) {
    ClientBudget budget({1, 2, 1000});
    const auto start = ClientBudget::Clock::now();
    budget.Spend(Id(a), start);
    budget.Spend(Id(b), start + 1s);
    EXPECT_EQ(budget.Clients(), 2u);
    // a has been idle for its whole fill time (burst / rate = 2 s): full again, nothing to keep.
    budget.Spend(Id("198.51.100.3"), start + 2s);
    EXPECT_EQ(budget.Clients(), 2u);
    budget.Spend(Id("198.51.100.3"), start + 10s);
    EXPECT_EQ(budget.Clients(), 1u);
}

struct IdentityCase {
    const char* what;
    std::string peer;
    std::string forwardedFor;
    bool peerTrusted;
    bool budgetLoopback;
    std::optional<std::string> client;  // whose budget; nothing: exempt
};

class Identity : public testing::TestWithParam<IdentityCase> {};

TEST_P(Identity, NamesTheClientWhoseBudgetIsSpent) {
    const IdentityCase& c = GetParam();
    ClientPolicy policy;
    policy.budgetLoopback = c.budgetLoopback;
    if (c.peerTrusted) {
        policy.trustedProxies.push_back(ip::make_address(c.peer));
    }
    policy.trustedProxies.push_back(ip::make_address("192.0.2.200"));  // some other proxy
    const std::optional<ClientId> client = BudgetedClient(ip::make_address(c.peer), c.forwardedFor, policy);
    ASSERT_EQ(client.has_value(), c.client.has_value()) << c.what;
    if (c.client) {
        EXPECT_EQ(*client, Id(*c.client)) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ClientIdentity, Identity,
    testing::Values(
        IdentityCase{"a peer's own address", "198.51.100.7", "", false, false, "198.51.100.7"},
        IdentityCase{"the header of an untrusted peer is ignored", "198.51.100.7", "203.0.113.9", false,
                     false, "198.51.100.7"},
        IdentityCase{"a loopback peer is exempt", "127.0.0.1", "", false, false, std::nullopt},
        IdentityCase{"and so is ::1", "::1", "", false, false, std::nullopt},
        IdentityCase{"and a mapped 127.0.0.1", "::ffff:127.0.0.1", "", false, false, std::nullopt},
        IdentityCase{"a loopback peer with a forged header is still itself", "127.0.0.1", "203.0.113.9",
                     false, false, std::nullopt},
        IdentityCase{"loopback budgeted when asked", "127.0.0.1", "", false, true, "127.0.0.1"},
        IdentityCase{"a trusted proxy: the address it saw", "127.0.0.1", "203.0.113.9", true, false,
                     "203.0.113.9"},
        IdentityCase{"a trusted proxy: the last hop, not what the client put before it", "127.0.0.1",
                     "10.9.9.9, 198.51.100.3 ,203.0.113.9", true, false, "203.0.113.9"},
        IdentityCase{"a trusted proxy: an IPv6 client, bracketed", "127.0.0.1", "[2001:db8:5:6::1]", true,
                     false, "2001:db8:5:6::99"},
        IdentityCase{"a trusted proxy: a loopback client is exempt", "127.0.0.1", "::1", true, false,
                     std::nullopt},
        IdentityCase{"a trusted proxy without the header is budgeted itself", "127.0.0.1", "", true, false,
                     "127.0.0.1"},
        IdentityCase{"a trusted proxy with a header that is no address is budgeted itself", "::1",
                     "203.0.113.9:4431", true, false, "::1"},
        IdentityCase{"a trusted remote proxy", "192.0.2.200", "203.0.113.9", false, false, "203.0.113.9"}),
    CaseName<IdentityCase>);

}  // namespace
}  // namespace kalvora::service
