// Calls a punt handler on a packet in hand, in whatever state the test gives it.
#pragma once

#include <functional>

#include "npu/ports.h"
#include "support/packet_in_hand.h"
#include "support/router.h"
#include "tables/memory.h"

namespace fwd {

class PuntHandler : public Router {
protected:
    PuntHandler() {
        for (u32 reason = 0; reason < MAX_PUNT_REASON; ++reason) cp.enable_punt(hvx_punt_reason(reason));
    }

    // The packet is as if port0 had received it. Returns the one punt that `step` must make.
    cp_punt punt_by(const frame_bytes& bytes, const std::function<void(env_t)>& step) {
        cp.sync();
        const packet_in_hand packet(bytes);
        const env_t env = packet.env;
        env->baf = port_maps.precreate_uidb_config[port0.uidb_index].baf_hdr;
        env->baf.set(baf_f::l3_offset, sizeof(ether_hdr));
        read_entry<ING_UIDB_STR>(port0.uidb_index, env->ing_uidb);
        step(env);

        const vlib_buffer_t& buffer =
            env->flags.keep_gpm && env->new_buffer_count ? packet.copy(0) : packet.buffer();
        EXPECT_EQ(vek_buffer(buffer).disposition, DISP_PUNT);
        kept = content_of(packet.buffer());
        const frame_bytes punt = content_of(buffer);
        const auto header = punt_hdr_st::from_bytes(punt);
        const bytes_view rest = skip(bytes_view(punt), sizeof header),
                         payload = skip(rest, header[punt_hdr_f::feature_hdr_len]);
        EXPECT_EQ(header[punt_hdr_f::pkt_len], payload.size());
        return {{}, header, {rest.begin(), rest.end() - payload.size()}, {payload.begin(), payload.end()}};
    }

    template <class Header>
    static Header& at(env_t env, size_t offset) {
        return header_at<Header>(env->pkt_start + offset);
    }

    frame_bytes kept;  // what the last handler left of the packet itself
};

// The interface and the VRF that a punt reports.
inline std::pair<u32, u32> source_of(const cp_punt& punt) {
    return {punt.header[punt_hdr_f::input_if_handle], punt.header[punt_hdr_f::table_id_or_xconnect_id]};
}

}  // namespace fwd
