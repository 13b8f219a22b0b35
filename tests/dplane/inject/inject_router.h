// A router to inject into.
#pragma once

#include "base/clock.h"
#include "support/router.h"
#include "wire/inject_headers.h"

namespace fwd {

using enum counter;
using hdr_f = punt_hdr_f;

inline constexpr counter malformed = invalid_feature_header_length_in_buffer_header;

// `bytes` with `stamp` written over them.
inline frame_bytes stamped(frame_bytes bytes, size_t offset, bytes_view stamp) {
    std::ranges::copy(stamp, bytes.begin() + offset);
    return bytes;
}

class Inject : public Router {
protected:
    outcome inject(const punt_hdr_st& header, bytes_view packet, bytes_view feature = {}) {
        cp.inject(header, packet, feature);
        return settle();
    }

    static punt_hdr_st to_port(const cp_interface& out) {
        return inject_header(PKT_DIR_INJECT_NP_PORT).set(hdr_f::output_if_handle, out.handle);
    }
    static punt_hdr_st to_fabric(u8 type) {
        return inject_header(PKT_DIR_INJECT_FABRIC).set(hdr_f::pkt_type, type);
    }

    // The clock stands still.
    static u32 seconds() { return wall_clock_ns() / 1'000'000'000; }
    static u32 nanoseconds() { return wall_clock_ns() % 1'000'000'000; }

    const frame_bytes ipv4 = ip_udp("10.0.0.1", "10.1.0.2"), ipv6 = ip_udp("2001:db8::1", "2001:db8:1::2");
};

}  // namespace fwd
