// The watch is a small io_uring of the agent's own, set up by hand, with one single-shot poll for each
// socket. A poll that is made for a socket that is already readable completes at once, and the kernel
// posts completions on its own (it interrupts the main thread to do so), so nothing that arrives after
// the last pass that asked is missed, and no thread of ours is needed. Without the ring (a kernel that
// refuses it) the passes ask on every pass, as they would while busy.
#include "dpa/readiness.h"

#include <array>
#include <cerrno>
#include <cstring>

#include <linux/io_uring.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/log.h"
#include "dpa/connection.h"
#include "dpa/punt_inject/channels.h"

namespace fwd {

namespace {

// A pass that asks costs two system calls, and setting the watch one.
constexpr u32 idle_passes_before_watch = 64;
constexpr u32 watched_sockets = 1 + NUM_PUNT_PRIORITIES;  // the control connection, then the channels
constexpr u64 removal_tag = ~u64{0};                      // a poll's tag is its socket's slot

std::array<int, watched_sockets> agent_socket_fds() {
    std::array<int, watched_sockets> fds{dpa_control_socket()};
    for (u32 channel = 0; channel < NUM_PUNT_PRIORITIES; ++channel)
        fds[1 + channel] = punt_inj_sockets[channel].sockfd.get();
    return fds;
}

template <class T>
T* at(void* base, u32 offset) {
    return reinterpret_cast<T*>(static_cast<u8*>(base) + offset);
}

// Requests go in by the submission ring and come back by the completion ring, both shared with the kernel.
class poll_ring {
public:
    bool open() {
        io_uring_params params{};
        const int fd = int(syscall(__NR_io_uring_setup, 16, &params));
        if (fd < 0) return false;
        fd_ = unique_fd(fd);
        sq_bytes_ = params.sq_off.array + params.sq_entries * sizeof(u32);
        cq_bytes_ = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
        if (params.features & IORING_FEAT_SINGLE_MMAP) sq_bytes_ = cq_bytes_ = std::max(sq_bytes_, cq_bytes_);
        sqe_bytes_ = params.sq_entries * sizeof(io_uring_sqe);
        sq_ = map(sq_bytes_, IORING_OFF_SQ_RING);
        cq_ = params.features & IORING_FEAT_SINGLE_MMAP ? sq_ : map(cq_bytes_, IORING_OFF_CQ_RING);
        sqes_ = static_cast<io_uring_sqe*>(map(sqe_bytes_, IORING_OFF_SQES));
        if (!sq_ || !cq_ || !sqes_) {
            close();
            return false;
        }
        sq_tail_ = at<u32>(sq_, params.sq_off.tail);
        sq_head_ = at<u32>(sq_, params.sq_off.head);
        sq_mask_ = *at<u32>(sq_, params.sq_off.ring_mask);
        sq_entries_ = params.sq_entries;
        sq_array_ = at<u32>(sq_, params.sq_off.array);
        cq_head_ = at<u32>(cq_, params.cq_off.head);
        cq_tail_ = at<u32>(cq_, params.cq_off.tail);
        cq_mask_ = *at<u32>(cq_, params.cq_off.ring_mask);
        cqes_ = at<io_uring_cqe>(cq_, params.cq_off.cqes);
        return true;
    }

    // Closing the ring ends every request that it still holds.
    void close() {
        if (sqes_) munmap(sqes_, sqe_bytes_);
        if (cq_ && cq_ != sq_) munmap(cq_, cq_bytes_);
        if (sq_) munmap(sq_, sq_bytes_);
        sq_ = cq_ = nullptr;
        sqes_ = nullptr;
        fd_ = {};
    }

    bool is_open() const { return bool(fd_); }

    // False when the ring is full.
    bool push(const io_uring_sqe& request) {
        const u32 tail = *sq_tail_;
        if (tail - __atomic_load_n(sq_head_, __ATOMIC_ACQUIRE) == sq_entries_) return false;
        sqes_[tail & sq_mask_] = request;
        sq_array_[tail & sq_mask_] = tail & sq_mask_;
        __atomic_store_n(sq_tail_, tail + 1, __ATOMIC_RELEASE);
        ++unsubmitted_;
        return true;
    }

    // Hands the pushed requests to the kernel and, with `wait`, waits until a completion is there.
    bool enter(bool wait) {
        for (;;) {
            const long taken = syscall(__NR_io_uring_enter, fd_.get(), unsubmitted_, wait ? 1 : 0,
                                       wait ? IORING_ENTER_GETEVENTS : 0, nullptr, 0);
            if (taken >= 0) {
                unsubmitted_ -= u32(taken);
                if (unsubmitted_ == 0) return true;
            } else if (errno != EINTR && errno != EAGAIN && errno != EBUSY) {
                return false;
            }
        }
    }

    bool any_completed() const { return __atomic_load_n(cq_tail_, __ATOMIC_ACQUIRE) != *cq_head_; }

