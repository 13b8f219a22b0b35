/*
 * Ends the process through one shared helper, which writes the name of the called function to
 * stderr and aborts.
 */
#include "npu/hw_timers.h"

#include <cstdio>
#include <cstdlib>

namespace fwd {

namespace {

[[noreturn]] void not_implemented(const char* function) {
    std::fprintf(stderr, "Error: %s() is not implemented\n", function);
    std::abort();
}

}  // namespace

void replace_timer_context(env_t, u32, u32, u32, u32) { not_implemented(__func__); }

void timer_enable(env_t, u32, u32, u32, bool) { not_implemented(__func__); }

}  // namespace fwd
