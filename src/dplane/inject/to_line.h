// Sending out of an interface that is named by its handle, with no forwarding lookup and none of the
// interface's filters or policies.
#pragma once

#include "dplane/inject/preroute_encap.h"

namespace fwd {

struct line_request {
    u32 ifhandle;
    u8* packet;  // a whole frame, unless it is pre-routed
    u32 length;
    const injected_packet* inject = nullptr;  // null for a frame of the data plane's own
    const preroute_request* preroute = nullptr;
};

// Tail processing is the caller's.
void process_inject_to_ifhandle(env_t env, const line_request& request);

// A frame that the control plane wants sent as it stands.
void process_inject_np_port(env_t env, const injected_packet& packet);

// A frame that a port in link-OAM loopback has received, and that has crossed the fabric to go back out.
void handle_efm_egr_base(env_t env);

}  // namespace fwd
