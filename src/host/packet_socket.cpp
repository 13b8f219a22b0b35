// DPDK's af_packet driver puts each of its sockets in a fanout group that asks the kernel to reassemble IPv4
// fragments before the group sees them. A router forwards fragments as they come: reassembled, a datagram of
// more than one frame's worth would arrive cut to the driver's frame size, and be dropped for its length. So
// the host takes the flag out on its way to the kernel, and keeps the rest of the driver's fanout. The
// program exports this function, so the driver and every other caller in the process reach it before the C
// library's.
//
// On the same way it notes each socket that is given a receive ring: what the kernel drops when that ring is
// full it counts on the socket alone, which the driver neither reads nor shows.
#include <cstring>
#include <mutex>
#include <utility>

#include <linux/if_packet.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/detail/packet_rings.h"

namespace fwd {
namespace {

std::mutex rings_lock;
std::vector<int> rings_made;  // since the last take_packet_rings

}  // namespace

std::vector<int> take_packet_rings() {
    const std::lock_guard held(rings_lock);
    return std::exchange(rings_made, {});
}

u64 packet_ring_drops(std::span<const int> rings) {
    u64 drops = 0;
    for (const int ring : rings) {
        tpacket_stats_v3 stats{};
        socklen_t length = sizeof stats;
        if (getsockopt(ring, SOL_PACKET, PACKET_STATISTICS, &stats, &length) == 0) drops += stats.tp_drops;
    }
    return drops;
}

}  // namespace fwd

extern "C" int setsockopt(int socket, int level, int name, const void* value, socklen_t length) {
    int fanout = 0;
    if (level == SOL_PACKET && name == PACKET_FANOUT && value && length == sizeof fanout) {
        std::memcpy(&fanout, value, sizeof fanout);
        fanout &= ~(PACKET_FANOUT_FLAG_DEFRAG << 16);
        value = &fanout;
    }
    const int result = static_cast<int>(syscall(SYS_setsockopt, socket, level, name, value, length));
    if (result == 0 && level == SOL_PACKET && name == PACKET_RX_RING) {
        const std::lock_guard held(fwd::rings_lock);
        fwd::rings_made.push_back(socket);
    }
    return result;
}
