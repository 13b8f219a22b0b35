#include "dpa/punt_inject/punts.h"

#include <cerrno>

#include "base/clock.h"
#include "dpa/agent.h"
#include "dpa/punt_inject/channels.h"
#include "dpa/trace.h"
#include "host/buffer.h"

namespace fwd {

namespace {

// The queue whose oldest message found its socket full. That message goes before any other.
std::optional<punt_priority_e> in_flight;

std::optional<punt_priority_e> most_urgent_queue() {
    for (u8 priority = 0; priority < NUM_PUNT_PRIORITIES; ++priority)
        if (tx_punt.msg_count(punt_priority_e(priority))) return punt_priority_e(priority);
    return std::nullopt;
}

// A message is sent from where it lies, unless it is a chain. One that is too long comes back cut.
bytes_view in_one_piece(const vlib_buffer_t& buffer) {
    static dpa_punt_inj_t staging;
    if (!buffer.chained()) return buffer.bytes();
    return bytes_view(staging).first(vlib_buffer_read(buffer, 0, staging));
}

bool can_send(const nb_socket_st& channel, const dpa_msg_hdr_t& hdr) {
    if (hdr.msg_type != DPA_PUNT)
        log_error("Expected to send TX DPA message of type {} (DPA_PUNT) to {} socket; got type {}\n",
                  u32(DPA_PUNT), channel.description, u32(hdr.msg_type));
    else if (hdr.msg_data_len > DPA_MAX_DATAGRAM_DATA_LEN)
        log_error(
            "Unable to punt packet over {} socket. Message lengthof {} bytes exceeds the maximum of "
            "{} bytes\n",
            channel.description, hdr.msg_data_len, DPA_MAX_DATAGRAM_DATA_LEN);
    else if (!channel.sockfd)
        log_error("Unable to punt packet over {} socket. It is not open\n", channel.description);
    else
        return true;
    return false;
}

// A message that can never be sent counts as completed. So does one that the link cannot carry: it is
// the packet's fault, not the socket's, and one from the wire must not end the process.
nb_status_t send_punt(const nb_socket_st& channel, bytes_view message, bool first_attempt) {
    const auto hdr = zero_extended<dpa_msg_hdr_t>(message);
    const bool sendable = can_send(channel, hdr);
    if (first_attempt) {
        const dpa_msg_view view{hdr.msg_type, hdr.msg_tag, clipped(message, sizeof hdr)};
        if (debug_on(debug_area::punt))
            dpa_log_message(view, DPA_MSG_TX, hdr.msg_type == DPA_PUNT ? "" : "Invalid ");
        dpa_count_msg_stats(view, DPA_MSG_TX);
    }
    if (!sendable) return NB_COMPLETED;
    const nb_state_t state = nb_dgram_send(channel, message);
    return state.status == NB_ERROR && state.saved_errno == EMSGSIZE ? NB_COMPLETED : state.status;
}

}  // namespace

bool dpa_send_punts() {
    std::optional<u64> start;  // read once there is something to send
    while (const auto priority = in_flight ? in_flight : most_urgent_queue()) {
        if (!start) start = clock_usec();
        vlib_buffer_t& buffer = vlib_get_buffer(*tx_punt.front(*priority));
        const nb_status_t status = send_punt(punt_inj_sockets[*priority], in_one_piece(buffer), !in_flight);
        in_flight = status == NB_IN_PROGRESS ? priority : std::nullopt;
        if (in_flight) break;

        vlib_buffer_free(buffer);
        tx_punt.pop(*priority);
        if (status == NB_ERROR) return false;
        if (clock_usec() - *start > channel_budget_usec) break;
    }
    return true;
}

u32 dpa_drop_punts() {
    in_flight.reset();
    return tx_punt.free_all();
}

}  // namespace fwd
