/*
 * Makes message tags and grows message bodies at their end, where msg_data_len is both the length
 * so far and the next place to write.
 */
#include "protocol/message.h"

#include <atomic>

#include <unistd.h>

namespace fwd {

u32 dpa_msg_generate_tag() {
    static const u32 process_bits = u32(getpid()) << 16;
    static std::atomic<u16> counter;
    // The counter wraps from 65535 to 0, so tags repeat after 65536 calls. Relaxed order is
    // enough, since only the counter's own value matters.
    return process_bits | counter.fetch_add(1, std::memory_order_relaxed);
}

bool dpa_msg_t::append(bytes_view bytes) {
    if (bytes.size() > room()) return false;
    std::copy(bytes.begin(), bytes.end(), msg_data + hdr.msg_data_len);
    hdr.msg_data_len += bytes.size();
    return true;
}

bytes_span dpa_msg_t::extend(size_t length) {
    if (length > room()) return {};
    const bytes_span added(msg_data + hdr.msg_data_len, length);
    std::fill(added.begin(), added.end(), 0);
    hdr.msg_data_len += length;
    return added;
}

}  // namespace fwd
