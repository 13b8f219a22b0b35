// How start-up functions, configuration sections and commands report failure: with a sentence.
#pragma once

#include <optional>
#include <string>

#include <fmt/core.h>

namespace fwd {

// Empty on success: `if (auto error = step()) return error;` ... `return {};`
using maybe_error = std::optional<std::string>;

template <class... Args>
[[nodiscard]] maybe_error failure(fmt::format_string<Args...> format, Args&&... args) {
    return fmt::format(format, std::forward<Args>(args)...);
}

// Writes "WHO: TEXT" to standard error, as one line.
void host_warning(std::string_view who, std::string_view text);

}  // namespace fwd
