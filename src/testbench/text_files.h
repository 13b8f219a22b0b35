// Reading the test bench's text files.
#pragma once

#include <functional>

#include "base/types.h"
#include "host/error.h"

namespace fwd {

struct text_line {
    const std::string& path;
    u32 number;        // from 1
    std::string text;  // with its newline
};

// Reads a file of the test bench's directory, up to the first line that `take` refuses. `unreadable` is the
// error for a missing file, less the path.
maybe_error for_each_line(std::string_view name, std::string_view unreadable,
                          const std::function<maybe_error(const text_line&)>& take);

bool is_blank_or_comment(std::string_view line);

}  // namespace fwd
