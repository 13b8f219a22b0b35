#include "host/format.h"

#include <algorithm>

#include "base/text.h"

namespace fwd {

std::string format_hex_bytes(bytes_view bytes) {
    constexpr size_t BYTES_PER_LINE = 32;
    if (bytes.size() <= BYTES_PER_LINE) return hex_text(bytes);
    std::string text;
    for (size_t offset = 0; offset < bytes.size(); offset += BYTES_PER_LINE)
        text += fmt::format("{}{:08x}: {}", offset ? "\n" : "", offset,
                            hex_text(bytes.subspan(offset, std::min(BYTES_PER_LINE, bytes.size() - offset))));
    return text;
}

}  // namespace fwd
