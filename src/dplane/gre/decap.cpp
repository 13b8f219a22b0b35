// The end of a tunnel. The outer headers are checked and name the tunnel, but stay where they are: the
// further pass starts at the inner header, and a punt gives the control plane the whole frame.
#include "dplane/entries.h"
#include "dplane/gre/gre.h"
#include "dplane/ip/ingress/unicast.h"
#include "dplane/lpts/other_protocols.h"
#include "dplane/punt/ip.h"
#include "lookup/hash/search.h"
#include "npu/tail.h"
#include "tables/memory.h"
#include "tables/tunnel/physical.h"
#include "wire/gre.h"

namespace fwd {

namespace {

using enum counter;

// Tunnels over IPv6 may nest, but not without end.
constexpr u32 max_inner_offset = 255;

struct decap_counters {
    counter too_short, sequence, legacy_flags, version, reserved;
    counter unknown_tunnel, unknown_protocol, tunnel_down, keepalive_while_down;
};

// Filled by position: the order must stay that of the members of `decap_counters`, as a swap of
// two would compile and count under the wrong name.
template <class Transport>
constexpr decap_counters counters{Transport::ingress_length_error,
                                  Transport::gre_decap_sequence_flag_present,
                                  Transport::gre_header_legacy_flags,
                                  Transport::gre_header_version_non_zero,
                                  Transport::gre_reserved_checksum_non_zero,
                                  Transport::gre_decap_qualification_failed,
                                  Transport::gre_decap_protocol_not_supported,
                                  Transport::gre_decap_with_tunnel_down,
                                  Transport::gre_decap_keepalive_while_down};

// ---- The headers

struct inner_packet {
    u16 protocol;  // as GRE numbers it
    // 0 if the packet carries no key, so it finds the same tunnel as one whose key is 0.
    u32 key;
    bytes_view bytes;
};

struct inner_kind {
    u16 protocol;
    multipass_entry_e pass;
    u8 least_length;
};

// A least length of 0 lets a CLNS payload of any size through, even an empty one.
constexpr inner_kind inner_kinds[] = {{ETHERTYPE_IPV4, GRE_DECAP_IPV4_ING, sizeof(ipv4_hdr_st)},
                                      {ETHERTYPE_IPV6, GRE_DECAP_IPV6_ING, sizeof(ipv6_hdr_st)},
                                      {ETHERTYPE_MPLS, GRE_DECAP_MPLS_ING, sizeof(mpls_hdr_st)},
                                      {GRE_PROTO_CLNS, GRE_DECAP_CLNS_ING, 0}};

const inner_kind* kind_of(u16 protocol) {
    for (const inner_kind& kind : inner_kinds)
        if (kind.protocol == protocol) return &kind;
    return nullptr;
}

// What follows an IP header, as far as both the header and `packet`, which starts with it, reach.
template <class Header>
bytes_view payload_of(const Header& ip, bytes_view packet) {
    // The cut to the IP length comes first, so that link padding is not taken for payload: of 46
    // bytes with an IP length of 44 and a header of 20, 24 are left.
    return skip(packet.first(std::min<size_t>(packet.size(), ip.packet_length())), ip.header_length());
}

// Answers what is wrong with the header, or fills `inner`. A checksum is passed over, not verified.
std::optional<counter> read_gre_header(bytes_view bytes, const decap_counters& fault, inner_packet& inner) {
    const auto* const gre = header_in<gre_hdr_st>(bytes);
    if (!gre) return fault.too_short;
    if (gre->flags & gre->sequence_present) return fault.sequence;
    if (gre->flags & gre->legacy_flags) return fault.legacy_flags;
    if (gre->version & gre->version_mask) return fault.version;

    const bool checksummed = gre->flags & gre->checksum_present, keyed = gre->flags & gre->key_present;
    // The optional words follow the 4 fixed bytes, checksum first. With both, the key is at 8 and
    // the payload at 12; with the key alone, they are at 4 and 8.
    const size_t key_at = sizeof *gre + checksummed * sizeof(be32), length = key_at + keyed * sizeof(be32);
    if (bytes.size() < length) return fault.too_short;
    // The checksum word ends in a reserved half, at bytes 6 and 7, which has to be zero.
    if (checksummed && load_be<u16>(&bytes[key_at - sizeof(be16)]) != 0) return fault.reserved;
    // `bytes` is a view of its own, so the caller may pass `inner.bytes` and have `inner`
    // overwritten. On a fault `inner` keeps what it had.
    inner = {gre->protocol.value(), keyed ? load_be<u32>(&bytes[key_at]) : 0, bytes.subspan(length)};
    return {};
}

// A keepalive holds its own answer, addressed to its sender: GRE with nothing in it.
template <class Header>
bool is_keepalive_answer(bytes_view packet) {
    // GRE is sought at the fixed header size, 20 bytes for IPv4 and 40 for IPv6. Finding it there
    // also proves that the IP header in front is complete, so this test must precede the read of
    // `protocol`.
    const auto* const gre = header_in<gre_hdr_st>(skip(packet, sizeof(Header)));
    return gre && header_at<Header>(packet.data()).protocol == IP_PROTO_GRE &&
           gre->protocol == be16(GRE_PROTO_KEEPALIVE);
}

bool holds_keepalive_answer(const inner_packet& inner) {
    return (inner.protocol == ETHERTYPE_IPV4 && is_keepalive_answer<ipv4_hdr_st>(inner.bytes)) ||
           (inner.protocol == ETHERTYPE_IPV6 && is_keepalive_answer<ipv6_hdr_st>(inner.bytes));
}

// ---- The tunnel

using key_f = gre_qual_key_st;

key_f tunnel_key(ipv4_addr_t source, ipv4_addr_t destination) {
    return key_f{}.set(key_f::ipv4::source_ip, source.value()).set(key_f::ipv4::dest_ip, destination.value());
}

key_f tunnel_key(const ipv6_addr_t& source, const ipv6_addr_t& destination) {
    return key_f{}
        .set(key_f::ipv6::source_ip, source)
        .set(key_f::ipv6::dest_ip, destination)
        .set(key_f::gre_feature, 1);
}

// That of the sender, or else the one that accepts any sender.
template <class Header>
const gre_qual_st* find_tunnel(const Header& ip, u32 gre_key, u16 vrf) {
    const auto from = [&](const decltype(ip.src)& source) {
        return hash_find<GRE_QUAL_STR>(
            tunnel_key(source, ip.dst).set(key_f::gre_key, gre_key).set(key_f::vrf_id, vrf));
    };
    // Both searches need the same destination, key and VRF; only the source is relaxed, and a
    // sender's own tunnel wins.
    const gre_qual_st* const tunnel = from(ip.src);
    return tunnel ? tunnel : from({});
}

bool is_inside_tunnel(env_t env) {
    const multipass_entry_e pass = env->multipass_param.entry_code;
    return env->flags.in_multipass && (pass == GRE_DECAP_IPV6_ING || pass == GRE_DECAP_MPLS_ING);
}

// In a nested tunnel the record is mixed: interface, VRF and hash are replaced by those of the
// inner transport, while TTL, checksum and family stay those of the outermost one.
void record_transport(env_t env, bool is_ipv4, u32 ifhandle, u16 vrf) {
    gre_decap_param_st& decap = env->multipass_param.gre_decap;
    env->flags2.gre_transport_recorded = true;
    decap.transport_ifhandle = ifhandle;
    decap.transport_vrf_id = vrf;
    decap.transport_l3_raw_hash = env->l3_raw_hash;
    if (is_inside_tunnel(env)) return;  // the header that a punt puts back is the outermost

    decap.transport_is_ipv4 = is_ipv4;
    decap.transport_mpls_to_ip = env->flags.mpls_to_ip;
    decap.transport_orig_ttl_or_hlim = env->orig_ttl_or_hlim;
    decap.transport_orig_ipv4_checksum = env->orig_ipv4_checksum;
}

// The answer to a keepalive of ours goes on to the control plane; over IPv4, as from the tunnel's interface.
template <class Transport>
feature_rc_e pass_keepalive_on(env_t env, const gre_qual_st& tunnel) {
    if (!tunnel[gre_qual_st::proto_state]) count(env, counters<Transport>.keepalive_while_down);
    // Over IPv6 the recorded interface and VRF stay those on which the packet was received.
    if (!Transport::is_v6) {
        read_entry<ING_UIDB_STR>(tunnel[gre_qual_st::gre_uidb_index], env->ing_uidb);
        env->multipass_param.gre_decap.transport_ifhandle = env->ing_uidb[ing_l3_f::uidb_ifhandle];
        env->multipass_param.gre_decap.transport_vrf_id = env->ing_uidb[ing_l3_f::table_id];
    }
    return FEATURE_RC_SUCCESS;
}

packet_disposed ask_for_inner_pass(env_t env, const decap_counters& fault, const gre_qual_st& tunnel,
                                   const inner_packet& inner, bool is_gre) {
    const inner_kind* const kind = kind_of(inner.protocol);
    if (!kind) return drop_packet(env, fault.unknown_protocol);
    // `gre_decap_ip_inner_second_pass` reads the inner destination without a length test of its
    // own, so the fixed header has to be complete here.
    if (inner.bytes.size() < kind->least_length) return drop_packet(env, fault.too_short);
    // Counted from `pkt_start`, so each nested tunnel adds to it. With Ethernet (14), IPv6 (40)
    // and plain GRE (4) the first inner header is at 58, the next at 102; the sixth, at 278, is
    // over the limit.
    const size_t offset = inner.bytes.data() - env->pkt_start;
    if (offset > max_inner_offset) return drop_packet(env, ipv6_ingress_length_error);

    // A tunnel that is down may still answer keepalives, or it could never come up.
    const bool keepalive = is_gre && holds_keepalive_answer(inner);
    if (!tunnel[gre_qual_st::proto_state]) {
        // Counted whether or not the tunnel takes keepalives; without `ka_rx_enabled` the packet
        // is still dropped.
        if (keepalive) count(env, fault.keepalive_while_down);
        if (!keepalive || !tunnel[gre_qual_st::ka_rx_enabled]) return drop_packet(env, fault.tunnel_down);
    }

    // Written only after the last check. The transport fields of the same record are already
    // filled and must be left alone.
    gre_decap_param_st& decap = env->multipass_param.gre_decap;
    decap.gre_uidb_index = tunnel[gre_qual_st::gre_uidb_index];
    decap.gre_protocol = inner.protocol;
    decap.l3_offset = offset;
    decap.nested_gre_ka = keepalive;
    // This replaces the code of the pass now running, which `is_inside_tunnel` reads, so
    // `record_transport` has to come earlier.
    env->multipass_param.entry_code = kind->pass;
    enable_tail_processing(env, tail_proc_multipass);
    return {};
}

}  // namespace

// Takes GRE and plain IP in IP alike: both are reduced to an `inner_packet`, whose protocol, key
// and bytes are all that the later steps need. The inner packet is not handled here but in a
// further pass, which gets its position and its tunnel through `multipass_param`.
template <class Header>
feature_rc_e process_tunnel_ing_forus(env_t env, Header& ip, u32 ifhandle, u16 vrf) {
    using Transport = family_of<Header>;
    const decap_counters& fault = counters<Transport>;
    const bool is_gre = ip.protocol == IP_PROTO_GRE;
    if (!is_gre && ip.protocol != IP_PROTO_IPV4 && ip.protocol != IP_PROTO_IPV6) return FEATURE_RC_SUCCESS;

    // Ahead of everything that can punt or drop, so that those paths find the record too.
    record_transport(env, !Transport::is_v6, ifhandle, vrf);
    // A fragment may lack the GRE header or hold just a part of the inner packet. IPv6 needs no
    // such test: its fragment header has a protocol number of its own, which the check above has
    // already let go.
    if constexpr (!Transport::is_v6)
        if (ip.is_fragment()) return punt_process_gre_v4_decap_ing_fragment(env, ip);

    // This is the complete answer for IP in IP, with key 0. For GRE only `bytes` matters, as the
    // place where `read_gre_header` starts.
    inner_packet inner{ip.protocol == IP_PROTO_IPV4 ? ETHERTYPE_IPV4 : ETHERTYPE_IPV6, 0,
                       payload_of(ip, env->bytes_from(start_of(ip)))};
    if (is_gre)
        if (const auto why = read_gre_header(inner.bytes, fault, inner)) return drop_packet(env, *why);
    // The TTL as received counts: 1 is punted, 2 goes on. A malformed GRE header has been dropped
    // before this, whatever its TTL.
    if (env->orig_ttl_or_hlim < 2) return punt_process_ip_ing(env, ip, ing_punt::ttl_one);

    const gre_qual_st* const tunnel = find_tunnel(ip, inner.key, vrf);
    if (!tunnel) return drop_packet(env, fault.unknown_tunnel);
    // Here the outer GRE header itself names a keepalive, so this is an answer. A peer's request
    // is an IP packet with such an answer inside, and goes on below. `inner_kinds` has no row for
    // the answer, which would otherwise be dropped as an unknown protocol.
    if (inner.protocol == GRE_PROTO_KEEPALIVE) return pass_keepalive_on<Transport>(env, *tunnel);
    return ask_for_inner_pass(env, fault, *tunnel, inner, is_gre);
}
// Callers see only the declaration in entries.h, so both instances have to be made here.
template feature_rc_e process_tunnel_ing_forus(env_t, ipv4_hdr_st&, u32, u16);
template feature_rc_e process_tunnel_ing_forus(env_t, ipv6_hdr_st&, u32, u16);

template <class Family>
void gre_decap_ip_inner_second_pass(env_t env) {
    const gre_decap_param_st& decap = env->multipass_param.gre_decap;
    // All that precedes the inner header now counts as Layer 2 header, the outer IP and GRE
    // included, which keeps `pkt_start` plus `l2_hdr_len` equal to `network_start`.
    env->l2_hdr_len = decap.l3_offset;
    env->network_start = env->pkt_start + decap.l3_offset;
    env->flags.mpls_to_ip = decap.transport_mpls_to_ip;

    // A link-local group, such as that of an OSPF hello, takes the same path as unicast; other
    // groups go to multicast.
    const auto& destination = ip_header<Family>(env).dst;
    if (is_multicast(destination) && !is_link_local_group(destination))
        ipmc_ing_nonperf<Family>(env, ipmc_ing_type_e::gre_decap);
    else
        ip_ing_from_tunnel<Family>(env);
}

#define INSTANCES(F) template void gre_decap_ip_inner_second_pass<F>(env_t);
FWD_FOR_EACH_FAMILY(INSTANCES)
#undef INSTANCES

void gre_decap_clns_inner_second_pass(env_t env) {
    const gre_decap_param_st& decap = env->multipass_param.gre_decap;
    // Has to come first: the VRF and the input interface below are read from this entry, and so
    // become the tunnel's.
    read_entry<ING_UIDB_STR>(decap.gre_uidb_index, env->ing_uidb);
    env->l2_hdr_len = decap.l3_offset;
    env->flags.mpls_to_ip = decap.transport_mpls_to_ip;  // so that the punt finds the outer header
    env->vrf_id = env->ing_uidb[ing_l3_f::table_id];
    env->input_ifh = env->ing_uidb[ing_l3_f::uidb_ifhandle];
    punt_gre_decap_clns_ing(env);
}

}  // namespace fwd
