// Policy-based routing: a packet's class under its interface's policy may send it another way than its
// destination would, give it a forward class (pbts.h), or police, mark or deny it. The stages are those of
// classify/step.h; they see an IP packet at `network_start`.
#pragma once

#include "dplane/acl/acl.h"

namespace fwd {

template <class Family>
void ip_ing_pbr_part_1(env_t env);
void mpls_ing_pbr_part_1(env_t env, mpls_hdr_st top);

void ing_pbr_part_2(env_t env, bufhdr_l3_type_e l3_type);

// Before the route is followed: it may replace `dst_leaf`.
void ing_pbr_part_3(env_t env, bufhdr_l3_type_e l3_type);

// After that: it may hold an IPv4 packet back for a service chain.
void ing_pbr_part_4(env_t env, bufhdr_l3_type_e l3_type);
feature_rc_e ing_pbr_part_5(env_t env, bufhdr_l3_type_e l3_type);

// ACL-based forwarding: the same change of way, asked for by the line of an access list.
template <class Family>
void ip_acl_part_3_slow(env_t env, const acl_str& line);

// Whether the line asks for that.
FWD_INLINE bool acl_line_redirects(const acl_str& line) { return line[acl_str::nexthop_enable]; }

template <class Family>
FWD_INLINE void ip_ing_abf(env_t env) {
    if (const acl_str& line = acl_result(env); acl_line_redirects(line)) [[unlikely]]
        ip_acl_part_3_slow<Family>(env, line);
}

}  // namespace fwd
