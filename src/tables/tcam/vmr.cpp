/*
 * Turns a rule into hexadecimal text by walking its value and mask in one loop and its result in a
 * second, at steps of 32 bytes.
 */
#include "tables/tcam/vmr.h"

#include "base/text.h"

namespace fwd {

std::vector<std::string> vmr_lines(const superkey_vmr_t& vmr) {
    static constexpr size_t line_bytes = 32;
    std::vector<std::string> lines;
    const auto add = [&](std::string_view name, bytes_view bytes, size_t at) {
        // The last part is cut to what remains: 40 bytes would give 32 at offset 0 and 8 at offset
        // 32.
        const bytes_view part = bytes.subspan(at, std::min(line_bytes, bytes.size() - at));
        lines.push_back(fmt::format("{:6}[{:3}]: {}", name, at, hex_text(part)));
    };
    for (size_t at = 0; at < superkey_t::size; at += line_bytes) {
        add("Value", vmr.ref(superkey_vmr_t::value).bytes, at);
        add("Mask", vmr.ref(superkey_vmr_t::mask).bytes, at);
    }
    for (size_t at = 0; at < hvx_tcam_result_info_st::size; at += line_bytes)
        add("Result", vmr.ref(superkey_vmr_t::result).bytes, at);
    return lines;
}

}  // namespace fwd
