#include "dplane/lpts/other_protocols.h"

#include "dplane/lpts/lpts.h"
#include "dplane/punt/l2.h"
#include "tables/memory.h"

namespace fwd {

namespace {

punt_fields_st clns_fill(env_t env) {
    punt_fields_st fields = osi_fill(env, PUNT_IFIB);
    fields.lpts_l3proto = LPTS_L3PROTO_CLNS;
    return fields;
}

}  // namespace

packet_disposed punt_clns_ing(env_t env) {
    punt_fields_st fields = clns_fill(env);
    return lpts_lookup(env, fields, lookup_flags_of(env));
}

packet_disposed punt_gre_decap_clns_ing(env_t env) {
    const as_received outer = transport_as_received(env);
    punt_fields_st fields = clns_fill(env);
    fields.network_start_offset = env->l2_hdr_len;
    fields.vrf_or_xconnect_id = env->vrf_id;
    return lpts_lookup(env, fields, lookup_flags_of(env));
}

void punt_mvpn_pim_all(env_t env) {
    const mvpn_decap_data_st& tree = env->mvpn_decap_data;
    read_entry<ING_UIDB_STR>(env->baf[baf_f::uidb_index], env->ing_uidb);
    punt_fields_st fields = frame_fill(env, PUNT_IFIB, HVX_PKT_LPTS);
    fields.input_ifh = tree.tunnel_ifh;
    fields.network_start_offset = env->l2_hdr_len + tree.encap_size;
    fields.lpts_l3proto = starts_with_ipv4(env->bytes_from(env->network_start + tree.encap_size))
                              ? LPTS_L3PROTO_IPV4
                              : LPTS_L3PROTO_IPV6;
    lpts_lookup(env, fields, lookup_flags_of(env));
}

}  // namespace fwd
