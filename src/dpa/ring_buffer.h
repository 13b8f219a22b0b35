// A ring of bytes under a lock, which carries statistics messages to the poll. A write that does not fit
// is refused whole, so a writer never waits and a reader never finds half a message.
#pragma once

#include <mutex>
#include <vector>

#include "base/types.h"

namespace fwd {

enum rb_retval_e {
    RB_OK,
    RB_WRITE_DATA_TOO_LONG,  // it will never fit
    RB_RETRY_WRITE,          // it will once the reader has caught up
};

class ring_buffer_t {
public:
    explicit ring_buffer_t(u32 capacity) : buffer_(capacity) {}

    rb_retval_e write(bytes_view data);
    // Takes as many bytes as there are and `out` holds; returns their number.
    u32 read(bytes_span out);
    u32 bytes_available() const;

private:
    mutable std::mutex lock_;
    std::vector<u8> buffer_;
    size_t read_idx_ = 0;
    size_t used_ = 0;
};

}  // namespace fwd
