/*
 * Puts clock times into packets being sent and into the feature headers of punts. Transmission
 * goes through write_stamp, which checks bounds before it touches a byte and then walks the buffer
 * chain; the receive side fills a span from its caller, left all zero if too short.
 */
#include "dplane/timing.h"

#include "npu/drop.h"
#include "npu/timestamp.h"
#include "wire/inject_headers.h"

namespace fwd {

func_rc_e write_stamp(env_t env, const u8* start, u32 offset, bytes_view stamp) {
    if (i64(offset + stamp.size()) > env->length_from(start))
        return drop_packet(env, counter::invalid_feature_header_length_in_buffer_header);

    // Counts from the data of the first buffer and shrinks by what each buffer skips. With 100
    // bytes there, `ahead` 98 and an 8-byte stamp, 2 bytes go in, `ahead` becomes 0 and the other
    // 6 open the next buffer.
    size_t ahead = start - env->vlib_buffer->current() + offset;
    for (vlib_buffer_t* buffer = env->vlib_buffer; !stamp.empty(); buffer = buffer->next()) {
        const bytes_span place = skip(buffer->bytes(), ahead);
        const size_t count = std::min(place.size(), stamp.size());
        std::copy_n(stamp.begin(), count, place.begin());
        stamp = stamp.subspan(count);
        ahead -= buffer->current_length - place.size();
    }
    return RC_SUCCESS;
}

func_rc_e cmn_timing_tx_timestamp(env_t env, const u8* payload) {
    if (!env->inject_flags.timing_timestamp || env->inject_flags.followup_pkt) return RC_SUCCESS;
    return write_stamp(env, payload, env->timing_ts_data.timing_ts_offset, bytes_of(timer_get_timestamp()));
}

timestamp_st cmn_timing_get_timestamps(u8 sec_l1) {
    timestamp_st now = timer_get_timestamp();
    // With the clock at 1001 and `sec_l1` 3, `low` is 1, so the base steps back from 1000 to 996
    // and the answer is 999; with `sec_l1` 0 it is 1000.
    const u32 low = now.seconds & 3, base = (now.seconds & ~3U) - (low < (sec_l1 & 3U) ? 4 : 0);
    now.seconds = base | (sec_l1 & 3U);
    return now;
}

void cmn_timing_rx_append_timestamp(bytes_span header) {
    std::ranges::fill(header, 0);
    if (header.size() < rx_timestamp_hdr_st::size) return;
    const timestamp_st now = timer_get_timestamp();
    auto& stamp = rx_timestamp_hdr_st::at(header.data());
    stamp.set(rx_timestamp_hdr_st::seconds, now.seconds);
    stamp.set(rx_timestamp_hdr_st::nanoseconds, now.nanoseconds);
}

void ipsla_rx_append_timestamp(bytes_span header) {
    std::ranges::fill(header, 0);
    if (header.size() < ipsla_hdr_st::size) return;
    const timestamp_st now = timer_get_timestamp();
    auto& probe = ipsla_hdr_st::at(header.data());
    probe.set(ipsla_hdr_st::rx::sec, now.seconds);
    probe.set(ipsla_hdr_st::rx::nsec, now.nanoseconds);
}

}  // namespace fwd
