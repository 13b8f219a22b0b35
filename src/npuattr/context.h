// The library has no clock to ask and no log to write to.
#pragma once

#include <cstdio>

#include "tables/policer/convert.h"

namespace fwd::npuattr {

inline constexpr policer_context library_context{3'000'000'000,
                                                 [](const char* line) { std::fputs(line, stderr); }};

}  // namespace fwd::npuattr
