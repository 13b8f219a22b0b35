// A copy enters a pseudowire at egress. No ingress stage has chosen a path for it, so it gains its labels as
// they will stand on the wire, and goes straight to the line. Tail processing is the caller's.
#pragma once

#include "dplane/egress_pass.h"

namespace fwd {

// With `flow_or_shg_label`, that label goes below the VC label.
struct pw_replica {
    u8* frame;
    u32 length;
    mpls_label_st vc_label;
    bool cw;
    const fabric_hdr_st& fab;  // names the members, unless `use_ps_raw_hash`; or `no_fabric_header`
};

// Of a bridged frame.
void mpls_egr_pw_replica(env_t env, const pw_replica& copy, u32 l2vpn_ldi_ptr);

// Out of a head-end, whose chain starts at the leaf of its local label. That of a routed packet is sent as
// `egr_pass::pwhe_encap`.
void mpls_egr_pwhe_replica(env_t env, const pw_replica& copy, u32 pwhe_ll, egr_pass pass = egr_pass::l2flood);

}  // namespace fwd
