// The DNS fast path against a scripted DNS server that misbehaves in one way per case. Every fault
// falls through to the registry: none may answer "1" from a reply that is not the real server's
// clean delegation, and DNS never answers "0".
#include "service/dns/dns_path.h"
#include "tests/service/service_harness.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <thread>

// After the C++ headers: ldns's C headers define macros that break some of them.
#include <ldns/ldns.h>

namespace kalvora::test {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;

enum class Fault {
    None,                 // a clean referral for the name: the control case, "1" from DNS
    TruncatedTcpAnswers,  // TC over UDP, the clean referral over TCP: "1" from DNS
    WrongId,
    WrongQuestion,
    WrongSourcePort,
    ServFail,
    Refused,
    Silence,
    TruncatedTcpRefused,
    ReferralForOtherName,
    Garbage,
    NxDomainWithNs,  // NXDOMAIN that still carries NS records for the name: never a delegation
};

// The reply to `query` for `fault`, built with ldns; empty for silence.
std::vector<std::uint8_t> Answer(const std::vector<std::uint8_t>& query, Fault fault, bool overTcp) {
    ldns_pkt* asked = nullptr;
    if (ldns_wire2pkt(&asked, query.data(), query.size()) != LDNS_STATUS_OK) {
        return {};
    }
    const ldns_rr* question = ldns_rr_list_rr(ldns_pkt_question(asked), 0);
    char* nameText = ldns_rdf2str(ldns_rr_owner(question));
    std::string name = nameText;  // with the trailing dot
    std::free(nameText);
    const std::uint16_t id = ldns_pkt_id(asked);
    ldns_pkt_free(asked);
    if (fault == Fault::Garbage) {
        // The right ID, then bytes that are no DNS message.
        return {static_cast<std::uint8_t>(id >> 8),
                static_cast<std::uint8_t>(id),
                0x84,
                0x00,
                0xff,
                0xff,
                0x13,
                0x37,
                0x00,
                0x01,
                0xde,
                0xad};
    }

    const std::string questionName = fault == Fault::WrongQuestion ? "other.test." : name;
    const std::string owner = fault == Fault::ReferralForOtherName ? "other.test." : name;
    ldns_pkt* reply = ldns_pkt_query_new(ldns_dname_new_frm_str(questionName.c_str()), LDNS_RR_TYPE_NS,
                                         LDNS_RR_CLASS_IN, 0);
    ldns_pkt_set_id(reply, fault == Fault::WrongId ? static_cast<std::uint16_t>(id + 1) : id);
    ldns_pkt_set_qr(reply, true);
    ldns_pkt_set_rcode(reply, fault == Fault::ServFail         ? LDNS_RCODE_SERVFAIL
                              : fault == Fault::Refused        ? LDNS_RCODE_REFUSED
                              : fault == Fault::NxDomainWithNs ? LDNS_RCODE_NXDOMAIN
                                                               : LDNS_RCODE_NOERROR);
    const bool truncate =
        !overTcp && (fault == Fault::TruncatedTcpAnswers || fault == Fault::TruncatedTcpRefused);
    ldns_pkt_set_tc(reply, truncate);
    // Every fault still carries a delegation for the asked name (except the other-name referral):
    // only the checks around it may stop it from counting.
    for (const char* server : {"ns1.example.net.", "ns2.example.net."}) {
        ldns_rr* rr = nullptr;
        const std::string text = owner + " 3600 IN NS " + server;
        ldns_rr_new_frm_str(&rr, text.c_str(), 0, nullptr, nullptr);
        ldns_pkt_push_rr(reply, LDNS_SECTION_AUTHORITY, rr);
    }
    std::uint8_t* wire = nullptr;
    std::size_t size = 0;
    ldns_pkt2wire(&wire, reply, &size);
    ldns_pkt_free(reply);
    std::vector<std::uint8_t> out(wire, wire + size);
    std::free(wire);
    return out;
}

// A DNS server on 127.0.0.1 (UDP, and TCP on the same port where the fault needs it) that answers
// every query with the fault's reply, on a thread of its own.
class ScriptedDns {
public:
    explicit ScriptedDns(Fault fault)
        : fault_(fault),
          udp_(io_, {asio::ip::make_address("127.0.0.1"), 0}),
          other_(io_, {asio::ip::make_address("127.0.0.1"), 0}),
          tcp_(io_) {
        if (fault == Fault::TruncatedTcpAnswers) {
            BindTcpOnUdpPort();
            AcceptTcp();
        }
        ReceiveUdp();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~ScriptedDns() {
        io_.stop();
        thread_.join();
    }

    std::uint16_t port() const { return udp_.local_endpoint().port(); }
    int queries() const { return queries_; }

private:
    // The system picks the UDP port; over TCP the same number may be held by a connection in
    // TIME-WAIT (loopback load on a shared machine leaves thousands: reuse_address passes those)
    // or by a live connection's local end (it does not), so on a clash both move to a fresh port.
    // Ten rounds: a clash twice in a row is already rare.
    void BindTcpOnUdpPort() {
        const auto loopback = asio::ip::make_address("127.0.0.1");
        for (int round = 1;; ++round) {
            boost::system::error_code ec;
            tcp_.open(tcp::v4());
            tcp_.set_option(tcp::acceptor::reuse_address(true));
            tcp_.bind({loopback, port()}, ec);
            if (!ec) {
                tcp_.listen();
                return;
            }
            tcp_.close();
            if (round == 10) {
                throw boost::system::system_error(ec, "no port free over both UDP and TCP");
            }
            udp_.close();
            udp_.open(udp::v4());
            udp_.bind({loopback, 0});
        }
    }
    void ReceiveUdp() {
        udp_.async_receive_from(
            asio::buffer(buffer_), from_, [this](boost::system::error_code ec, std::size_t n) {
                if (ec) {
                    return;
                }
                ++queries_;
                const auto reply = Answer({buffer_.data(), buffer_.data() + n}, fault_, false);
                if (!reply.empty() && fault_ != Fault::Silence) {
                    // Sent from another port: the reply a blind forger would send.
                    udp::socket& sender = fault_ == Fault::WrongSourcePort ? other_ : udp_;
                    sender.send_to(asio::buffer(reply), from_, 0, ec);
                }
                ReceiveUdp();
            });
    }

    void AcceptTcp() {
        tcp_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            if (ec) {
                return;
            }
            std::array<std::uint8_t, 2> length{};
            asio::read(socket, asio::buffer(length), ec);
            std::vector<std::uint8_t> query((std::size_t{length[0]} << 8) | length[1]);
            asio::read(socket, asio::buffer(query), ec);
            if (!ec) {
                ++queries_;
                auto reply = Answer(query, fault_, true);
                const auto size = static_cast<std::uint16_t>(reply.size());
                reply.insert(reply.begin(),
                             {static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
                asio::write(socket, asio::buffer(reply), ec);
            }
            AcceptTcp();
        });
    }

    Fault fault_;
    asio::io_context io_;
    udp::socket udp_;
    udp::socket other_;
    tcp::acceptor tcp_;
    udp::endpoint from_;
    std::array<std::uint8_t, 65536> buffer_{};
    std::atomic<int> queries_{0};
    std::thread thread_;
};

struct FaultCase {
    const char* label;
    Fault fault;
};

class DnsFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DnsFault, EveryFaultFallsThroughToTheRegistry) {
    const Fault fault = GetParam().fault;
    const bool clean = fault == Fault::None || fault == Fault::TruncatedTcpAnswers;
    ScriptedDns dns(fault);
    ServiceHarness service([&](service::Config& config) {
        config.dnsEnabled = true;
        config.dnsServerHost = "127.0.0.1";
        config.dnsServerPort = dns.port();
    });
    // The registry answers "?" (a server error): an answer "1" or "0" can only have come from DNS.
    service.registry().Script(ServiceHarness::RegistryPath("forged.test"), Reply::Status(503));

