// The checks of an IP header that the input node has not vouched for. It lies `l2_hdr_len` bytes into the
// packet. A header that fails is dropped, and the answer is RC_PKT_DISPOSED.
#pragma once

#include "dplane/ingress_drop.h"

namespace fwd {

func_rc_e ip_sanity(env_t env, const ipv4_hdr_st& ip, ing_protocol protocol = ing_protocol::ipv4);
func_rc_e ip_sanity(env_t env, const ipv6_hdr_st& ip);

// One of those checks alone.
bool has_sane_addresses(const ipv6_hdr_st& ip);

}  // namespace fwd
