/*
 * Lowers the MSS option of a TCP SYN in place when it exceeds the port's limit, and corrects the
 * TCP checksum by the difference. The two entry points find the TCP header and the packet's end,
 * each in the way of its family, and `clamp` does the rest.
 */
#include "dplane/ipfeatures/tcp_mss.h"

namespace fwd {

namespace {

// The byte adds up to 255: a `tcp_mss_l3` of 100 gives 1380 for IPv4 and 1360 for IPv6.
constexpr u16 ipv4_mss_floor = 1280, ipv6_mss_floor = 1260;
constexpr u8 tcp_option_mss = 2;

// Hosts send the option first, and it is looked for nowhere else.
struct [[gnu::may_alias]] tcp_with_option {
    tcp_hdr_st tcp;
    u8 kind;
    u8 length;
    be16 mss;
};

void clamp(env_t env, const u8* tcp, const u8* packet_end, u16 limit) {
    auto* const segment = header_in<tcp_with_option>(env->bytes_from(tcp));
    if (!segment || tcp + sizeof *segment > packet_end) return;
    if (!(segment->tcp.flags & tcp_hdr_st::syn) || segment->tcp.header_length() < sizeof *segment) return;
    if (segment->kind != tcp_option_mss || segment->mss.value() <= limit) return;

    be16& checksum = segment->tcp.checksum;
    // This needs the old value, so the option is overwritten only afterwards.
    checksum.set(ipv4_incremental_checksum_long(checksum.value(), segment->mss.value(), limit));
    segment->mss.set(limit);
}

}  // namespace

void tcp_mss_adjust(env_t env, ipv4_hdr_st& ip, u8 tcp_mss_l3) {
    if (ip.protocol != IP_PROTO_TCP || ip.fragment_offset()) return;
    clamp(env, start_of(ip) + ip.header_length(), start_of(ip) + ip.packet_length(),
          ipv4_mss_floor + tcp_mss_l3);
}

void tcp_mss_adjust(env_t env, ipv6_hdr_st& ip, u8 tcp_mss_l3) {
    constexpr u16 fragment_offset = 0xfff8;
    // Only a first fragment holds the TCP header. The mask leaves out the M bit, so that fragment
    // is still clamped.
    if (env->ip_l4_info.protocol != IP_PROTO_TCP || env->ip_l4_info.frag_off_mf & fragment_offset) return;
    clamp(env, env->l4_hdr_ptr, start_of(ip) + ip.packet_length(), ipv6_mss_floor + tcp_mss_l3);
}

}  // namespace fwd