    void reap(auto each) {
        u32 head = *cq_head_;
        for (const u32 tail = __atomic_load_n(cq_tail_, __ATOMIC_ACQUIRE); head != tail; ++head)
            each(cqes_[head & cq_mask_]);
        __atomic_store_n(cq_head_, head, __ATOMIC_RELEASE);
    }

private:
    void* map(size_t bytes, off_t offset) const {
        void* const place =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd_.get(), offset);
        return place == MAP_FAILED ? nullptr : place;
    }

    unique_fd fd_;
    void *sq_ = nullptr, *cq_ = nullptr;
    io_uring_sqe* sqes_ = nullptr;
    size_t sq_bytes_ = 0, cq_bytes_ = 0, sqe_bytes_ = 0;
    u32 *sq_tail_ = nullptr, *sq_head_ = nullptr, *sq_array_ = nullptr, *cq_head_ = nullptr,
        *cq_tail_ = nullptr;
    u32 sq_mask_ = 0, sq_entries_ = 0, cq_mask_ = 0;
    io_uring_cqe* cqes_ = nullptr;
    u32 unsubmitted_ = 0;
};

struct watch_state {
    poll_ring ring;
    bool tried = false;  // to open the ring
    bool armed = false;
    u32 idle_passes = 0;
    std::array<bool, 2> asked{};  // by agent_sockets, in this pass
    bool found = false;
    // The descriptor that each slot's poll is for, or -1 where none is in the kernel.
    std::array<int, watched_sockets> polled = [] {
        std::array<int, watched_sockets> none;
        none.fill(-1);
        return none;
    }();
    u32 removals = 0;  // asked for and not yet done
} watch;

void settle(const io_uring_cqe& completion) {
    if (completion.user_data == removal_tag)
        --watch.removals;
    else
        watch.polled[completion.user_data] = -1;
}

bool any_polled() {
    return std::ranges::any_of(watch.polled, [](int fd) { return fd >= 0; });
}

// The kernel keeps a file that is polled, so a ring that cannot take the polls back is closed instead.
void give_up_ring() {
    log_error("The agent's sockets cannot be watched ({}); every pass asks them\n", std::strerror(errno));
    watch.ring.close();
    watch.polled.fill(-1);
    watch.removals = 0;
}

void arm() {
    if (!std::exchange(watch.tried, true) && !watch.ring.open())
        log_info("Without io_uring the agent asks its sockets on every pass\n");
    if (!watch.ring.is_open()) return;
    watch.ring.reap(settle);
    const auto fds = agent_socket_fds();
    // A socket replaced behind the watch's back would go unwatched.
    for (u32 slot = 0; slot < watched_sockets; ++slot)
        if (watch.polled[slot] >= 0 && watch.polled[slot] != fds[slot]) return dpa_sockets_forget();
    for (u32 slot = 0; slot < watched_sockets; ++slot) {
        if (fds[slot] < 0 || watch.polled[slot] >= 0) continue;
        io_uring_sqe poll{};
        poll.opcode = IORING_OP_POLL_ADD;
        poll.fd = fds[slot];
        poll.poll32_events = POLLIN;
        poll.user_data = slot;
        if (!watch.ring.push(poll)) return give_up_ring();
        watch.polled[slot] = fds[slot];
    }
    if (!watch.ring.enter(false)) return give_up_ring();
    watch.armed = true;
}

}  // namespace

bool dpa_sockets_quiet() {
    if (!watch.armed) return false;
    if (!watch.ring.any_completed()) return true;
    watch.ring.reap(settle);
    watch.armed = false;
    watch.idle_passes = 0;
    return false;
}

void dpa_sockets_asked(agent_sockets which, bool found) {
    watch.asked[u32(which)] = true;
    watch.found |= found;
}

void dpa_sockets_pass_end() {
    const bool idle = watch.asked[0] && watch.asked[1] && !watch.found;
    watch.asked = {};
    watch.found = false;
    if (watch.armed) return;
    watch.idle_passes = idle ? watch.idle_passes + 1 : 0;
    if (watch.idle_passes >= idle_passes_before_watch) {
        watch.idle_passes = 0;
        arm();
    }
}

void dpa_sockets_forget() {
    watch.armed = false;
    watch.idle_passes = 0;
    if (!watch.ring.is_open()) return;
    watch.ring.reap(settle);
    for (u32 slot = 0; slot < watched_sockets; ++slot) {
        if (watch.polled[slot] < 0) continue;
        io_uring_sqe removal{};
        removal.opcode = IORING_OP_POLL_REMOVE;
        removal.fd = -1;
        removal.addr = slot;
        removal.user_data = removal_tag;
        if (!watch.ring.push(removal)) return give_up_ring();
        ++watch.removals;
    }
    if (watch.removals == 0) return;
    if (!watch.ring.enter(false)) return give_up_ring();
    // Each poll ends with a completion of its own, whether it was taken back or had completed already.
    while (watch.removals != 0 || any_polled()) {
        if (!watch.ring.any_completed() && !watch.ring.enter(true)) return give_up_ring();
        watch.ring.reap(settle);
    }
}

bool dpa_sockets_watched() { return watch.armed; }

}  // namespace fwd
