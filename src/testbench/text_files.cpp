/*
 * Feeds a text file to a callback one line at a time, and tells which lines hold nothing to parse.
 */
#include "testbench/text_files.h"

#include <algorithm>

#include "base/files.h"
#include "host/parse.h"
#include "npu/settings.h"

namespace fwd {

maybe_error for_each_line(std::string_view name, std::string_view unreadable,
                          const std::function<maybe_error(const text_line&)>& take) {
    const std::string path = fmt::format("{}/{}", plane_settings.testbench.simout, name);
    const auto file = read_file(path);
    if (!file) return failure("{} {}", unreadable, path);

    u32 number = 0;
    for (size_t start = 0, end; start < file->size(); start = end) {
        // Without a final newline, find gives npos and the size decides: "ab" ends at min(npos, 1)
        // + 1 = 2.
        end = std::min(file->find('\n', start), file->size() - 1) + 1;
        if (auto error = take({path, ++number, file->substr(start, end - start)})) return error;
    }
    return {};
}

bool is_blank_or_comment(std::string_view line) {
    return line.starts_with('#') || unformat_input_t(line).at_end();
}

}  // namespace fwd
