// The egress stage alone, for packets with a fabric header of the test's making.
#pragma once

#include "ingress_stage.h"

namespace fwd {

class EgressStage : public IngressStage {
protected:
    EgressStage() {
        cp.route("10.1.0.0/16", out);
        cp.route("2001:db8:1::/48", out);
    }

    static fabric_hdr_st header_for(const frame_bytes& packet) {
        return fabric_hdr_st{}.set(fab_f::nph_type,
                                   packet[0] >> 4 == 6 ? NPH_IPV6_UNICAST : NPH_IPV4_UNICAST);
    }

    static frame_bytes behind(const fabric_hdr_st& header, const frame_bytes& packet,
                              size_t length = fab_f::uni::layout.length) {
        return frame_bytes(header.bytes, header.bytes + length) + packet;
    }

    outcome from_fabric(const fabric_hdr_st& header, const frame_bytes& packet,
                        size_t length = fab_f::uni::layout.length) {
        return by(behind(header, packet, length), {});
    }
    outcome from_fabric(const frame_bytes& packet) { return from_fabric(header_for(packet), packet); }

    // With a `step`, that stands in for the node, and only what it sends to a line gets any further.
    outcome by(const frame_bytes& bytes, const std::function<void(env_t)>& step) {
        cp.sync();
        packet_in_hand packet(bytes);
        packet.env->metadata().dst_format = DST_FORMAT_FABRIC;
        if (!step) {
            packet.release_to("vek-egress");
            return settle();
        }
        step(packet.env);
        if (packet.env->metadata().disposition == DISP_TO_LINE) packet.release_to("vek-tx");
        return settle();
    }

    static testing::Matcher<const outcome&> Leaves(const cp_interface& interface, const frame_bytes& packet,
                                                   const link_options& link = {}) {
        return Sent(interface, leaving(interface, packet, link));
    }

    const cp_path other = cp.path(port2, neighbour);
};

}  // namespace fwd
