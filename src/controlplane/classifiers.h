// Access lists, QoS policies and routing policies. Each is a TCAM group of rules; a rule is what it matches
// and a result.
//
//     const auto web = acl_permit(cp), rest = acl_deny(cp);
//     cp.write_tcam(TCAM_ID_IPV4_ACL, 7, {tcam_match().to("10.1.0.0/16").tcp().dst_port(80).then(web),
//                                         tcam_match().then(rest)});
//     apply_acl(port0, direction::in, TCAM_ID_IPV4_ACL, 7);
//
//     cp.write_tcam(TCAM_ID_QOS, 3, {tcam_match().ip().dscp(10).then(marking(qos_class_result(1),
//     QOS_OPCODE_DSCP, 46))}); apply_qos(port1, direction::out, 3); bind_qos_class(cp, port1, direction::out,
//     1, qos_class_entry(cp));
#pragma once

#include <algorithm>

#include "controlplane/control_plane.h"
#include "tables/acl/logical.h"
#include "tables/intf_hash/logical.h"
#include "tables/pbr/logical.h"
#include "tables/policing/logical.h"
#include "tables/qos/logical.h"
#include "wire/ip.h"

namespace fwd {

enum class direction : u8 { in, out };

// Matches everything until it is narrowed.
class tcam_match {
public:
    // Any field of a superkey_t: all of its bits, or those of the mask.
    template <class Field>
    tcam_match& with(Field field, const typename Field::type& value) {
        superkey_t all;
        std::ranges::fill(all.bytes, 0xff);
        return with(field, value, all[field]);
    }
    template <class Field>
    tcam_match& with(Field field, const typename Field::type& value, const typename Field::type& mask) {
        value_.set(field, value);
        mask_.set(field, mask);
        return *this;
    }

    tcam_match& from(const cp_prefix& prefix);
    tcam_match& to(const cp_prefix& prefix);
    tcam_match& protocol(u8 number);  // any but TCP
    tcam_match& tcp(u8 flags = 0, u8 flags_mask = 0);
    tcam_match& src_port(u16 port) { return with(superkey_t::src_port, port); }
    tcam_match& dst_port(u16 port) { return with(superkey_t::dst_port, port); }
    tcam_match& dscp(u8 value) { return with(superkey_t::dscp, value); }

    // The rules of a QoS or routing policy say which packets they are for: one kind, or either IP.
    tcam_match& only(tcam_protocol_e kind) { return with(superkey_t::l3_type, kind, 0b11); }
    tcam_match& ip() { return with(superkey_t::l3_type, TCAM_PROTO_IPV4, 0b10); }

    template <class Result>
    superkey_vmr_t then(const Result& result) const {
        using f = superkey_vmr_t;
        return f{}
            .set(f::value, value_)
            .set(f::mask, mask_)
            .set(f::result, hvx_tcam_result_info_st::from_bytes(result.bytes));
    }

private:
    superkey_t value_{}, mask_{};
};

// ---- Access lists

using acl_rule_result = hvx_acl_common_result_log_st;

// Each with a pair of counters of its own, in `stats`.
acl_rule_result acl_permit(control_plane& cp);
acl_rule_result acl_deny(control_plane& cp);

// On a Layer 2 interface, too; only that can have a list of TCAM_ID_L2_ACL.
void apply_acl(cp_interface& interface, direction way, logical_tcam_id_e tcam, u16 acl_id);

// ---- QoS

using qos_rule_result = hvx_qos_tcam_result_log_st;

// It only counts.
qos_rule_result qos_class_result(u16 class_id);

// The class with one more mark, of at most two, for packets of that colour.
enum class colour : u8 { conform, exceed, violate };
qos_rule_result marking(qos_rule_result result, qos_mark_opcode_e what, u8 value,
                        colour of = colour::conform);

// With counters of its own in `stats_id` and `parent_stats_id`.
hvx_qos_hash_result_log_st qos_class_entry(control_plane& cp);

// With two rates and three colours. Rates are in kbit/s, bursts in bytes.
hvx_lptr_t add_policer(control_plane& cp, u32 committed_rate, u64 committed_burst, u32 peak_rate,
                       u64 peak_burst);

// After the policy's rules, since the interface's record says whether they are simple.
void apply_qos(cp_interface& interface, direction way, u16 qos_id);
void bind_qos_class(control_plane& cp, const cp_interface& interface, direction way, u16 class_id,
                    const hvx_qos_hash_result_log_st& entry);

// ---- Policy-based routing

using pbr_rule_result = hvx_pbr_tcam_result_log_st;

// With two pairs of counters in `stats_main_id`: what it matched, and what its policers refused.
pbr_rule_result pbr_class(control_plane& cp, const std::vector<pbr_action_st>& actions = {});

pbr_action_st pbr_next_hop(const cp_prefix& address);
pbr_action_st pbr_vrf(u16 vrf);  // behind a next hop, the VRF of that
pbr_action_st pbr_set_dscp(u8 dscp);
pbr_action_st pbr_police(hvx_lptr_t policer);

// For both IP versions and MPLS.
void apply_pbr(cp_interface& interface, u16 pbr_id);

// A next hop that stands for these groups of paths, by forward class. A group may be empty.
nrldi_entry_st by_forward_class(control_plane& cp, const std::vector<std::vector<nrldi_entry_st>>& groups);

}  // namespace fwd
