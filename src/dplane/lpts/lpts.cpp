#include "dplane/lpts/lpts.h"

#include "dplane/lpts/packet_key.h"
#include "lookup/hash/search.h"
#include "tables/lag/physical.h"
#include "tables/punt_streams.h"
#include "wire/inject_headers.h"
#include "wire/udp_ports.h"

namespace fwd {

namespace {

using key_f = lpts_hash_key_params_t;
using node_f = lpts_hash_key_select_t;
using flow_f = lpts_hash_result_t;

constexpr u8 pim_register = 1;
constexpr u16 prot_lag_ptp = 1;

constexpr bool is_low_priority_flow(u8 flow_type) { return flow_type == 81 || flow_type == 82; }

struct flow_search {
    const lpts_hash_result_t* flow;
    bool loop_found;
};

// Tries the masks of one chain, the most specific first. They must fall, which also bounds the walk.
flow_search lpts_hash_table_entry_find(u32 app_type, const lpts_hash_key_params_t& key) {
    u32 index = lpts_chain_head(key[key_f::hash_afi], app_type);
    u64 previous_mask = ~u64{0};
    do {
        const auto* const node = table_entry<LPTS_KEY_SEL_STR>(index);
        const u32 mask = node ? (*node)[node_f::fields_mask] : 0;
        if (mask == 0) break;
        if (mask >= previous_mask) return {.loop_found = true};
        if (bool(mask & LPTS_FIELD_FRAGMENT) == bool(key[key_f::is_frag]))
            if (const auto* const flow = hash_find<LPTS_HASH_STR>(lpts_form_hash_key_from_params(mask, key)))
                return {.flow = flow};
        previous_mask = mask;
        index = (*node)[node_f::next_sel_node];
    } while (index);
    return {};
}

// The flows of the packet's own protocol come before those of any.
flow_search lpts_hash_table_entry_lookup(const lpts_hash_key_params_t& key) {
    if (key[key_f::l3protocol] != LPTS_L3PROTO_CLNS && !key[key_f::is_frag]) {
        const flow_search own = lpts_hash_table_entry_find(key[key_f::l4protocol], key);
        if (own.flow || own.loop_found) return own;
    }
    return lpts_hash_table_entry_find(LPTS_PA_FLOW_ID_ANY, key);
}

// BFD over a TE tunnel comes with a TTL of 1, and seamless BFD from any distance.
bool lpts_check_ttl(bytes_view packet, const punt_fields_st& fields, const lpts_hash_key_params_t& key,
                    const lpts_hash_result_t& flow) {
    if (!flow[flow_f::check_ttl] || fields.punt_reason == PUNT_IPV4_MPLS_TE_BFD) return true;
    if (key[key_f::local_port] == UDP_PORT_SBFD && key[key_f::remote_port] == UDP_PORT_SBFD) return true;
    switch (fields.lpts_l3proto) {
    case LPTS_L3PROTO_IPV4: return header_at<ipv4_hdr_st>(packet.data()).ttl >= flow[flow_f::min_ttl_allowed];
    case LPTS_L3PROTO_IPV6: return header_at<ipv6_hdr_st>(packet.data()).ttl >= flow[flow_f::min_ttl_allowed];
    default: return true;
    }
}

bool is_pim_registration(bytes_view packet, const lpts_hash_key_params_t& key) {
    if (key[key_f::l3protocol] != LPTS_L3PROTO_IPV4 || key[key_f::l4protocol] != IP_PROTO_PIM) return false;
    const bytes_view message = skip(packet, header_at<ipv4_hdr_st>(packet.data()).header_length());
    return !message.empty() && (message[0] & 0xf) == pim_register;
}

packet_disposed drop_in_flow(env_t env, const punt_fields_st& fields, const lpts_hash_result_t& flow,
                             counter why) {
    count_on_entry(env, flow, punt_event::punted, fields.packet_payload_length);
    return drop_packet(env, why);
}

// On a bundle the route processor chooses the master clock, and the port's entry says who keeps the time.
void steer_ptp_over_bundle(env_t env, punt_fields_st& fields, bool for_rp) {
    const bool ipv6 = fields.punt_reason == PUNT_PTP_IPV6;
    if (for_rp) {
        fields.punt_reason = ipv6 ? PUNT_PTP_LAG_IPV6 : PUNT_PTP_LAG;
        return;
    }
    const auto* const member =
        hash_find<PROT_LAG_STR>(prot_lag_key{}
                                    .set(prot_lag_key::port_id, env->baf[baf_f::baf_port])
                                    .set(prot_lag_key::prot_id, prot_lag_ptp));
    if (!member) return;
    fields.is_multicast = (*member)[prot_lag_rslt_st::multicast_flag];
    fields.packet_type = HVX_PKT_PTP_LAG;
    if (ipv6) fields.punt_subreason = PTP_SUBREASON_LAG_IPV6;
}

// A flow only admits PTP: it is policed and sent as its own reasons say.
packet_disposed punt_ptp(env_t env, punt_fields_st& fields) {
    const bool is_probe = fields.feature_codepoint == PUNT_IPSLA_RX_APPEND_TIMESTAMP;
    const bool for_rp = !is_probe && fields.punt_subreason == PTP_SUBREASON_FOR_RP;
    if (fields.timestamp && !is_probe) fields.feature_codepoint = PUNT_PTP_RX_APPEND_TIMESTAMP;
    fields.punt_subreason = PTP_SUBREASON;
    if (fields.context != punt_context::other && env->ing_uidb[ing_l3_f::bundle_int])
        steer_ptp_over_bundle(env, fields, for_rp);
    return punt_packet(env, fields);
}

// `flow` is this packet's own copy.
packet_disposed lpts_process_hash_lookup_result(env_t env, bytes_view packet, punt_fields_st& fields,
                                                const lpts_hash_key_params_t& key, lpts_hash_result_t flow) {
    if (flow[flow_f::lpts_action] == LPTS_ACTION_DROP)
        return drop_in_flow(env, fields, flow, counter::ifib_drop_action);
    if (!lpts_check_ttl(packet, fields, key, flow))
        return drop_in_flow(env, fields, flow, counter::ifib_ttl_exceeded);

    fields.packet_type = HVX_PKT_LPTS;
    fields.flow_type = flow[flow_f::flow_type];
    const bool is_bfd = key[key_f::hash_afi] == LPTS_HASH_TABLE_TYPE_BFD;
    if (is_bfd)
        flow.set(flow_f::stream_id, hvx_stream_id("BFD"));
    else if (is_pim_registration(packet, key))
        flow.set(flow_f::stream_id, hvx_stream_id("RENDIX_LOW"));
    else if (fields.flow_type == ipsla_flow_type)
        fields.feature_codepoint = PUNT_IPSLA_RX_APPEND_TIMESTAMP;
    if (is_low_priority_flow(fields.flow_type)) flow.set(flow_f::stream_id, hvx_stream_id("RENDIX_LOW"));

    if (fields.punt_reason == PUNT_PTP_IPV4 || fields.punt_reason == PUNT_PTP_IPV6)
        return punt_ptp(env, fields);
    fields.punt_subreason = is_bfd ? 0 : flow[flow_f::lpts_listener_tag];
    return punt_packet_lpts(env, fields, flow);
}

}  // namespace

packet_disposed lpts_lookup(env_t env, punt_fields_st& fields, lpts_lookup_flags flags) {
    const bytes_view packet = env->bytes_from(fields.packet_payload + fields.network_start_offset);
    const auto key = lpts_form_hash_key_from_packet(packet, fields, flags);
    if (!key) return drop_packet(env, counter::lpts_key_could_not_be_properly_constructed);

    const auto [flow, loop_found] = lpts_hash_table_entry_lookup(*key);
    if (flow) return lpts_process_hash_lookup_result(env, packet, fields, *key, *flow);
    if (loop_found) return drop_packet(env, counter::lpts_loop_found_in_lpts_fields_mask_list);
    fields.punt_reason = PUNT_UNKNOWN_IFIB;
    return punt_packet(env, fields);
}

}  // namespace fwd
