#include "base/frame_memo.h"

namespace fwd {

thread_local u64 frame_scope::number = 0;

}  // namespace fwd
