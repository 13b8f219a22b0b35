// What differs between the families in the types that dplane/ defines: the pass that a packet of the
// family takes, the kind of its punt, of its copies and of its GRE payload. npu/family.h holds the rest
// of the family's row; a step names the value (`dplane_family<Family>::unicast_pass`).
#pragma once

#include "dplane/egress_pass.h"

namespace fwd {

// The kinds of punt that the core tells apart.
enum class punt_context : u8 {
    other,
    ipv4,  // these two report an SRv6 endpoint, and their LPTS flows filter by precedence
    ipv6,
    nf,  // a flow record, which sampling has already limited
};

// The kinds of copies that the replication engine makes.
enum rep_feature_id_e : u32 {
    REP_L2FLOOD,
    REP_IPV4MC,
    REP_IPV6MC,
    REP_P2MP,
    REP_P2MP_VPLS,
    REP_L2M4,
    REP_L2M6,
    REP_PWOIRB,
    REP_VNIOLE,
};

// What a GRE tunnel carries, in the values of its `payload_type`. Flooded frames travel under a
// pseudowire's labels, so they count as MPLS.
enum gre_payload_e : u8 { GRE_PAYLOAD_IPV4, GRE_PAYLOAD_IPV6, GRE_PAYLOAD_MPLS, GRE_PAYLOAD_CLNS };

template <class Family>
struct dplane_family;

template <>
struct dplane_family<ipv4_family> {
    static constexpr egr_pass unicast_pass = egr_pass::ipv4;
    static constexpr egr_pass multicast_pass = egr_pass::ipm4;
    // The GRE pass is named by the family of the outer header, and the SRv6 one by that of the packet
    // it carries.
    static constexpr egr_pass gre_encap_pass = egr_pass::gre_v4_encap;
    static constexpr egr_pass srv6_end_pass = egr_pass::srv6_end_v4;
    static constexpr egr_pass srv6_encap_pass = egr_pass::srv6_encap_v4;
    static constexpr punt_context ip_context = punt_context::ipv4;
    static constexpr rep_feature_id_e multicast_copies = REP_IPV4MC;
    static constexpr rep_feature_id_e l2_multicast_copies = REP_L2M4;
    static constexpr gre_payload_e gre_payload = GRE_PAYLOAD_IPV4;
};

template <>
struct dplane_family<ipv6_family> {
    static constexpr egr_pass unicast_pass = egr_pass::ipv6;
    static constexpr egr_pass multicast_pass = egr_pass::ipm6;
    static constexpr egr_pass gre_encap_pass = egr_pass::gre_v6_encap;
    static constexpr egr_pass srv6_end_pass = egr_pass::srv6_end_v6;
    static constexpr egr_pass srv6_encap_pass = egr_pass::srv6_encap_v6;
    static constexpr punt_context ip_context = punt_context::ipv6;
    static constexpr rep_feature_id_e multicast_copies = REP_IPV6MC;
    static constexpr rep_feature_id_e l2_multicast_copies = REP_L2M6;
    static constexpr gre_payload_e gre_payload = GRE_PAYLOAD_IPV6;
};

}  // namespace fwd
