/*
 * Returns the first fault that a header shows and turns it into a counted drop in one shared step.
 * Each public ip_sanity calls the find_fault of its family, which tests lengths, version and
 * addresses, and hands the optional result to drop_for. An empty optional means that the header
 * passes. Where several faults coincide, the order of the tests decides which counter and reason
 * the packet gets, so moving a test changes the statistics.
 */
#include "dplane/ip_sanity.h"

#include <optional>

namespace fwd {

namespace {

struct fault {
    counter why;
    nfpkt_drop_reason_e reason = NF_DROP_REASON_UNKNOWN;
};

constexpr fault foreign_mac{counter::dmac_mismatch_my_mac_or_mcast_mac_for_l3_intf,
                            NF_DROP_REASON_UNROUTABLE};

bool has_sane_addresses(const ipv4_hdr_st& ip) {
    constexpr u32 loopback_net = 127;
    const u32 source = ip.src.value();
    return source != ~0U && !is_multicast(ip.src) && source >> 24 != loopback_net && ip.dst != be32(0);
}

// All nodes, all routers, or a solicited node: where a host without an address may send.
bool is_discovery_group(const ipv6_addr_t& address) {
    // The shift throws away the first two bytes, so `middle` covers the six after them and `low`
    // the last eight. For ff02::1:ff12:3456, `low` is 0x1ff123456, and without its last 24 bits
    // 0x1ff is left.
    const u64 middle = load_be<u64>(&address[0]) << 16, low = load_be<u64>(&address[8]);
    return is_link_local_group(address) && middle == 0 && (low == 1 || low == 2 || low >> 24 == 0x1ff);
}

std::optional<fault> find_fault(env_t env, const ipv4_hdr_st& ip) {
    constexpr fault bad_length{counter::ipv4_invalid_length_in_ingress, NF_DROP_REASON_BAD_TOTAL_LENGTH};
    // Signed, so that a packet shorter than its layer 2 header gives a negative number and fails
    // the test against the header's size. That test has to come before the header's fields are
    // read.
    const i32 received = env->curr_pkt_len - env->l2_hdr_len;
    if (env->flags.mac_mismatch_drop) return foreign_mac;
    if (received < i32{sizeof ip}) return bad_length;

    // Options are left to whoever reads them, and with them their checksum.
    const bool other_length = ip.version() == 4 && ip.version_ihl != ip.no_options;
    if (!other_length && internet_checksum(bytes_of(ip)) != 0)
        return fault{counter::ipv4_invalid_checksum, NF_DROP_REASON_BAD_HDR_CKSUM};
    if (ip.version() != 4) return fault{counter::ipv4_header_version_is_not_4_on_ingress};
    if (ip.header_length() < sizeof ip)
        return fault{counter::ipv4_invalid_header_length, NF_DROP_REASON_BAD_HDR_LENGTH};
    // Padding behind the packet is allowed, but not a packet cut short: with 46 bytes received, a
    // total length of 40 passes and one of 60 fails. The cast cannot wrap, since `received` is at
    // least the header's size by now.
    if (ip.packet_length() < sizeof ip || std::max(ip.packet_length(), ip.header_length()) > u32(received))
        return bad_length;
    if (!has_sane_addresses(ip)) return fault{counter::ipv4_invalid_source_and_or_destination_address};
    return {};
}

std::optional<fault> find_fault(env_t env, const ipv6_hdr_st& ip) {
    const i32 received = env->curr_pkt_len - env->l2_hdr_len;
    // A payload length of zero is accepted only in a jumbogram, whose real length does not fit the
    // field.
    if (received < i32(ip.packet_length()) || (ip.payload_length == be16(0) && !ip.is_jumbogram()))
        return fault{counter::ipv6_ingress_length_error, NF_DROP_REASON_BAD_TOTAL_LENGTH};
    if (!fwd::has_sane_addresses(ip)) return fault{counter::ipv6_address_sanity_failure};
    if (env->flags.mac_mismatch_drop) return foreign_mac;
    if (ip.version() != 6) return fault{counter::ipv6_version_sanity_failure, NF_DROP_REASON_UNROUTABLE};
    return {};
}

func_rc_e drop_for(env_t env, ing_protocol protocol, std::optional<fault> found) {
    if (found) return early_drop_packet_ing(env, protocol, found->why, found->reason);
    return RC_SUCCESS;
}

}  // namespace

bool has_sane_addresses(const ipv6_hdr_st& ip) {
    constexpr ipv6_addr_t unspecified{}, loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (ip.src == unspecified) return is_discovery_group(ip.dst);
    return !is_multicast(ip.src) && ip.src != loopback && ip.dst != loopback && ip.dst != unspecified;
}

func_rc_e ip_sanity(env_t env, const ipv4_hdr_st& ip, ing_protocol protocol) {
    return drop_for(env, protocol, find_fault(env, ip));
}

func_rc_e ip_sanity(env_t env, const ipv6_hdr_st& ip) {
    return drop_for(env, ing_protocol::ipv6, find_fault(env, ip));
}

}  // namespace fwd
