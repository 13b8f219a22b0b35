#include "dplane/oam/followup.h"

#include "dplane/punt/header.h"
#include "npu/timestamp.h"
#include "npu/transmit.h"
#include "tables/memory.h"

namespace fwd {

namespace {

constexpr u32 flowlock_followup = 224;

packet_disposed end_packet(env_t env) {
    env->flags.keep_gpm = false;
    return drop_packet_no_counter(env);
}

}  // namespace

void punt_followup_ipv4_ing(env_t env, punt_fields_st& fields, punt_ts_st& punt_ts,
                            const follow_up_pkt_type& follow_up_pkt) {
    punt_reason_entry_st entry;
    if (!read_entry<PUNT_REASON_STR>(fields.punt_reason, entry)) {
        env->flags.keep_gpm = false;
        return void(drop_packet(env, counter::drop_due_to_invalid_table_content));
    }
    fields.set_feature_header(bytes_of(punt_ts));
    if (!punt_policer_conforms(env, entry)) {
        count_punt(env, fields, entry, punt_event::policed);
        return void(end_packet(env));
    }
    const punt_hdr_st header = plat_build_punt_header(env, fields, entry);

    // The egress second is the latest one, not after now, whose two low bits the entry has.
    const timestamp_st now = timer_get_timestamp();
    const u32 low = now.seconds & 3, base = now.seconds & ~3U;
    punt_ts.rtc_nano = now.nanoseconds;

    env->flags.keep_gpm = true;
    env->next_flowlock_id = flowlock_followup;
    const vek_disp_e disposition = punt_disposition(entry);
    u32 punted = 0;
    for (size_t i = 0; i < follow_up_pkt_type::entries; ++i) {
        if (!(follow_up_pkt.f_str[i] & follow_up_pkt_type::valid_bit)) continue;
        const auto [egress, signature] = follow_up_pkt.f_str1[i];
        const u32 seconds_low = egress >> follow_up_pkt_type::seconds_low_shift;
        punt_ts.pkt_ctx = signature;
        punt_ts.mac_nano = egress & follow_up_pkt_type::nanoseconds_mask;
        punt_ts.rtc_sec = (low >= seconds_low ? base : base - 4) | seconds_low;
        npu_xmit_pkt_keep_gpm(
            env, {header.bytes, bytes_of(punt_ts), fields.packet_payload, fields.packet_payload_length},
            disposition);
        ++punted;
    }
    for (u32 i = 0; i < punted; ++i) count_punt(env, fields, entry, punt_event::punted);
    end_packet(env);
}

}  // namespace fwd
