// Inject messages that a test puts together itself.
#pragma once

#include "controlplane/control_plane.h"
#include "support/frames.h"

namespace fwd {

// An inject that comes straight back, as a punt for that reason.
inline frame_bytes loopback_inject(hvx_punt_reason reason, const frame_bytes& packet) {
    const auto header = inject_header(PKT_DIR_INJECT_DIAG_LOOPBACK)
                            .set(punt_hdr_f::punt_reason, reason)
                            .set(punt_hdr_f::pkt_len, packet.size());
    return frame_bytes{} + bytes_of(header) + packet;
}

// The datagram around it. `spoil` may change its head.
inline frame_bytes inject_datagram(const frame_bytes& inject, const std::string& node = "127.0.0.1",
                                   const std::function<void(dpa_inject_t&)>& spoil = {}) {
    dpa_inject_t head{{.msg_type = DPA_INJECT, .msg_data_len = u32(sizeof head.head + inject.size())},
                      {parse_ipv4(node), 0, u32(inject.size())}};
    if (spoil) spoil(head);
    return frame_bytes{} + bytes_of(head) + inject;
}

}  // namespace fwd
