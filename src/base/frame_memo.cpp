#include "base/frame_memo.h"

namespace fwd {

thread_local u64 frame_scope::number = 0;
thread_local u64 turn_scope::number = 0;
std::atomic<u64> table_writes::count_{0};

}  // namespace fwd
