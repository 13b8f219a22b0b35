// DPDK's af_packet driver puts each of its sockets in a fanout group that asks the kernel to reassemble IPv4
// fragments before the group sees them. A router forwards fragments as they come: reassembled, a datagram of
// more than one frame's worth would arrive cut to the driver's frame size, and be dropped for its length. So
// the host takes the flag out on its way to the kernel, and keeps the rest of the driver's fanout. The
// program exports this function, so the driver and every other caller in the process reach it before the C
// library's.
#include <cstring>

#include <linux/if_packet.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int setsockopt(int socket, int level, int name, const void* value, socklen_t length) {
    int fanout = 0;
    if (level == SOL_PACKET && name == PACKET_FANOUT && value && length == sizeof fanout) {
        std::memcpy(&fanout, value, sizeof fanout);
        fanout &= ~(PACKET_FANOUT_FLAG_DEFRAG << 16);
        value = &fanout;
    }
    return static_cast<int>(syscall(SYS_setsockopt, socket, level, name, value, length));
}
