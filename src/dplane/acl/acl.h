// Access lists: the first line that matches a packet counts it, and may deny it or have it logged. A packet
// that no line matches is permitted. The stages are those of classify/step.h.
#pragma once

#include <optional>

#include "dplane/classify/step.h"
#include "npu/family.h"
#include "tables/acl/physical.h"
#include "tables/intf_hash/physical.h"

namespace fwd {

// ---- For every kind of list

FWD_INLINE const acl_str& acl_result(env_t env) { return tcam_result<ACL_STR>(env->classify.acl.match); }

FWD_INLINE void acl_part_2(env_t env, bool is_ipv4) {
    if (env->classify.acl.match) return;
    env->flags.acl_lookup_miss = true;
    count(env, is_ipv4 ? counter::ipv4_acl_tcam_lookup_miss : counter::ipv6_acl_tcam_lookup_miss);
}

// Of the search `step`, whose line is `line`, on the interface `uidb_index`.
FWD_INLINE void acl_part_3(classification_st& step, const acl_str& line, u16 uidb_index) {
    using key_f = acl_intf_hash_key_st;
    if (!line[acl_str::get_acl_intf]) return;
    start_class_search<ACL_INTF_STR>(step, key_f{}
                                               .copy(line, key_f::acl_id)
                                               .set(key_f::uidb_index, uidb_index)
                                               .set(key_f::ace_id, line[acl_str::stats_ace_id]));
}

FWD_INLINE void acl_part_3(env_t env, u16 uidb_index) {
    acl_part_3(env->classify.acl, acl_result(env), uidb_index);
}

// The pair on which the matching line of the search `step` counts a packet on this interface, after
// acl_part_3; none if it has no counter for the interface, and then does nothing at all, whatever its flags.
FWD_INLINE std::optional<u32> acl_line_pair(const classification_st& step, const acl_str& line) {
    if (line[acl_str::get_acl_intf]) {
        const acl_intf_str* const entry = finish_class_search<ACL_INTF_STR>(step);
        if (!entry) return std::nullopt;
        return (*entry)[acl_intf_str::stats_id];
    }
    if (!line[acl_str::match]) return std::nullopt;
    return line[acl_str::stats_ace_id];
}

FWD_INLINE std::optional<u32> acl_line_pair(env_t env, const acl_str& line) {
    return acl_line_pair(env->classify.acl, line);
}

// Whether the line does more than count the packet: shows it to somebody, or denies it.
FWD_INLINE bool acl_line_acts(const acl_str& line) {
    return any_set(line, acl_str::span_capture, acl_str::log_punt, acl_str::deny);
}

// What a list is applied to.
struct acl_subject {
    stage direction;
    bool is_l3;               // else the interface bridges or cross-connects
    bufhdr_l3_type_e family;  // other, for a list of Ethernet fields
    u32 length;

    bool is_ipv4() const { return family == bufhdr_l3_type_ipv4_e; }
    bool is_ES() const { return family == bufhdr_l3_type_other_e; }
};

feature_rc_e acl_parts_4_5(env_t env, acl_subject subject);

// ---- On a Layer 3 interface, for the sound packet at `network_start`

template <class Family>
void ip_ing_acl_part_1(env_t env);
// The same for the interface's `list`, but for the header saved for a line that shows the packet to
// somebody, which only the way that acts on such a line needs, is ip_ing_acl_search (ip_search.h).
template <class Family>
void ip_egr_acl_part_1(env_t env);

// A meta list would rank the hits of two lists. No TCAM holds those, so both miss.
template <class Family>
void ip_ing_meta_acl(env_t env) {
    count(env, Family::meta_acl_tcam_lookup_miss);
}

// The tail steps of a line that permits and logs.
template <class Family>
void acl_log_ing(env_t env);
template <class Family>
void acl_log_egr(env_t env);

// ---- On a Layer 2 interface. The frame starts at `pkt_start` at ingress and at `l2_start` at egress; what
// it carries, of type `l3_type`, at `network_start`. It has either a list of Ethernet fields or IP lists.

bool l2_ing_acl_enabled(env_t env, bufhdr_l3_type_e l3_type);
void l2_ing_acl_part_1(env_t env, bufhdr_l3_type_e l3_type);
feature_rc_e l2_ing_acl_part_2(env_t env, bufhdr_l3_type_e l3_type);  // and the stages after it

// At egress the frame's own type field tells what it carries. `uidb_index` is that of `egr_uidb`.
bool l2_egr_acl_enabled(env_t env);
void l2_egr_acl_part_1(env_t env);
feature_rc_e l2_egr_acl_part_2(env_t env, u16 uidb_index);

}  // namespace fwd
