// Multicast VPN: the trees into which customer multicast is wrapped, and from which it is unwrapped.
#pragma once

#include "tables/label.h"

namespace fwd {

struct mvpn_encap_key_st : record<mvpn_encap_key_st, 4> {
    FIELD(encap_id, 0, 0, 32);
};

struct mvpn_encap_res_st : record<mvpn_encap_res_st, 32> {
    FIELD(encap_fgid, 0, 0, 24);
    FIELD(p2mp_v4_exp_null, 3, 4, 1);
    FIELD(p2mp, 3, 5, 1);
    FIELD(mldp, 3, 6, 1);
    FIELD(local_decap, 3, 7, 1);
    FIELD(encap_mgid, 5, 0, 24);
    FIELD(encap_stat_ptr_v4, 9, 0, 24);
    FIELD(encap_stat_ptr_v6, 13, 0, 24);
    FIELD(backup_fgid, 17, 0, 24);
    FIELD(encap_ole_cnt, 20, 0, 8);
    FIELD(backup_mgid, 21, 0, 24);
    FIELD(encap_ole_base, 24, 0, 32);
    NESTED(mpls_label_st, local_label, 28);
    FIELD(local_label_spare, 31, 0, 8);
};

struct mvpn_encap_ole_st : record<mvpn_encap_ole_st, 16> {
    FIELD(v4_mdt_mtu, 0, 0, 16);
    FIELD(mldp_v4_exp_null, 3, 5, 1);
    FIELD(mldp, 3, 6, 1);
    FIELD(mvpn, 3, 7, 1);
    NESTED(mpls_label_st, local_label, 5);  // with `mldp`
    FIELD(ip_sa, 4, 0, 32);                 // with `mvpn`, a GRE tree
    FIELD(ip_da, 8, 0, 32);
    FIELD(v6_mdt_mtu, 12, 0, 16);
    FIELD(checksum, 14, 0, 16);
};

struct mvpn_decap_res_st : record<mvpn_decap_res_st, 32> {
    FIELD(tunnel_stat_ptr, 1, 0, 24);
    FIELD(v6_vrf_tbl_id, 4, 0, 16);
    FIELD(v4_vrf_tbl_id, 6, 0, 16);
    FIELD(tunnel_ifh, 8, 0, 32);
    FIELD(rpf_id, 13, 0, 24);
    FIELD(tunnel_uidb, 18, 0, 16);
};

// The VRFs that take part: that an entry is there is all it says.
struct mvpn_mlc_key_st : record<mvpn_mlc_key_st, 4> {
    FIELD(vrf_id, 0, 0, 32);
};
struct mvpn_mlc_st : record<mvpn_mlc_st, 16> {};

template <>
struct table<MVPN_ENCAP_STR> {
    using key = mvpn_encap_key_st;
    using entry = mvpn_encap_res_st;
};
template <>
struct table<MVPN_ENCAP_OLE_STR> {
    using entry = mvpn_encap_ole_st;
};
template <>
struct table<MVPN_DECAP_STR> {
    using entry = mvpn_decap_res_st;
};
template <>
struct table<MVPN_MLC_V4_STR> {
    using key = mvpn_mlc_key_st;
    using entry = mvpn_mlc_st;
};
template <>
struct table<MVPN_MLC_V6_STR> : table<MVPN_MLC_V4_STR> {};

}  // namespace fwd
