// The command line of kalvora-service.
#include "service/common/config.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace kalvora::service {
namespace {

using namespace std::chrono_literals;

ParseResult Parse(std::vector<const char*> args, Config& config, std::string* errors = nullptr) {
    args.insert(args.begin(), "kalvora-service");
    std::ostringstream out;
    std::ostringstream err;
    const ParseResult result = ParseCommandLine(static_cast<int>(args.size()), args.data(), config, out, err);
    if (errors != nullptr) {
        *errors = err.str();
    }
    return result;
}

TEST(CommandLine, Defaults) {
    Config config;
    ASSERT_EQ(Parse({}, config), ParseResult::Run);
    EXPECT_EQ(config.listenHost, "127.0.0.1");
    EXPECT_EQ(config.listenPort, 8642);
    EXPECT_EQ(config.latestVersion, "1.00");
    EXPECT_EQ(config.contactEmail, "info@kalvora.example");
    EXPECT_TRUE(config.cacheEnabled);
    EXPECT_TRUE(config.cachePath.ends_with("/kalvora/answers.sqlite"));
    EXPECT_FALSE(config.allowHttpLoopback);
    EXPECT_TRUE(config.bootstrapPath.empty());
    EXPECT_GT(config.takenTtl, config.freeTtl);
    EXPECT_TRUE(config.dnsEnabled);
    EXPECT_TRUE(config.dnsServerHost.empty());
}

TEST(CommandLine, FlagsSetTheConfig) {
    Config config;
    ASSERT_EQ(Parse({"--listen", "[::1]:9000", "--latest-version", "1.01", "--cache", "/tmp/x.sqlite",
                     "--rate", "0.5", "--timeout", "2.5", "--bootstrap", "dns.json", "--allow-http-loopback",
                     "--contact-email", "a@b.example", "--free-ttl", "30", "--no-access-log"},
                    config),
              ParseResult::Run);
    EXPECT_EQ(config.listenHost, "::1");
    EXPECT_EQ(config.listenPort, 9000);
    EXPECT_EQ(config.latestVersion, "1.01");
    EXPECT_EQ(config.cachePath, "/tmp/x.sqlite");
    EXPECT_DOUBLE_EQ(config.rate, 0.5);
    EXPECT_EQ(config.registryTimeout, 2500ms);
    EXPECT_EQ(config.bootstrapPath, "dns.json");
    EXPECT_TRUE(config.allowHttpLoopback);
    EXPECT_EQ(config.contactEmail, "a@b.example");
    EXPECT_EQ(config.freeTtl, 30s);
    EXPECT_FALSE(config.accessLog);

    Config noCache;
    ASSERT_EQ(Parse({"--no-cache", "--no-dns"}, noCache), ParseResult::Run);
    EXPECT_FALSE(noCache.cacheEnabled);
    EXPECT_FALSE(noCache.dnsEnabled);

    Config dnsServer;
    ASSERT_EQ(Parse({"--dns-server", "127.0.0.1:5353"}, dnsServer), ParseResult::Run);
    EXPECT_TRUE(dnsServer.dnsEnabled);
    EXPECT_EQ(dnsServer.dnsServerHost, "127.0.0.1");
    EXPECT_EQ(dnsServer.dnsServerPort, 5353);

    Config redis;
    ASSERT_EQ(Parse({"--redis", "[::1]:6380", "--egress-id", "203.0.113.7", "--redis-timeout", "250"}, redis),
              ParseResult::Run);
    EXPECT_EQ(redis.redisHost, "::1");
    EXPECT_EQ(redis.redisPort, 6380);
    EXPECT_EQ(redis.egressId, "203.0.113.7");
    EXPECT_EQ(redis.redisTimeout, 250ms);
    EXPECT_TRUE(Config().redisHost.empty()) << "alone unless --redis is given";

    Config shares;
    ASSERT_EQ(Parse({"--client-rate", "0.5", "--client-burst", "20", "--trusted-proxy", "127.0.0.1",
                     "--trusted-proxy", "::1", "--budget-loopback"},
                    shares),
              ParseResult::Run);
    EXPECT_DOUBLE_EQ(shares.clientRate, 0.5);
    EXPECT_DOUBLE_EQ(shares.clientBurst, 20);
    EXPECT_EQ(shares.trustedProxies, (std::vector<std::string>{"127.0.0.1", "::1"}));
    EXPECT_TRUE(shares.budgetLoopback);
    EXPECT_FALSE(Config().budgetLoopback) << "the app on loopback has no budget unless asked";
    EXPECT_TRUE(Config().trustedProxies.empty()) << "X-Forwarded-For is read from no peer unless named";
}

TEST(CommandLine, HelpAndErrors) {
    Config config;
    EXPECT_EQ(Parse({"--help"}, config), ParseResult::Help);
    for (const std::vector<const char*>& args : std::vector<std::vector<const char*>>{
             {"--listen", "8642"},
             {"--listen", "127.0.0.1:"},
             {"--listen", "127.0.0.1:70000"},
             {"--listen", ":8642"},
             {"--listen", "::1:8642"},
             {"--rate", "0"},
             {"--rate", "-1"},
             {"--rate", "nan"},
             {"--burst", "0.5"},
             {"--timeout", "0"},
             {"--threads", "0"},
             {"--taken-ttl", "-1"},
             {"--retry-after-cap", "0"},
             {"--dns-server", "127.0.0.1"},
             {"--redis", "127.0.0.1"},
             {"--redis", "127.0.0.1:0"},
             {"--egress-id", ""},
             {"--redis-timeout", "0"},
             {"--client-rate", "0"},
             {"--client-burst", "0.5"},
             {"--trusted-proxy", "localhost"},
             {"--trusted-proxy", "10.0.0.0/8"},
             {"--bogus"},
             {"--rate", "fast"},
         }) {
        SCOPED_TRACE(testing::PrintToString(args));
        Config c;
        std::string errors;
        EXPECT_EQ(Parse(args, c, &errors), ParseResult::Error);
        EXPECT_FALSE(errors.empty());
    }
}

TEST(CommandLine, WhoisFlags) {
    Config config;
    ASSERT_EQ(Parse({"--whois-server", "eu=127.0.0.1:4343", "--whois-server", "it=[::1]:43", "--whois-rate",
                     "0.5", "--whois-burst", "2", "--whois-pause", "30"},
                    config),
              ParseResult::Run);
    EXPECT_EQ(config.whoisServers, (std::vector<std::string>{"eu=127.0.0.1:4343", "it=[::1]:43"}));
    EXPECT_TRUE(config.whoisEnabled);
    EXPECT_DOUBLE_EQ(config.whoisRate, 0.5);
    EXPECT_DOUBLE_EQ(config.whoisBurst, 2);
    EXPECT_EQ(config.whoisPause, 30s);

    Config off;
    ASSERT_EQ(Parse({"--no-whois"}, off), ParseResult::Run);
    EXPECT_FALSE(off.whoisEnabled);

    for (const char* bad : {"eu", "eu=127.0.0.1", "=127.0.0.1:43", "eu=127.0.0.1:0", "eu=127.0.0.1:99999"}) {
        Config rejected;
        std::string errors;
        EXPECT_EQ(Parse({"--whois-server", bad}, rejected, &errors), ParseResult::Error) << bad;
        EXPECT_NE(errors.find("--whois-server needs TLD=HOST:PORT"), std::string::npos) << errors;
    }
    Config slow;
    EXPECT_EQ(Parse({"--whois-rate", "0"}, slow), ParseResult::Error);
}

}  // namespace
}  // namespace kalvora::service
