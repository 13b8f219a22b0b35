#include "dpa/connection.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/clock.h"
#include "base/profile.h"
#include "dpa/agent.h"
#include "dpa/dispatch.h"
#include "dpa/readiness.h"
#include "dpa/stats/export.h"
#include "dpa/trace.h"

namespace fwd {

namespace {

constexpr u64 poll_budget_usec = 1000;
constexpr unsigned messages_per_turn = 100;
constexpr double connect_retry_seconds = 1;

enum dpa_poll_status { DPA_SOCK_ERROR, DPA_TX_EMPTY, DPA_RX_FULL, DPA_SOCKET_INACTIVE };

std::string poll_failure;  // in words

// The bytes received and not yet served. The socket is read in large pieces, and messages are served
// where they lie.
class receive_buffer {
public:
    dpa_poll_status receive(int sockfd) {
        const profile_scope timed(DPA_PROFILE_ID_DPA_POLL_RX);
        if (waiting().size() >= sizeof(dpa_msg_t)) return DPA_RX_FULL;
        if (dpa_sockets_quiet()) return DPA_SOCKET_INACTIVE;

        std::memmove(bytes_, bytes_ + head_, tail_ - head_);
        tail_ -= std::exchange(head_, 0);
        const size_t before = tail_;
        while (tail_ < sizeof bytes_) {
            const nb_state_t state = nb_recv(sockfd, bytes_span(bytes_).subspan(tail_));
            if (state.status == NB_IN_PROGRESS) {
                dpa_sockets_asked(agent_sockets::control, tail_ != before);
                return DPA_SOCKET_INACTIVE;
            }
            if (state.status == NB_ERROR) {
                log_error("RX_MSG: error, errno={}\n", state.saved_errno);
                poll_failure =
                    state.saved_errno ? std::strerror(state.saved_errno) : "closed by the control plane";
                dpa_sockets_asked(agent_sockets::control, true);
                return DPA_SOCK_ERROR;
            }
            tail_ += state.count;
        }
        dpa_sockets_asked(agent_sockets::control, true);  // more may wait behind what was read
        return DPA_RX_FULL;
    }

    // Takes the oldest message, if all of it is there. It stays valid until the next receive.
    std::optional<dpa_msg_view> take() {
        if (waiting().size() < sizeof(dpa_msg_hdr_t)) return std::nullopt;
        const auto hdr = load_le<dpa_msg_hdr_t>(waiting().data());
        abort_if_broken(hdr);
        const bytes_view body = clipped(waiting(), sizeof hdr, hdr.msg_data_len);
        if (body.size() < hdr.msg_data_len) return std::nullopt;
        head_ += sizeof hdr + body.size();
        return dpa_msg_view{hdr.msg_type, hdr.msg_tag, body};
    }

private:
    bytes_view waiting() const { return {bytes_ + head_, bytes_ + tail_}; }

    // The framing is lost for good, and with it the control plane's idea of the tables.
    static void abort_if_broken(const dpa_msg_hdr_t& hdr) {
        if (hdr.magic_number != DPA_MAGIC_NUMBER)
            log_error(
                "Invalid magic value (0x{:08x}) received in the message. Expected 0x{:08x}. Aborting...\n",
                hdr.magic_number, DPA_MAGIC_NUMBER);
        else if (hdr.msg_data_len > DPA_MAX_MSG_DATA_LEN)
            log_error("too big: ({} > {}) for type {}, tag 0x{:08x}\n", hdr.msg_data_len,
                      DPA_MAX_MSG_DATA_LEN, u32(hdr.msg_type), hdr.msg_tag);
        else
            return;
        std::abort();
    }

    u8 bytes_[4 * sizeof(dpa_msg_t)];
    size_t head_ = 0, tail_ = 0;
};

// The messages to be sent. Each is built in the slot from which it leaves.
class transmit_ring {
public:
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == slots; }

    // Offers the next slot to `write`, which says whether it has put a message there.
    bool queue(auto write) {
        if (full() || !write(tx_msg_[(head_ + count_) % slots])) return false;
        ++count_;
        return true;
    }

    dpa_poll_status transmit(int sockfd) {
        const profile_scope timed(DPA_PROFILE_ID_DPA_POLL_TX);
        while (!empty()) {
            const dpa_msg_t& msg = tx_msg_[head_];
            if (!std::exchange(started_, true)) {
                dpa_count_msg_stats(msg.view(), DPA_MSG_TX);
                if (debug_on(debug_area::msg)) dpa_log_message(msg.view(), DPA_MSG_TX);
            }
            const nb_state_t state = nb_send(sockfd, msg.bytes().subspan(sent_));
            if (state.status == NB_IN_PROGRESS) return DPA_SOCKET_INACTIVE;
            if (state.status == NB_ERROR) {
                log_error("TX_MSG: error, errno={}\n", state.saved_errno);
                poll_failure = std::strerror(state.saved_errno);
                return DPA_SOCK_ERROR;
            }
            sent_ += state.count;
            if (sent_ == msg.bytes().size()) pop();
        }
        return DPA_TX_EMPTY;
    }

private:
    void pop() {
        started_ = false;
        sent_ = 0;
        // An idle connection keeps to the first slots, which are the ones in the cache.
        head_ = --count_ ? (head_ + 1) % slots : 0;
    }

