// Packets from the control plane. Each begins with the punt/inject header, whose direction says what is to
// become of it. The lengths that it declares are checked here, once; the handlers see an injected_packet.
#pragma once

#include "npu/drop.h"
#include "npu/family.h"
#include "wire/punt_header.h"

namespace fwd {

// Takes an injected packet to its end. At egress the fabric's own eight bytes precede the header.
void process_inject(env_t env, stage at);

// The packet ends where its header says. All but the bytes behind the first buffer may be touched.
struct injected_packet {
    punt_hdr_st& header;
    bytes_span feature;  // the feature header
    u8* start;           // of the packet itself, behind that
    u32 length;

    // For the kinds of inject that have one.
    u8* network_start() const { return start + header[punt_hdr_f::network_start_offset]; }

    // Null unless the feature header is just the size of that one.
    template <class Header>
    Header* feature_header() const {
        return feature.size() == sizeof(Header) ? header_in<Header>(feature) : nullptr;
    }
};

// For an inject whose lengths contradict it or each other.
inline packet_disposed drop_malformed_inject(env_t env) {
    return drop_packet(env, counter::invalid_feature_header_length_in_buffer_header);
}

}  // namespace fwd
