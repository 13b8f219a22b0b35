// The LPTS key of a flow or a packet, under a mask of fields.
#include "tables/punt/lpts_key.h"

#include <netinet/in.h>

#include "tables/key_hash.h"

namespace fwd {
namespace {

using params_f = lpts_hash_key_params_t;
using key_f = lpts_hash_key_t;

void lpts_hash_key_unionized_field_set(const params_f& params, key_f& key) {
    using flow = key_f::ipv46_flow;
    switch (params[params_f::l4protocol]) {
    case IPPROTO_ICMP:
    case IPPROTO_ICMPV6: key.copy(params, flow::icmp_type).set(flow::u_type, LPTS_U_ICMP); break;
    case IPPROTO_IGMP: key.copy(params, flow::igmp_type).set(flow::u_type, LPTS_U_IGMP); break;
    case IPPROTO_TCP:
    case IPPROTO_UDP: key.copy(params, flow::local_port).set(flow::u_type, LPTS_U_PORT); break;
    case IPPROTO_ESP:
    case IPPROTO_AH: key.copy(params, flow::spi).set(flow::u_type, LPTS_U_SPI); break;
    default: break;
    }
}

void lpts_v46_key_from_params(u32 mask, const params_f& params, key_f& key) {
    using flow = key_f::ipv46_flow;
    if (mask & LPTS_FIELD_L4_PROTOCOL) key.copy(params, flow::l4protocol);
    if (mask & LPTS_FIELD_LOCAL_ID) lpts_hash_key_unionized_field_set(params, key);
    if (mask & LPTS_FIELD_REMOTE_PORT) key.copy(params, flow::remote_port);
    if (mask & LPTS_FIELD_FRAGMENT) key.copy(params, flow::is_frag);
    if (mask & LPTS_FIELD_SYN) key.copy(params, flow::is_syn);
}

// Writes what follows the common part, and answers the key's length.
unsigned flow_from_params(u32 mask, const params_f& params, key_f& key) {
    const auto family = params[params_f::l3protocol];
    if (family != LPTS_L3PROTO_IPV4 && family != LPTS_L3PROTO_IPV6) return key_f::common_length;

    if (params[params_f::hash_afi] == LPTS_HASH_TABLE_TYPE_BFD) {
        using flow = key_f::bfd_flow;
        if (mask & LPTS_FIELD_L4_PROTOCOL) key.copy(params, flow::l4protocol);
        if (mask & LPTS_FIELD_LOCAL_ID) key.copy(params, flow::local_port);
        if (mask & LPTS_FIELD_REMOTE_ADDR) key.set(flow::discriminator, params[params_f::remote_word]);
        return flow::length;
    }

    lpts_v46_key_from_params(mask, params, key);
    if (family == LPTS_L3PROTO_IPV4) {
        using flow = key_f::ipv4_flow;
        if (mask & LPTS_FIELD_LOCAL_ADDR) key.set(flow::local_addr, params[params_f::local_word]);
        if (mask & LPTS_FIELD_REMOTE_ADDR) key.set(flow::remote_addr, params[params_f::remote_word]);
        return flow::length;
    }
    using flow = key_f::ipv6_flow;
    if (mask & LPTS_FIELD_LOCAL_ADDR)
        key.copy(params, flow::local_addr)
            .set(flow::local_collapsed_addr, bob_hash(params[params_f::local_addr]));
    if (mask & LPTS_FIELD_REMOTE_ADDR)
        key.copy(params, flow::remote_addr)
            .set(flow::remote_collapsed_addr, bob_hash(params[params_f::remote_addr]));
    return flow::length;
}

void lpts_common_key_from_params(u32 mask, const params_f& params, key_f& key) {
    key.set(key_f::fields_mask, mask).copy(params, key_f::hash_afi);
    key.set(key_f::vID, mask & LPTS_FIELD_VRF ? params[params_f::vrf_id] : lpts_any_vrf);
    if (mask & LPTS_FIELD_L3_PROTOCOL) key.copy(params, key_f::l3protocol);
    if (mask & LPTS_FIELD_INTERFACE) key.set(key_f::ifhandle, params[params_f::input_ifs]);
    if (mask & LPTS_FIELD_BUNDLE) key.copy(params, key_f::is_bundle);
    if (mask & LPTS_FIELD_VIRTUAL) key.copy(params, key_f::is_virtual);
}

}  // namespace

u16 hashing_ways_compute(const lpts_hash_key_params_t& flow) {
    u16 mask = 0;
    const auto include = [&](lpts_field_e field, bool given) { mask |= given ? field : 0; };
    include(LPTS_FIELD_VRF, flow[params_f::vrf_id] != lpts_any_vrf);
    include(LPTS_FIELD_INTERFACE, flow[params_f::input_ifs]);
    include(LPTS_FIELD_L3_PROTOCOL, flow[params_f::hash_afi] != LPTS_HASH_TABLE_TYPE_BFD);
    if (flow[params_f::l3protocol] == LPTS_L3PROTO_CLNS) return mask;

    const bool ipv4 = flow[params_f::l3protocol] == LPTS_L3PROTO_IPV4;
    include(LPTS_FIELD_LOCAL_ADDR,
            ipv4 ? flow[params_f::local_word] != 0 : flow[params_f::local_addr] != ipv6_addr_t{});
    include(LPTS_FIELD_REMOTE_ADDR,
            ipv4 ? flow[params_f::remote_word] != 0 : flow[params_f::remote_addr] != ipv6_addr_t{});
    include(LPTS_FIELD_LOCAL_ID, flow[params_f::u_type]);
    include(LPTS_FIELD_REMOTE_PORT, flow[params_f::remote_port]);
    include(LPTS_FIELD_VIRTUAL, flow[params_f::is_virtual]);
    include(LPTS_FIELD_BUNDLE, flow[params_f::is_bundle]);
    include(LPTS_FIELD_L4_PROTOCOL, flow[params_f::l4protocol]);
    include(LPTS_FIELD_SYN, flow[params_f::is_syn]);
    include(LPTS_FIELD_FRAGMENT, flow[params_f::is_frag]);
    return mask;
}

lpts_hash_key_t lpts_form_hash_key_from_params(u32 fields_mask, const lpts_hash_key_params_t& params) {
    lpts_hash_key_t key{};
    lpts_common_key_from_params(fields_mask, params, key);
    return key.set(key_f::key_len, flow_from_params(fields_mask, params, key));
}

}  // namespace fwd
