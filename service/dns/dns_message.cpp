#include "service/dns/dns_message.h"

#include <algorithm>
#include <cstdlib>

// After the C++ headers: ldns's C headers define macros (false) that break some of them.
#include <ldns/ldns.h>
#include <sys/random.h>

namespace kalvora::service::dns {

namespace {

// Large enough for a referral with glue, small enough to avoid IP fragmentation (the size DNS
// operators agreed on for EDNS0 in 2020).
constexpr std::uint16_t kUdpPayloadSize = 1232;

struct RdfDeleter {
    void operator()(ldns_rdf* rdf) const { ldns_rdf_deep_free(rdf); }
};
using Rdf = std::unique_ptr<ldns_rdf, RdfDeleter>;

Rdf Dname(const std::string& name) {
    return Rdf(ldns_dname_new_frm_str((name + ".").c_str()));
}

// Lower-case text of a domain name, without the trailing dot.
std::string DnameText(const ldns_rdf* rdf) {
    char* text = ldns_rdf2str(rdf);
    if (text == nullptr) {
        return {};
    }
    std::string out(text);
    std::free(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    if (!out.empty() && out.back() == '.') {
        out.pop_back();
    }
    return out;
}

bool SameName(const ldns_rdf* a, const ldns_rdf* b) {
    return a != nullptr && b != nullptr && ldns_dname_compare(a, b) == 0;
}

void Collect(const ldns_rr_list* section, const ldns_rdf* owner, ldns_rr_type type, RecordSet& set) {
    for (std::size_t i = 0; section != nullptr && i < ldns_rr_list_rr_count(section); ++i) {
        const ldns_rr* rr = ldns_rr_list_rr(section, i);
        if (ldns_rr_get_type(rr) != type || ldns_rr_get_class(rr) != LDNS_RR_CLASS_IN ||
            !SameName(ldns_rr_owner(rr), owner) || ldns_rr_rd_count(rr) != 1) {
            continue;
        }
        std::string value;
        if (type == LDNS_RR_TYPE_NS) {
            value = DnameText(ldns_rr_ns_nsdname(rr));
        } else {
            char* text = ldns_rdf2str(ldns_rr_a_address(rr));
            value = text != nullptr ? text : "";
            std::free(text);
        }
        if (value.empty() || std::find(set.values.begin(), set.values.end(), value) != set.values.end()) {
            continue;
        }
        set.ttl = set.values.empty() ? ldns_rr_ttl(rr) : std::min(set.ttl, ldns_rr_ttl(rr));
        set.values.push_back(std::move(value));
    }
}

}  // namespace

void PacketDeleter::operator()(ldns_struct_pkt* packet) const {
    ldns_pkt_free(packet);
}

std::uint16_t RandomId() {
    std::uint16_t id = 0;
    // getrandom() on two bytes never returns short once the pool is initialised, which it is long
    // before a service starts; a failure falls back to libc's generator rather than a fixed ID.
    if (getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) {
        id = static_cast<std::uint16_t>(std::rand());
    }
    return id;
}

std::vector<std::uint8_t> BuildQuery(const Question& question, std::uint16_t id) {
    Rdf name = Dname(question.name);
    if (!name) {
        return {};
    }
    Packet packet(ldns_pkt_query_new(name.release(), static_cast<ldns_rr_type>(question.type),
                                     LDNS_RR_CLASS_IN, question.recursion ? LDNS_RD : 0));
    if (!packet) {
        return {};
    }
    ldns_pkt_set_id(packet.get(), id);
    ldns_pkt_set_edns_udp_size(packet.get(), kUdpPayloadSize);
    std::uint8_t* wire = nullptr;
    std::size_t size = 0;
    if (ldns_pkt2wire(&wire, packet.get(), &size) != LDNS_STATUS_OK || wire == nullptr) {
        std::free(wire);
        return {};
    }
    std::vector<std::uint8_t> out(wire, wire + size);
    std::free(wire);
    return out;
}

ReplyCheck CheckReply(std::span<const std::uint8_t> wire, std::uint16_t id, const Question& question) {
    ReplyCheck check;
    ldns_pkt* parsed = nullptr;
    if (ldns_wire2pkt(&parsed, wire.data(), wire.size()) != LDNS_STATUS_OK || parsed == nullptr) {
        check.problem = "a reply that does not parse";
        return check;
    }
    Packet packet(parsed);
    if (!ldns_pkt_qr(parsed) || ldns_pkt_get_opcode(parsed) != LDNS_PACKET_QUERY) {
        check.problem = "a message that is not a reply";
        return check;
    }
    if (ldns_pkt_id(parsed) != id) {
        check.problem = "a reply with another message ID";
        return check;
    }
    const ldns_rr_list* asked = ldns_pkt_question(parsed);
    const Rdf name = Dname(question.name);
    if (asked == nullptr || ldns_rr_list_rr_count(asked) != 1 ||
        !SameName(ldns_rr_owner(ldns_rr_list_rr(asked, 0)), name.get()) ||
        ldns_rr_get_type(ldns_rr_list_rr(asked, 0)) != static_cast<ldns_rr_type>(question.type) ||
        ldns_rr_get_class(ldns_rr_list_rr(asked, 0)) != LDNS_RR_CLASS_IN) {
        check.problem = "a reply to another question";
        return check;
    }
    check.packet = std::move(packet);
    return check;
}

bool Truncated(const ldns_struct_pkt& packet) {
    return ldns_pkt_tc(&packet);
}

std::string RcodeName(const ldns_struct_pkt& packet) {
    const ldns_pkt_rcode rcode = ldns_pkt_get_rcode(&packet);
    const ldns_lookup_table* entry = ldns_lookup_by_id(ldns_rcodes, rcode);
    return entry != nullptr && entry->name != nullptr ? entry->name : "rcode " + std::to_string(rcode);
}

bool Answered(const ldns_struct_pkt& packet) {
    const ldns_pkt_rcode rcode = ldns_pkt_get_rcode(&packet);
    return rcode == LDNS_RCODE_NOERROR || rcode == LDNS_RCODE_NXDOMAIN;
}

bool NoSuchName(const ldns_struct_pkt& packet) {
    return ldns_pkt_get_rcode(&packet) == LDNS_RCODE_NXDOMAIN;
}

RecordSet NameServersFor(const ldns_struct_pkt& packet, const std::string& owner) {
    RecordSet set;
    const Rdf name = Dname(owner);
    Collect(ldns_pkt_answer(&packet), name.get(), LDNS_RR_TYPE_NS, set);
    Collect(ldns_pkt_authority(&packet), name.get(), LDNS_RR_TYPE_NS, set);
    return set;
}

RecordSet AddressesFor(const ldns_struct_pkt& packet, const std::string& owner) {
    RecordSet set;
    const Rdf name = Dname(owner);
    Collect(ldns_pkt_answer(&packet), name.get(), LDNS_RR_TYPE_A, set);
    Collect(ldns_pkt_additional(&packet), name.get(), LDNS_RR_TYPE_A, set);
    return set;
}

}  // namespace kalvora::service::dns
