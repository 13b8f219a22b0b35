// Start-up checks: conditions without which the program cannot go on, tested in every build.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "base/types.h"

namespace fwd {

[[noreturn]] FWD_COLD inline void check_failed(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s\n%s:%d: assertion failed\n", condition, file, line);
    std::abort();
}

#define FWD_CHECK(condition) ((condition) ? void() : ::fwd::check_failed(#condition, __FILE__, __LINE__))

}  // namespace fwd
