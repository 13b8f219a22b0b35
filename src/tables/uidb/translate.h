// The conversions that the ingress and the egress interface records share.
#pragma once

#include "tables/feature_codes.h"
#include "tables/translate/frame.h"
#include "tables/uidb/logical.h"
#include "tables/uidb/physical.h"

namespace fwd {

// The rows of the egress records' translators, which uidb_rows() joins to those of the ingress records.
dispatch_rows uidb_egress_rows();

inline qos_info_st hvx_npu_xlate_qos_info(u32 app_id, u16 qos_id, handle_resolver resolve) {
    const bool simple = resolve.plat_simple_qos_info && resolve.plat_simple_qos_info(resolve.ctx, qos_id);
    return qos_info_st{}
        .set(qos_info_st::qos_id, qos_id)
        .set(qos_info_st::simple, simple)
        .set(qos_info_st::app_id, app_id);
}

// Only the low byte of a chain field says that the list has a common part.
inline acl_info_st hvx_npu_xlate_acl_info(u32 acl_id, u8 chain = 0) {
    return acl_info_st{}.set(acl_info_st::acl_id, acl_id).set(acl_info_st::acl_common, chain != 0);
}

// The priority and drop-eligible bits are QoS's to set.
inline vlan_info vlan_tag(u16 tpid, u16 tag) {
    return vlan_info{}.set(vlan_info::tpid, tpid).set(vlan_info::vlan, tag);
}

// View is the Layer 2 view of either direction.
template <class View, class Record>
void set_vlan_ops(Record& out, vlan_ops_st ops) {
    out.copy(ops, View::translate_1st_tag, View::translate_2nd_tag, View::pop_1_tag, View::pop_2_tags,
             View::push_1_tag, View::push_2_tags);
    out.set(View::vlan_ops, ops[vlan_ops_st::all] != 0);
}

// A Layer 3 or MPLS pipeline is never given a fused combination: it has a rare feature, common ones, or none.
constexpr u8 l3_combination(bool rare, bool common, u8 unknown, u8 none) {
    return rare ? unknown : common ? COMMON_FEATURES : none;
}

// The Layer 2 pipelines number their fused combinations alike.
constexpr u8 l2_fused_combination(bool qos, bool acl) {
    if (acl) return qos ? L2_ING_ACL_QOS : L2_ING_ACL_ONLY;
    return qos ? L2_ING_QOS_ONLY : L2_ING_NO_FEATURES;
}

// In is the Layer 3 form of either direction.
template <class In>
trans_layer_rc uidb_fast_ext_xlate_result(const In& in, uidb_ext_fast_st& out) {
    using f = uidb_ext_fast_st;
    if (in[In::l2_uidb]) return OK_pushHW;
    out.copy(in, f::nf_ipv4_sampling_period, f::nf_ipv4_filter, f::nf_ipv4_nextint);
    out.copy(in, f::nf_ipv6_sampling_period, f::nf_ipv6_filter, f::nf_ipv6_nextint);
    out.copy(in, f::nf_mpls_sampling_period, f::nf_mpls_filter, f::nf_mpls_nextint);
    return OK_pushHW;
}

// The key of an interface or port table is its 16-bit index.
inline constexpr auto hvx_xlate_l3_ingress_uidb_key = hvx_copy_xlate<u16>;

}  // namespace fwd
