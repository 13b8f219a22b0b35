// Recycling: a copy is queued, on this worker or another, to run through the egress stage again. In
// front of it stands the recycle header, then what its feature needs to take it up.
#pragma once

#include "npu/transmit.h"

namespace fwd {

enum recycle_feature_id_e : u8 { RF_REPNODE, RF_TBPG, RF_PUNT, RF_TEST };

struct recycle_hdr_st : record<recycle_hdr_st, 1> {
    FIELD(feature_id, 0, 0, 7);
    FIELD(issu_version, 0, 7, 1);
};

// How the data of RF_REPNODE begins.
struct rep_recycle_hdr_st : record<rep_recycle_hdr_st, 8> {
    FIELD(element, 0, 0, 32);     // the replication node
    FIELD(feature_id, 4, 0, 32);  // the kind of replication
};

// The recycle queues that replication uses; 0 is served first.
enum recycle_queue_e : u8 { HVX_QUEUE_RPLC_HIGH = 0, HVX_QUEUE_RPLC_LOW = 3 };

// Says where the next copy runs. `weight` is the work that it stands for. The first copy (`ordinal` 0)
// stays on this worker; with `distribute`, `hash` spreads the others over the workers of its CPU socket.
void plat_set_recycle_hint(env_t env, recycle_queue_e queue, bool distribute, u8 weight, u32 ordinal,
                           u32 hash);

// Sends the payload round behind its recycle header, as the hint says.
inline packet_disposed recycle(env_t env, recycle_feature_id_e feature, bytes_view feature_data,
                               const u8* payload, u32 payload_len) {
    const auto header = recycle_hdr_st{}.set(recycle_hdr_st::feature_id, feature);
    return transmit(env, {header.bytes, feature_data, payload, payload_len}, DISP_RECYCLE);
}

}  // namespace fwd
