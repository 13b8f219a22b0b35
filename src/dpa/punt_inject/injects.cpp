#include "dpa/punt_inject/injects.h"

#include <bitset>

#include "base/clock.h"
#include "base/profile.h"
#include "dpa/agent.h"
#include "dpa/input.h"
#include "dpa/punt_inject/channels.h"
#include "dpa/punt_inject/handoff.h"
#include "dpa/trace.h"
#include "host/cli.h"
#include "npu/policer.h"
#include "tables/policer/convert.h"

namespace fwd {

namespace {

// Every hand-off takes all that waits, so the messages always begin at the first slot.
struct dpa_inject_queue_st {
    u32 msg_count;
    dpa_punt_inj_t msg_buffer[max_inject_batch];

    bool full() const { return msg_count == max_inject_batch; }
} rx_inj;

policer_read_response_type_st inject_policer;
u32 min_interval = 100;  // microseconds between two hand-offs, unless the queue fills sooner

struct handoff_record {
    u64 usec;
    u32 packets;
};
constexpr u32 history_size = 1024;
handoff_record history[history_size];
u32 history_index;  // of the latest

bool check_message(const nb_socket_st& channel, const dpa_inject_t& message, size_t received) {
    const auto& [hdr, head] = message;
    const size_t claimed = received < sizeof message ? sizeof message : sizeof hdr + hdr.msg_data_len;
    // No message is longer than a slot, whatever it says of itself: only the slot's share was read.
    const size_t expected =
        received > sizeof(dpa_punt_inj_t) ? std::min(claimed, sizeof(dpa_punt_inj_t)) : claimed;
    if (received >= sizeof message && hdr.magic_number != DPA_MAGIC_NUMBER)
        log_error("Invalid magic value (0x{:08x}) received on inject socket. Expected 0x{:08x}.\n",
                  hdr.magic_number, DPA_MAGIC_NUMBER);
    else if (received != expected)
        log_error("Expected injected packet of length {} bytes from {} socket; received {} bytes\n", expected,
                  channel.description, received);
    else if (hdr.msg_type != DPA_INJECT)
        log_error("Expected RX DPA message of type {} (DPA_INJECT) from {} socket; got type {}\n",
                  u32(DPA_INJECT), channel.description, u32(hdr.msg_type));
    else if (head.destination != dpa_node_address)
        log_error("Expected inject message destination of {} from {} socket; got {}\n",
                  ipv4_text(dpa_node_address.value()), channel.description,
                  ipv4_text(head.destination.value()));
    else
        return true;
    return false;
}

// Takes one datagram into the next slot, which a rejected one leaves free, and marks its channel among
// those read. Returns its size.
std::optional<size_t> receive_one(std::bitset<NUM_PUNT_PRIORITIES>& read) {
    nb_socket_st* const channel = first_readable_channel();
    if (!channel) return std::nullopt;
    read.set(channel - punt_inj_sockets.data());
    dpa_punt_inj_t& slot = rx_inj.msg_buffer[rx_inj.msg_count];
    nb_peer_t sender;
    const nb_state_t state = nb_dgram_recv(*channel, slot, sender);
    if (state.status != NB_COMPLETED) return std::nullopt;

    const bytes_view datagram = bytes_view(slot).first(std::min(state.count, sizeof slot));
    const auto message = zero_extended<dpa_inject_t>(datagram);
    const bool accepted = check_sender(*channel, sender) && check_message(*channel, message, state.count);
    rx_inj.msg_count += accepted;

    const dpa_msg_view view{message.hdr.msg_type, message.hdr.msg_tag, clipped(datagram, sizeof message.hdr)};
    if (debug_on(debug_area::inject)) dpa_log_message(view, DPA_MSG_RX, accepted ? "" : "Invalid ");
    dpa_count_msg_stats(view, DPA_MSG_RX);
    return state.count;
}

// What comes too fast is not dropped: it waits in its socket.
void receive_in_time(vlib_node_runtime_t& node, std::bitset<NUM_PUNT_PRIORITIES>& read) {
    const env_t env = dpa_env();
    read_police_time(env);
    const u64 start = clock_usec();
    for (size_t charge = 0; police_lookup(env, charge, inject_policer) == POLICE_CONFORM;) {
        if (clock_usec() - start > channel_budget_usec) return;
        if (rx_inj.full()) return node.count(DPA_INPUT_ERROR_NO_INJ_BUFFERS);
        const auto received = receive_one(read);
        if (!received) return;
        charge = *received;
    }
    node.count(DPA_INPUT_ERROR_INJ_RATE_LIMIT);
}

// What came beyond a channel's buffer the kernel dropped. Its datagrams say how many came before them,
// and a channel that was read is asked for those that came after the last.
void receive(vlib_node_runtime_t& node) {
    const u64 dropped = channel_kernel_drops();
    std::bitset<NUM_PUNT_PRIORITIES> read;
    receive_in_time(node, read);
    for (size_t channel = 0; channel < read.size(); ++channel)
        if (read[channel]) nb_dgram_read_drops(punt_inj_sockets[channel]);
    node.count(DPA_INPUT_ERROR_INJ_KERNEL_DROPS, channel_kernel_drops() - dropped);
}

u32 hand_off_when_due(vlib_node_runtime_t& node) {
    if (rx_inj.msg_count == 0) return 0;
    const u64 now = clock_usec();
    if (!rx_inj.full() && now - history[history_index].usec < min_interval) return 0;

    history_index = (history_index + 1) % history_size;
    history[history_index] = {now, rx_inj.msg_count};
    dpa_input_main.dpa_rx_activity = true;
    const profile_scope timed(DPA_PROFILE_ID_HANDLE_INJECT);
    return dpa_vpp_handle_inject(node, {rx_inj.msg_buffer, std::exchange(rx_inj.msg_count, 0)});
}

maybe_error show_dpa_inject_history(unformat_input_t& in, cli_output& out) {
    u32 entries = 256;
    (void)in.match(entries);
    if (const auto error = in.expect_end()) return error;
    out.line("Timestamp    Packets");
    for (u32 age = std::min(entries, history_size); age-- > 0;) {
        const auto& [usec, packets] = history[(history_index - age) % history_size];
        out.line("{:04}.{:06}     {:2}", usec / 1'000'000 % 10'000, usec % 1'000'000, packets);
    }
    return {};
}

maybe_error test_dpa_inject_interval(unformat_input_t& in, cli_output&) {
    u32 interval = 0;
    if (!in.match(interval)) return failure("expecting microseconds");
    if (const auto error = in.expect_end()) return error;
    min_interval = interval;
    return {};
}

const cli_command commands[] = {
    {"show dpa inject history", "show dpa inject history [num_entries]", show_dpa_inject_history},
    {"test dpa inject interval", "test dpa inject interval <microseconds>", test_dpa_inject_interval},
};

}  // namespace

bool dpa_init_inject_policer() {
    const log_qos_pol_cfg_params_st rate{.rb = {.kbps = {.cir_kbps = 1'000'000, .cb_bytes = 36'000}},
                                         .rate_type = HVX_QOS_RATE_KBPS,
                                         .rnd_type = HVX_QOS_ROUND_TO_UP};
    return x86_pol_l2p(rate, inject_policer) != Not_OK;
}

u32 dpa_receive_injects(vlib_node_runtime_t& node) {
    receive(node);
    return hand_off_when_due(node);
}

}  // namespace fwd
