#include "dpa/ring_buffer.h"

#include <algorithm>

namespace fwd {

rb_retval_e ring_buffer_t::write(bytes_view data) {
    const std::lock_guard held(lock_);
    if (data.size() > buffer_.size()) return RB_WRITE_DATA_TOO_LONG;
    if (data.size() > buffer_.size() - used_) return RB_RETRY_WRITE;
    if (data.empty()) return RB_OK;

    const size_t write_idx = (read_idx_ + used_) % buffer_.size();
    const size_t before_end = std::min(data.size(), buffer_.size() - write_idx);
    std::copy_n(data.begin(), before_end, buffer_.begin() + write_idx);
    std::copy(data.begin() + before_end, data.end(), buffer_.begin());
    used_ += data.size();
    return RB_OK;
}

u32 ring_buffer_t::read(bytes_span out) {
    const std::lock_guard held(lock_);
    const size_t count = std::min(out.size(), used_);
    if (count == 0) return 0;

    const size_t before_end = std::min(count, buffer_.size() - read_idx_);
    std::copy_n(buffer_.begin() + read_idx_, before_end, out.begin());
    std::copy_n(buffer_.begin(), count - before_end, out.begin() + before_end);
    read_idx_ = (read_idx_ + count) % buffer_.size();
    used_ -= count;
    return count;
}

u32 ring_buffer_t::bytes_available() const {
    const std::lock_guard held(lock_);
    return used_;
}

}  // namespace fwd
