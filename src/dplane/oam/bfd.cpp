#include "dplane/oam/bfd.h"

#include "dplane/entries.h"
#include "dplane/inject/to_line.h"
#include "dplane/lpts/bfd_check.h"
#include "dplane/oam/common.h"
#include "dplane/punt/mpls.h"
#include "dplane/punt/punt.h"
#include "lookup/hash/search.h"
#include "npu/locks.h"
#include "tables/bfd/physical.h"
#include "tables/global/physical.h"
#include "wire/oam.h"

namespace fwd {

namespace {

using session_f = hwbfd_async_st;
using echo_f = hwbfd_echo_st;
using host_f = hwbfd_host_st;
using rx_f = hwbfd_ucode_rx_st;
using tx_f = hwbfd_ucode_tx_st;
using tmpl_f = hwbfd_packet_st;
using async_f = bfd_async_pkt_st;
using echo_pkt_f = bfd_echo_pkt_st;
using bfd_cfg_f = global_cfg_entry_st::bfd;

// Where the two halves of a session that the data plane writes are locked.
constexpr u32 tx_part = 32, rx_part = 64;
constexpr u8 sent_cnt_max = 3;
constexpr size_t template_bytes = tmpl_f::pkt.width / 8;

template <str_numbers_en Table>
u32 lock_id(u32 session, u32 part) {
    return convert_index_to_ptr(Table, session) + part;
}

global_cfg_entry_st bfd_config() {
    global_cfg_entry_st config;
    read_entry<GLOBAL_CFG_STR>(GLOBAL_BFD_INDEX, config);
    return config;
}

u64 with_sample(u64 history, u8 sample) { return history << 2 | (sample & 3); }

// ---- Receive

enum class bfd_path : u8 { async_ip, echo_ip, async_tp };

// The BFD payload, as far as the packet's own lengths allow, and the IP header's payload length; empty if
// the lengths contradict the packet.
struct bfd_view {
    bytes_span payload;
    u32 ip_payload_length;
    u16 udp_length;
};

std::optional<bfd_view> view_ip(env_t env, u8* l3, u8* bfd) {
    const bytes_view ip = env->bytes_from(l3);
    const ptrdiff_t udp_at = bfd - l3 - ptrdiff_t(sizeof(udp_hdr_st));
    if (ip.empty() || udp_at < 0) return std::nullopt;
    u32 ip_length, ip_header;
    if (ip_version_of(ip) == 4 && ip.size() >= sizeof(ipv4_hdr_st)) {
        ip_length = header_at<ipv4_hdr_st>(l3).packet_length();
        ip_header = sizeof(ipv4_hdr_st);
    } else if (ip_version_of(ip) == 6 && ip.size() >= sizeof(ipv6_hdr_st)) {
        ip_length = header_at<ipv6_hdr_st>(l3).packet_length();
        ip_header = sizeof(ipv6_hdr_st);
    } else {
        return std::nullopt;
    }
    if (ip_length > ip.size() || u32(udp_at) + sizeof(udp_hdr_st) > ip_length) return std::nullopt;
    const u16 udp_length = header_at<udp_hdr_st>(l3 + udp_at).length.value();
    if (udp_length < sizeof(udp_hdr_st) || udp_at + udp_length > ip_length) return std::nullopt;
    return bfd_view{{bfd, udp_length - sizeof(udp_hdr_st)}, ip_length - ip_header, udp_length};
}

bool is_valid_async(bytes_view bfd) {
    const auto& packet = async_f::at(bfd.data());
    return packet[async_f::my_discr] != 0 &&
           !any_set(packet, async_f::multipoint, async_f::demand, async_f::auth_present) &&
           packet[async_f::desired_min_tx_interval] != 0 && packet[async_f::detect_mult] != 0 &&
           packet[async_f::version] == 1;
}

bool is_valid_bfd_packet(u8* l3, const bfd_view& view, bool async, bool ip) {
    if (!ip)
        return async ? is_valid_async(view.payload)
                     : echo_pkt_f::at(view.payload.data())[echo_pkt_f::local_discr] != 0;
    if (ip_version_of({l3, 1}) == 4) {
        auto& udp = header_at<udp_hdr_st>(view.payload.data() - sizeof(udp_hdr_st));
        if (udp.checksum != be16(0)) {
            const be16 given = udp.checksum;
            set_udp_checksum(header_at<ipv4_hdr_st>(l3), udp, view.udp_length);
            const bool sound = udp.checksum == given;
            udp.checksum = given;
            if (!sound) return false;
        }
    }
    if (!async)
        return view.ip_payload_length >= 20 && (view.udp_length == 20 || view.udp_length == 24) &&
               echo_pkt_f::at(view.payload.data())[echo_pkt_f::local_discr] != 0;
    return view.ip_payload_length >= 32 && view.udp_length == 32 && is_valid_async(view.payload);
}

// True if the control plane must see the packet.
bool process_rx_async_packet(u32 session, hwbfd_async_st& stored, bytes_view bfd) {
    std::array<u8, session_f::ucode_rcv.width / 8> block{};
    std::copy_n(bfd.begin(), sizeof(async_f), block.begin());
    const auto held = npu_acquire_mutex(default_lock, lock_id<HWBFD_ASYNC_SESSION_STR>(session, rx_part));
    rx_f rx = stored[session_f::ucode_rx];
    rx.set(rx_f::rx_stats, rx[rx_f::rx_stats] + 1)
        .set(rx_f::rx_pkt_seen, !rx[rx_f::last_pkt_seen])
        .set(rx_f::timed_out, 0);
    stored.set(session_f::ucode_rx, rx);
    if (block != stored[session_f::ucode_rcv]) {
        stored.set(session_f::ucode_rcv, block);
        return true;
    }
    return async_f::at(bfd.data())[async_f::final] || stored[session_f::host][host_f::rx_next_punt];
}

bool process_rx_echo_packet(env_t env, u32 session, hwbfd_echo_st& stored, bytes_view bfd) {
    const host_f host = stored[echo_f::host];
    const u32 sent = bfd.size() >= sizeof(echo_pkt_f) ? echo_pkt_f::at(bfd.data())[echo_pkt_f::timestamp] : 0;
    bool report = false;
    {
        const auto held = npu_acquire_mutex(default_lock, lock_id<HWBFD_ECHO_SESSION_STR>(session, rx_part));
        rx_f rx = stored[echo_f::ucode_rx];
        rx.set(rx_f::rx_pkt_seen, !rx[rx_f::last_pkt_seen]);
        if (any_set(rx, rx_f::latency_exceeded, rx_f::timed_out)) {
            stored.set(echo_f::ucode_rx, rx);
            count_event(env, host[host_f::rx_stats_base] + 1);
            return false;
        }
        if (check_echo_latency_exceeded(sent, host[host_f::latency_threshold])) {
            rx.set(rx_f::exceed_cnt, u8(rx[rx_f::exceed_cnt] + 1));
            report = rx[rx_f::exceed_cnt] >= host[host_f::exceed_limit];
            if (report) rx.set(rx_f::latency_exceeded, 1);
        } else {
            rx.set(rx_f::exceed_cnt, 0);
        }
        stored.set(echo_f::ucode_rx, rx);
    }
    count_event(env, host[host_f::rx_stats_base]);
    return report;
}

hwbfd_punt punt_tp(env_t env, u8* labels, u8 subreason) {
    punt_process_mpls_ing(env, header_at<mpls_hdr_st>(labels), mpls_punt::ach_bfd, subreason);
    return {};
}

hwbfd_punt dropped(env_t env, counter why) {
    drop_packet(env, why);
    return {};
}

hwbfd_punt absorbed(env_t env) {
    drop_packet_no_counter(env);
    return {};
}

// The session's record, if it is the packet's and active; else null, and the packet has been dropped.
template <str_numbers_en Table>
entry_of<Table>* active_session(env_t env, u32 session, u32 discriminator) {
    auto* const stored = table_entry<Table>(session);
    const host_f host = stored ? (*stored)[entry_of<Table>::host] : host_f{};
    if (!stored)
        dropped(env, counter::drop_due_to_invalid_table_content);
    else if (host[host_f::discriminator] != discriminator)
        dropped(env, counter::hwbfd_session_does_not_match_pkt_discriminator);
    else if (!host[host_f::enable])
        dropped(env, counter::hwbfd_session_disabled);
    else
        return stored;
    return nullptr;
}

hwbfd_punt receive_echo(env_t env, u32 session, bytes_view bfd, u32 discriminator) {
    auto* const stored = active_session<HWBFD_ECHO_SESSION_STR>(env, session, discriminator);
    if (!stored) return {};
    const host_f host = (*stored)[echo_f::host];
    if (!process_rx_echo_packet(env, session, *stored, bfd)) return absorbed(env);
    const auto type = host[host_f::session_type];
    if (type == HWBFD_SESSION_IPV4 || type == HWBFD_SESSION_IPV6)
        return dropped(env, counter::packet_format_could_not_be_determined);
    return absorbed(env);
}

hwbfd_punt receive_async(env_t env, u32 session, bytes_view bfd, u32 discriminator, u8* l3) {
    auto* const stored = active_session<HWBFD_ASYNC_SESSION_STR>(env, session, discriminator);
    if (!stored) return {};
    const host_f host = (*stored)[session_f::host];
    if (!process_rx_async_packet(session, *stored, bfd)) return absorbed(env);
    switch (host[host_f::session_type]) {
    case HWBFD_SESSION_IPV4:
    case HWBFD_SESSION_IPV6: return {true, u8(host[host_f::rx_next_punt] ? 5 : 1)};
    case HWBFD_SESSION_MPLS_TP: return punt_tp(env, l3, 1);
    default: return absorbed(env);
    }
}

// ---- Transmit

// The template's frame, and where its headers lie in it; null, with the packet dropped, if they do not.
struct built_frame {
    u32 length;
    u8* l3;
    udp_hdr_st* udp;
    u8* bfd;
};

std::optional<built_frame> bfd_copy_template_to_gpm(env_t env, const hwbfd_packet_st& tmpl,
                                                    hwbfd_session_type_e type, bool async) {
    const u32 length = tmpl[tmpl_f::length], total = length + (async ? 0 : sizeof(echo_pkt_f));
    const u32 l3 = tmpl[tmpl_f::layer3_start], bfd = tmpl[tmpl_f::bfd_start];
    if (length > template_bytes || type < HWBFD_SESSION_IPV4 || type > HWBFD_SESSION_MPLS_TP)
        return std::nullopt;
    const u32 ip_header = type == HWBFD_SESSION_IPV4   ? sizeof(ipv4_hdr_st)
                          : type == HWBFD_SESSION_IPV6 ? sizeof(ipv6_hdr_st)
                                                       : 0;
    u8* const rewrite = env->packet_rewrite.data();
    // Whole blocks of 16, as the template lies.
    std::memcpy(rewrite, tmpl[tmpl_f::pkt].data(), (length + 15) / 16 * 16);
    built_frame frame{total, rewrite + l3, nullptr, rewrite + bfd};
    if (bfd > length || (!async && bfd + sizeof(echo_pkt_f) > total)) return std::nullopt;
    if (type == HWBFD_SESSION_MPLS_TP) return l3 <= bfd ? std::optional(frame) : std::nullopt;
    const u32 udp = l3 + ip_header;
    if (udp + sizeof(udp_hdr_st) > bfd) return std::nullopt;
    frame.udp = &header_at<udp_hdr_st>(rewrite + udp);
    const u32 udp_length = frame.udp->length.value();
    if (udp_length < sizeof(udp_hdr_st) || udp + udp_length > total) return std::nullopt;
    return frame;
}

void bfd_modify_payload(const built_frame& frame, hwbfd_session_type_e type, const host_f& host, u32 seq_num,
                        bool async) {
    if (!async) {
        store_be<u32>(frame.bfd, 1);
        store_be<u32>(frame.bfd + 4, host[host_f::discriminator]);
        store_be<u32>(frame.bfd + 8, seq_num);
        store_be<u32>(frame.bfd + 12, offload_time());
    }
    if (!frame.udp) return;
    if (type == HWBFD_SESSION_IPV4)
        set_udp_checksum(header_at<ipv4_hdr_st>(frame.l3), *frame.udp, frame.udp->length.value());
    else
        set_udp_checksum(header_at<ipv6_hdr_st>(frame.l3), *frame.udp, frame.udp->length.value());
}

// The frame goes in front of the packet, so that a kept packet's messages stay as they are.
void send_frame(env_t env, const host_f& host, const hwbfd_packet_st& tmpl, const built_frame& frame) {
    if (host[host_f::path_type]) return void(drop_packet(env, counter::hwbfd_multipath_not_supported));
    u8* const place = prepend(env, env->pkt_start, frame.length);
    if (!place) return;
    std::memcpy(place, env->packet_rewrite.data(), frame.length);
    env->flags.critical_priority = true;
    process_inject_to_ifhandle(env, {tmpl[tmpl_f::output_ifh], place, frame.length});
}

template <str_numbers_en Sessions, str_numbers_en Templates, class Session>
void transmit(env_t env, u32 session, bool async, bool send_packet_now) {
    Session* const stored = table_entry<Sessions>(session);
    if (!stored) return void(drop_packet(env, counter::drop_due_to_invalid_table_content));
    const host_f host = (*stored)[Session::host];
    if (!host[host_f::enable]) return void(drop_packet(env, counter::hwbfd_session_disabled));

    std::optional<built_frame> frame;
    hwbfd_packet_st tmpl{};
    {
        const auto held = npu_acquire_mutex(default_lock, lock_id<Sessions>(session, tx_part));
        tx_f tx = (*stored)[Session::ucode_tx];
        if (!async) count_event(env, host[host_f::tx_stats_base] + 1);
        const auto* const found = table_entry<Templates>(host[host_f::tx_template_ptr]);
        if (found) tmpl = *found;
        frame = found ? bfd_copy_template_to_gpm(env, tmpl, host[host_f::session_type], async) : std::nullopt;
        if (!frame) return void(drop_packet(env, counter::drop_due_to_invalid_table_content));
        bfd_modify_payload(*frame, host[host_f::session_type], host, tx[tx_f::seq_num], async);

        tx.set(tx_f::sent_cnt, std::min<u8>(tx[tx_f::sent_cnt] + 1, sent_cnt_max));
        if (!send_packet_now) {
            tx.set(tx_f::last_timestamp, offload_time())
                .set(tx_f::tx_pkt_history, with_sample(tx[tx_f::tx_pkt_history], tx[tx_f::sent_cnt]))
                .set(tx_f::sent_cnt, 0);
        }
        if (async)
            tx.set(tx_f::tx_stats, tx[tx_f::tx_stats] + 1);
        else
            tx.set(tx_f::seq_num, (tx[tx_f::seq_num] + 1) & 0xffffff);
        stored->set(Session::ucode_tx, tx);
    }
    if (!async) count_event(env, host[host_f::tx_stats_base]);
    send_frame(env, host, tmpl, *frame);
}

// The detection punt: 16 bytes of event at the packet's start.
void punt_time_out(env_t env, const host_f& host, const rx_f& rx) {
    u8 event[16];
    store_le<u32>(event, host[host_f::discriminator]);
    const u64 history = rx[rx_f::rx_pkt_history];
    store_le<u32>(event + 4, history >> 32);
    store_le<u32>(event + 8, u32(history));
    store_le<u32>(event + 12, rx[rx_f::last_timestamp]);
    u8* place = env->pkt_start;
    if (env->bytes_from(place).size() < sizeof event && !(place = prepend(env, place, sizeof event))) return;
    std::memcpy(place, event, sizeof event);

    punt_fields_st fields{};
    switch (host[host_f::session_type]) {
    case HWBFD_SESSION_IPV4: fields.punt_reason = PUNT_IPV4_BFD; break;
    case HWBFD_SESSION_IPV6: fields.punt_reason = PUNT_IPV6_BFD; break;
    case HWBFD_SESSION_MPLS_TP: fields.punt_reason = PUNT_MPLS_TP_BFD; break;
    default: fields.punt_reason = PUNT_INVALID;
    }
    fields.punt_subreason = 2;
    fields.packet_type = HVX_PKT_HWBFD_TIMEOUT;
    fields.packet_payload = place;
    fields.packet_payload_length = sizeof event;
    fields.raw_hash = byteswap(u32(host[host_f::discriminator]));
    fields.np_port = env->baf[baf_f::baf_port];
    fields.input_ifh = env->inject_flags.injected_pkt ? 0 : env->input_ifh;
    punt_packet(env, fields);
}

// The part of detection that both kinds share. True if this interval has no packet.
bool interval_without_packet(rx_f& rx) {
    rx.set(rx_f::last_timestamp, offload_time())
        .set(rx_f::rx_pkt_history, with_sample(rx[rx_f::rx_pkt_history], rx[rx_f::rx_pkt_seen]));
    if (rx[rx_f::rx_pkt_seen] != rx[rx_f::last_pkt_seen]) {
        rx.set(rx_f::no_pkt_seen, 0).set(rx_f::last_pkt_seen, rx[rx_f::rx_pkt_seen]).set(rx_f::timed_out, 0);
        return false;
    }
    rx.set(rx_f::no_pkt_seen, u8(rx[rx_f::no_pkt_seen] + 1));
    return true;
}

}  // namespace

bool hwbfd_enabled() { return bfd_config()[bfd_cfg_f::hwbfd_enabled]; }

std::optional<u32> find_hwbfd_session(bool is_echo, u32 discriminator) {
    using key = hwbfd_session_key_st;
    const auto* const found = hash_find<HWBFD_HASH_RSLT_STR>(
        key{}.set(key::is_echo, is_echo).set(key::discriminator, discriminator));
    return found ? std::optional((*found)[hwbfd_hash_result_st::session_pointer]) : std::nullopt;
}

hwbfd_punt bfd_handle_rx_packet(env_t env, u8* layer3_start, u8* bfd_start, u16 udp_port) {
    bfd_path path;
    switch (udp_port) {
    case BFD_PORT_SINGLE_HOP:
    case BFD_PORT_MULTIHOP:
    case BFD_PORT_MICRO:
    case BFD_PORT_SEAMLESS: path = bfd_path::async_ip; break;
    case BFD_PORT_ECHO: path = bfd_path::echo_ip; break;
    case BFD_PORT_MPLS_TP: path = bfd_path::async_tp; break;
    default: return dropped(env, counter::packet_format_could_not_be_determined);
    }
    const global_cfg_entry_st config = bfd_config();
    const bool tp = path == bfd_path::async_tp, echo = path == bfd_path::echo_ip;
    if (tp && !config[bfd_cfg_f::hwbfd_enabled]) return punt_tp(env, layer3_start, 0);

    // Nothing is read beyond what the packet's lengths cover.
    const auto view = tp ? std::optional(bfd_view{env->bytes_from(bfd_start), 0, 0})
                         : view_ip(env, layer3_start, bfd_start);
    if (!view || view->payload.size() < (echo ? echo_pkt_f::short_form : sizeof(async_f)))
        return dropped(env, counter::bfd_packet_invalid);
    const bytes_view bfd = view->payload;
    const u32 discriminator = echo ? echo_pkt_f::at(bfd.data())[echo_pkt_f::local_discr]
                                   : async_f::at(bfd.data())[async_f::your_discr];
    if (discriminator == 0) return tp ? punt_tp(env, layer3_start, 0) : hwbfd_punt{true, 1};

    const auto session = find_hwbfd_session(echo, discriminator);
    if (!is_valid_bfd_packet(layer3_start, *view, !echo, !tp))
        return dropped(env, counter::bfd_packet_invalid);
    if (!session) {
        if (!config[bfd_cfg_f::concurent_sw_hw])
            return dropped(env, counter::hwbfd_session_not_found_sw_sessions_not_allowed);
        return tp ? punt_tp(env, layer3_start, 0) : hwbfd_punt{true, 0};
    }
    return echo ? receive_echo(env, *session, bfd, discriminator)
                : receive_async(env, *session, bfd, discriminator, layer3_start);
}

bool check_echo_latency_exceeded(u32 sent_ts, u32 latency) {
    constexpr u32 steps = 0xfff, last_step = 0xee5, carry = 0x11a;
    const u32 now = offload_time();
    u32 low = (sent_ts & steps) + (latency & steps);
    if (low > last_step) low += carry;
    const u32 deadline = (sent_ts & ~steps) + (latency & ~steps) + low;
    if (sent_ts < deadline) return now > deadline || now < sent_ts;
    return now > deadline && now < sent_ts;
}

feature_rc_e bfd_async_rx_expiry(env_t env, u32 session, u16 multiplier) {
    count(env, counter::hwbfd_tbpg_rx_interrupt);
    auto* const stored = table_entry<HWBFD_ASYNC_SESSION_STR>(session);
    if (!stored) return FEATURE_RC_SUCCESS;
    const host_f host = (*stored)[session_f::host];
    if (!host[host_f::enable]) {
        count(env, counter::hwbfd_session_disabled_rx);
        return FEATURE_RC_SUCCESS;
    }
    rx_f rx;
    {
        const auto held = npu_acquire_mutex(default_lock, lock_id<HWBFD_ASYNC_SESSION_STR>(session, rx_part));
        rx = (*stored)[session_f::ucode_rx];
        const bool silent = interval_without_packet(rx);
        if (silent && !rx[rx_f::timed_out]) {
            if (rx[rx_f::no_pkt_seen] < multiplier) {
                stored->set(session_f::ucode_rx, rx);
                return FEATURE_RC_SUCCESS;
            }
            count(env, counter::hwbfd_session_time_out);
            rx.set(rx_f::timed_out, 1);
            stored->set(session_f::ucode_rcv, {});  // the next packet is news
        }
        stored->set(session_f::ucode_rx, rx);
        if (!silent) return FEATURE_RC_SUCCESS;
    }
    if (!host[host_f::start_detection]) return FEATURE_RC_SUCCESS;
    punt_time_out(env, host, rx);
    return FEATURE_RC_PKT_DROP;
}

feature_rc_e bfd_echo_rx_expiry(env_t env, u32 session, u16 multiplier) {
    auto* const stored = table_entry<HWBFD_ECHO_SESSION_STR>(session);
    if (!stored) return FEATURE_RC_SUCCESS;
    const host_f host = (*stored)[echo_f::host];
    if (!host[host_f::enable]) return FEATURE_RC_SUCCESS;
    const auto held = npu_acquire_mutex(default_lock, lock_id<HWBFD_ECHO_SESSION_STR>(session, rx_part));
    rx_f rx = (*stored)[echo_f::ucode_rx];
    count_event(env, host[host_f::rx_stats_base] + 3);
    const bool times_out =
        interval_without_packet(rx) && !rx[rx_f::timed_out] && rx[rx_f::no_pkt_seen] >= multiplier;
    if (times_out) rx.set(rx_f::timed_out, 1);
    stored->set(echo_f::ucode_rx, rx);
    return times_out ? FEATURE_RC_PKT_DROP : FEATURE_RC_SUCCESS;
}

void bfd_clear_async_cache(env_t, u32 session) {
    auto* const stored = table_entry<HWBFD_ASYNC_SESSION_STR>(session);
    if (!stored) return;
    const auto held = npu_acquire_mutex(default_lock, lock_id<HWBFD_ASYNC_SESSION_STR>(session, rx_part));
    stored->set(session_f::ucode_rcv, {});
}

void bfd_async_tx_expiry(env_t env, u32 session, bool send_packet_now) {
    count(env, counter::hwbfd_tbpg_tx_interrupt);
    transmit<HWBFD_ASYNC_SESSION_STR, HWBFD_ASYNC_PACKET_STR, hwbfd_async_st>(env, session, true,
                                                                              send_packet_now);
}

void bfd_echo_tx_expiry(env_t env, u32 session) {
    transmit<HWBFD_ECHO_SESSION_STR, HWBFD_ECHO_PACKET_STR, hwbfd_echo_st>(env, session, false, false);
}

}  // namespace fwd