    const HttpAnswer answer = service.Check("forged.test");

    EXPECT_GE(dns.queries(), 1);
    if (clean) {
        EXPECT_EQ(answer.body, "1\nregistered\ndns 127.0.0.1\n");
        EXPECT_EQ(service.registry().RequestCount(), 0u);
    } else {
        EXPECT_EQ(FirstLine(answer.body), "?") << answer.body;
        EXPECT_EQ(service.registry().RequestCount(), 1u);
    }
    // A clean answer without a delegation for the name is handed on; anything else is a failure.
    const bool noDelegation = fault == Fault::ReferralForOtherName || fault == Fault::NxDomainWithNs;
    const auto counters = service.service().DnsCounters().at("test");
    EXPECT_EQ(counters.taken, clean ? 1u : 0u);
    EXPECT_EQ(counters.fellThrough, noDelegation ? 1u : 0u);
    EXPECT_EQ(counters.failures, clean || noDelegation ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Faults, DnsFault,
                         ::testing::Values(FaultCase{"clean_referral", Fault::None},
                                           FaultCase{"truncated_then_tcp", Fault::TruncatedTcpAnswers},
                                           FaultCase{"wrong_id", Fault::WrongId},
                                           FaultCase{"wrong_question", Fault::WrongQuestion},
                                           FaultCase{"wrong_source_port", Fault::WrongSourcePort},
                                           FaultCase{"servfail", Fault::ServFail},
                                           FaultCase{"refused", Fault::Refused},
                                           FaultCase{"silence", Fault::Silence},
                                           FaultCase{"truncated_tcp_refused", Fault::TruncatedTcpRefused},
                                           FaultCase{"referral_for_other_name", Fault::ReferralForOtherName},
                                           FaultCase{"garbage", Fault::Garbage},
                                           FaultCase{"nxdomain_with_ns", Fault::NxDomainWithNs}),
                         [](const auto& info) { return std::string(info.param.label); });

struct BudgetCase {
    const char* label;
    bool findingServers;  // silent while the TLD's servers are looked up, else while the name is asked
};

class DnsBudget : public ::testing::TestWithParam<BudgetCase> {};

// The path's overall wait must answer by itself: here every wait of a single try is far longer,
// so only the overall one can send the check on to the registry in time.
TEST_P(DnsBudget, TheOverallWaitSendsTheCheckOnBeforeAnyTryEnds) {
    using namespace std::chrono_literals;
    ScriptedDns silent(Fault::Silence);
    const service::dns::Server server{"silent", {asio::ip::make_address("127.0.0.1"), silent.port()}};
    service::dns::DnsPathOptions options;
    options.budget = 200ms;
    options.exchange.udpWait = 600s;
    options.tldServers.resolver.udpWait = 600s;
    if (GetParam().findingServers) {
        options.resolvers = {server};
    } else {
        options.serverHost = "127.0.0.1";
        options.serverPort = silent.port();
    }
    std::string error;
    auto path = service::dns::DnsPath::Create(options, error);
    ASSERT_TRUE(path) << error;
    std::promise<std::optional<std::string>> answer;
    path->AskDelegated("quiet.test", [&](std::optional<std::string> server) { answer.set_value(server); });

    // Generous for a loaded machine, yet far inside the single try's wait.
    auto future = answer.get_future();
    ASSERT_EQ(future.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(future.get());
    EXPECT_EQ(path->Counters().at("test").failures, 1u);
}

INSTANTIATE_TEST_SUITE_P(Waits, DnsBudget,
                         ::testing::Values(BudgetCase{"asking_the_name", false},
                                           BudgetCase{"finding_the_servers", true}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kalvora::test