    static constexpr size_t slots = 110;
    dpa_msg_t tx_msg_[slots];
    size_t head_ = 0, count_ = 0;
    bool started_ = false;  // the message at the head has been counted,
    size_t sent_ = 0;       // and this much of it has gone
};

struct message_queues {
    receive_buffer rx;
    transmit_ring tx;
};

unique_fd sockfd;
double next_attempt;
std::string connect_failure;             // the last that was logged
std::unique_ptr<message_queues> queues;  // while connected

// Each step of a turn says whether it did any work.

bool send_notifications() {
    const bool pending = dpa_pending_async_events() && !queues->tx.full();
    while (dpa_pending_async_events() && queues->tx.queue(dpa_handle_async_msg)) {
    }
    return pending;
}

bool serve_requests(barrier_state_t& barrier) {
    unsigned served = 0;
    for (; served < messages_per_turn && !queues->tx.full(); ++served) {
        const auto rx = queues->rx.take();
        if (!rx) break;
        const profile_scope timed(DPA_PROFILE_ID_DPA_POLL_MESSAGE);
        queues->tx.queue([&](dpa_msg_t& tx) { return dpa_handle_rx_msg(*rx, tx, barrier); });
        dpa_input_main.dpa_rx_activity = true;
    }
    return served != 0;
}

bool send_statistics(dpa_notifier* move_one, dpa_profile_id_e id) {
    const profile_scope timed(id);
    return queues->tx.queue(move_one);
}

}  // namespace

bool dpa_control_connect(const std::string& hostname, const std::string& port) {
    if (clock_seconds() < next_attempt) return false;
    std::string why;
    if (!sockfd) sockfd = nb_connect(hostname, port, why);

    const nb_status_t status = sockfd ? nb_connect_status(sockfd.get(), why) : NB_ERROR;
    if (status == NB_ERROR) {
        dpa_sockets_forget();
        sockfd = {};
        next_attempt = clock_seconds() + connect_retry_seconds;
        // Once, and again when the cause changes: the attempts go on for as long as it takes.
        if (std::exchange(connect_failure, why) != why)
            log_error("Cannot connect to DPC at {}:{} ({}); trying again every second\n", hostname, port,
                      why);
    }
    if (status != NB_COMPLETED) return false;

    queues = std::make_unique_for_overwrite<message_queues>();
    while (const u64 stale = dpa_pending_async_events())
        dpa_clear_async_event(dpa_async_event_e(std::countr_zero(stale)));
    dpa_clear_msg_stats();
    return true;
}

bool dpa_control_connected() { return queues != nullptr; }

be32 dpa_control_peer() {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    getpeername(sockfd.get(), reinterpret_cast<sockaddr*>(&peer), &length);
    return be32::from_raw(peer.sin_addr.s_addr);
}

bool dpa_poll() {
    dpa_profile_stop_start(DPA_PROFILE_ID_DPA_POLL_ENTER);
    const profile_scope timed(DPA_PROFILE_ID_DPA_POLL);
    const u64 start = clock_usec();
    barrier_state_t barrier;
    for (bool go_on = true; go_on;) {
        const dpa_poll_status received = queues->rx.receive(sockfd.get());
        if (received == DPA_SOCK_ERROR) return false;
        const dpa_poll_status sent = queues->tx.transmit(sockfd.get());
        if (sent == DPA_SOCK_ERROR) return false;

        bool work_done = send_notifications();
        work_done |= serve_requests(barrier);
        work_done |=
            send_statistics(dpa_handle_nic_stats_export_ring_buffer, DPA_PROFILE_ID_DPA_POLL_NIC_STATS);
        work_done |= send_statistics(dpa_handle_stats_export_ring_buffer, DPA_PROFILE_ID_DPA_POLL_STATS);

        const bool both_blocked = received == DPA_SOCKET_INACTIVE && sent == DPA_SOCKET_INACTIVE;
        go_on = work_done && !both_blocked && clock_usec() - start < poll_budget_usec + barrier.wait_usec();
    }
    dpa_compute_msg_rate();
    return true;
}

const std::string& dpa_poll_failure() { return poll_failure; }

bool dpa_poll_tx_pending() { return dpa_pending_async_events() || (queues && !queues->tx.empty()); }

int dpa_control_socket() { return sockfd.get(); }

void dpa_destroy() {
    dpa_sockets_forget();
    sockfd = {};
    queues.reset();
}

}  // namespace fwd
