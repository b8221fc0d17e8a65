#pragma once
// DNS messages, built and parsed by ldns: the queries this service sends and the checks a reply
// must pass before anything in it is believed.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct ldns_struct_pkt;

namespace kalvora::service::dns {

enum class RecordType : std::uint16_t { A = 1, NS = 2 };

struct Question {
    std::string name;  // lower-case A-labels, no trailing dot ("aa.com", "com")
    RecordType type = RecordType::NS;
    bool recursion = false;  // RD bit: on for the system resolver, off for authoritative servers
};

struct PacketDeleter {
    void operator()(ldns_struct_pkt* packet) const;
};
using Packet = std::unique_ptr<ldns_struct_pkt, PacketDeleter>;

// A message ID from the kernel's CSPRNG: an off-path forger has to guess it.
std::uint16_t RandomId();

// The wire form of the query, with EDNS0; empty when ldns refuses the name.
std::vector<std::uint8_t> BuildQuery(const Question& question, std::uint16_t id);

struct ReplyCheck {
    Packet packet;        // set when the bytes are a reply to exactly this query
    std::string problem;  // otherwise why not
};

// Parses `wire` and accepts it only as a response (QR set, opcode QUERY) with ID `id` and the one
// question `question` (name case-insensitively, type and class IN).
ReplyCheck CheckReply(std::span<const std::uint8_t> wire, std::uint16_t id, const Question& question);

bool Truncated(const ldns_struct_pkt& packet);
// "NOERROR", "NXDOMAIN", "SERVFAIL", ...
std::string RcodeName(const ldns_struct_pkt& packet);
// NOERROR or NXDOMAIN: the server answered the question (with or without data).
bool Answered(const ldns_struct_pkt& packet);
// NXDOMAIN: the server says the name does not exist, whatever records the reply also carries.
bool NoSuchName(const ldns_struct_pkt& packet);

struct RecordSet {
    std::vector<std::string> values;  // NS: host names (lower-case, no trailing dot); A: dotted quads
    std::uint32_t ttl = 0;            // the smallest TTL among them
};

// The NS records owned by exactly `owner` in the answer and authority sections: an answer or a
// referral for that name. Records for any other owner are ignored.
RecordSet NameServersFor(const ldns_struct_pkt& packet, const std::string& owner);
// The A records owned by exactly `owner` in the answer and additional sections.
RecordSet AddressesFor(const ldns_struct_pkt& packet, const std::string& owner);

}  // namespace kalvora::service::dns
