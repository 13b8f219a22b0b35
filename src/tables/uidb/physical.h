// What the ingress and egress records of the interface database (uIDB) have in common, and the map from
// an interface handle to its index in that database.
#pragma once

#include "tables/table.h"

namespace fwd {

struct qos_info_st : record<qos_info_st, 2> {
    FIELD(qos_id, 0, 0, 14);
    FIELD(simple, 0, 14, 1);  // the group's classifier was a simple one when the record was written
    FIELD(app_id, 0, 15, 1);
};

struct acl_info_st : record<acl_info_st, 2> {
    FIELD(acl_id, 0, 0, 15);
    FIELD(acl_common, 0, 15, 1);
};

struct pbr_info_st : record<pbr_info_st, 2> {
    FIELD(pbr_id, 0, 0, 13);
    FIELD(app_id, 0, 13, 3);
};

// An 802.1Q tag as it lies on the wire.
struct vlan_info : record<vlan_info, 4> {
    FIELD_BE(tpid, 0, 0, 16);
    FIELD_BE(tag, 2, 0, 16);
    FIELD_BE(vlan, 2, 0, 12);
    FIELD(de, 2, 4, 1);
    FIELD(cos, 2, 5, 3);
};

// Flow sampling of a Layer 3 interface, in either direction. All zero for a Layer 2 interface.
struct uidb_ext_fast_st : record<uidb_ext_fast_st, 8> {
    FIELD(nf_ipv4_sampling_period, 0, 0, 16);
    FIELD(nf_mpls_sampling_period, 2, 0, 16);
    FIELD(nf_ipv6_sampling_period, 4, 0, 16);
    FIELD(nf_ipv6_nextint, 7, 2, 1);
    FIELD(nf_ipv6_filter, 7, 3, 1);
    FIELD(nf_mpls_nextint, 7, 4, 1);
    FIELD(nf_mpls_filter, 7, 5, 1);
    FIELD(nf_ipv4_nextint, 7, 6, 1);
    FIELD(nf_ipv4_filter, 7, 7, 1);
};
using uidb_ext_l3_fast_ing_st = uidb_ext_fast_st;
using uidb_ext_l3_fast_egr_st = uidb_ext_fast_st;

struct uidb_ifh_2_uidb_key_st : record<uidb_ifh_2_uidb_key_st, 4> {
    FIELD(ifhandle, 0, 0, 32);
};

struct uidb_ifh_2_uidb_st : record<uidb_ifh_2_uidb_st, 8> {
    FIELD(bvi, 2, 7, 1);
    FIELD(valid, 3, 0, 1);
    FIELD(match, 3, 4, 1);
    FIELD(uidb_index, 6, 0, 16);
};

template <>
struct table<FAST_ING_UIDB_EXT_STR> {
    using entry = uidb_ext_fast_st;
};
template <>
struct table<FAST_EGR_UIDB_EXT_STR> {
    using entry = uidb_ext_fast_st;
};
template <>
struct table<IFH2UIDB_STR> {
    using key = uidb_ifh_2_uidb_key_st;
    using entry = uidb_ifh_2_uidb_st;
};

}  // namespace fwd
