#include "dplane/inject/stamps.h"

#include "dplane/timing.h"
#include "npu/timestamp.h"
#include "wire/inject_headers.h"

namespace fwd {

namespace {

func_rc_e write_time(env_t env, const u8* start, u32 offset, timestamp_st time) {
    const be32 words[] = {be32(time.seconds), be32(time.nanoseconds)};
    return write_stamp(env, start, offset, bytes_of(words));
}

u32 milliseconds_of_day() {
    constexpr u32 seconds_a_day = 86'400;
    const timestamp_st now = timer_get_timestamp();
    return now.seconds % seconds_a_day * 1000 + now.nanoseconds / 1'000'000;
}

}  // namespace

func_rc_e process_cmn_timing_inject(env_t env, const injected_packet& packet, u32 skipped) {
    using f = inject_ts_st;
    const auto* const request = packet.feature_header<inject_ts_st>();
    if (!request) return drop_malformed_inject(env);

    if ((*request)[f::stamp]) {
        env->inject_flags.timing_timestamp = true;
        env->timing_ts_data.timing_ts_offset = std::min<u32>((*request)[f::ts_offset] + skipped, UINT16_MAX);
    } else if ((*request)[f::followup]) {
        env->inject_flags.timing_timestamp = env->inject_flags.followup_pkt = true;
        env->timing_ts_data.timing_pkt_ctx = (*request)[f::pkt_ctx];
    }
    return RC_SUCCESS;
}

func_rc_e process_ipsla_inject(env_t env, const injected_packet& packet) {
    using f = ipsla_hdr_st;
    if (!packet.feature_header<ipsla_hdr_st>()) return drop_malformed_inject(env);
    const ipsla_hdr_st& probe = *packet.feature_header<ipsla_hdr_st>();
    const auto counted = [&](func_rc_e stamped, counter which) {
        if (stamped == RC_SUCCESS) count(env, which);
        return stamped;
    };

    if (probe[f::probe_type] == f::twamp)
        return counted(write_time(env, packet.start, probe[f::timestamp_offset], get_ntp_timestamp()),
                       counter::twamp_packet_injected);
    if (probe[f::probe_type] != f::udp_echo && probe[f::probe_type] != f::udp_jitter) return RC_SUCCESS;

    const u32 now = milliseconds_of_day();
    if (probe[f::is_sender])
        return counted(write_stamp(env, packet.start, probe[f::timestamp_offset], bytes_of(be32(now))),
                       counter::ipsla_packet_injected_on_sender_side);
    const be16 held(now - probe[f::timestamp_t2]);
    return counted(write_stamp(env, packet.start, probe[f::delta_offset], bytes_of(held)),
                   counter::ipsla_packet_injected_on_responder_side);
}

func_rc_e stamp_cfm_frame(env_t env, const injected_packet& packet, u32 l2_length) {
    const auto* const request = packet.feature_header<inject_ts_st>();
    if (!packet.header[punt_hdr_f::ts] || !request) return RC_SUCCESS;
    return write_time(env, packet.start, l2_length + (*request)[inject_ts_st::ts_offset],
                      timer_get_timestamp());
}

}  // namespace fwd
