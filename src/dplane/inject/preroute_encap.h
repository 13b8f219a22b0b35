// The Layer 2 header of a pre-routed packet, from its feature header and the interface that it leaves by.
#pragma once

#include "dplane/inject/inject.h"
#include "wire/inject_headers.h"

namespace fwd {

struct preroute_request {
    const punt_hdr_st& inject;
    const preroute_hdr_st& header;
    bool pppoe = false;  // an IPv6 packet for the subscriber of this session
    u16 pppoe_id = 0;
};

// Builds it in `packet_rewrite`, for `egr_uidb` and either `egr_port` or a BVI's `egr_uidb_ext`, and counts
// an IP packet on the interface. The packet holds at least its IP header.
bytes_view preroute_build_encap(env_t env, const preroute_request& request, const u8* packet, u32 length,
                                bool bvi);

}  // namespace fwd
