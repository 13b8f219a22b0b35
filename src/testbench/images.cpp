#include "testbench/images.h"

#include <cstdio>
#include <map>

#include "base/endian.h"
#include "host/parse.h"
#include "lookup/fib.h"
#include "lookup/tcam/tcam.h"
#include "tables/memory.h"
#include "testbench/text_files.h"

namespace fwd {

namespace {

// ---- Table memory

maybe_error take_dram_line(const text_line& line) {
    const char* const text = line.text.c_str();
    if (is_blank_or_comment(text) || line.text.starts_with("LAT")) return {};

    u32 region, w[4], unused;
    u64 address, count;
    if (std::sscanf(text, "%x %lx: %x %x %x %x %u", &region, &address, w, w + 1, w + 2, w + 3, &unused) == 7)
        count = 1;
    else if (std::sscanf(text, "INIT16 %x %lx %lu %x %x %x %x %u", &region, &address, &count, w, w + 1, w + 2,
                         w + 3, &unused) != 8)
        return failure("Unexpected input in dram file {}, line {}\n{}\n", line.path, line.number, text);
    if (count == 0) return {};

    const be32 block[] = {be32(w[0]), be32(w[1]), be32(w[2]), be32(w[3])};
    const u64 size = std::min<u64>(count, UINT32_MAX) * sizeof block;
    const bytes_span memory = region_to_mmap_ptr(hvx_region_id_en(region), address, size);
    if (memory.empty()) return failure("Write out of memmap bounds, line {}\n{}\n", line.number, text);

    if (w[0] | w[1] | w[2] | w[3])  // the memory starts as zeros, and so its pages stay untouched
        for (u64 at = 0; at < size; at += sizeof block) std::memcpy(&memory[at], block, sizeof block);
    return {};
}

// ---- Prefix trees

// How many bits in front of a table's key name its tree; nothing for a table that has no trees.
std::optional<u32> selector_bits(u32 type) {
    if (type >= std::size(plu_tables) || !plu_tables[type].max_num_of_mtries) return std::nullopt;
    if (type == L2M4_G_TABLE_ID || type == L2M6_G_TABLE_ID) return 18;
    return plu_tables[type].max_num_of_mtries > 1 ? 16 : 0;
}

// Takes that many bits off the front, and returns them.
u32 shift_out(std::vector<u8>& bytes, u32 bits) {
    bytes.resize(bytes.size() + sizeof(u32));
    const u32 front = u64(load_be<u32>(bytes.data())) >> (32 - bits);
    bytes.erase(bytes.begin(), bytes.begin() + bits / 8);
    for (size_t i = 0; i + 1 < bytes.size(); ++i) bytes[i] = load_be<u16>(&bytes[i]) >> (8 - bits % 8);
    return front;
}

maybe_error take_prefix_line(const text_line& line) {
    const auto unexpected = [&] {
        return failure("Unexpected input in tbm file {}, line {}\n{}\n", line.path, line.number, line.text);
    };
    int type, length;
    if (std::sscanf(line.text.c_str(), "%d %d", &type, &length) != 2)
        return is_blank_or_comment(line.text) ? maybe_error{} : unexpected();
    const std::optional<u32> bits = selector_bits(type);
    if (!bits) {
        fmt::print("WARNING: ignoring unsupported PLU table type {} at  line {}\n", type, line.number);
        return {};
    }

    const size_t slash = line.text.find('/');
    if (slash == line.text.npos) return unexpected();
    unformat_input_t words(std::string_view(line.text).substr(slash + 1));
    std::vector<u8> key = strtohex(words.word());
    const u32 key_size = plu_tables[type].prefix_len, prefix_len = length - *bits;
    u32 leaf;
    if (prefix_len > key_size || 8 * key.size() < u32(length) ||
        !parse_integer(words.word().substr(0, 6), leaf, 16))
        return unexpected();

    const u32 selector = shift_out(key, *bits);
    key.resize(key_size / 8);
    mtrie_prefix_sanitize(key_size, key.data(), prefix_len);
    const dpa_fib_rc result = vekfib_insert(type, leaf, selector, prefix_len, key);
    const bool tolerable = result == DPA_FIB_NO_ERROR || result == DPA_FIB_NO_MTRIE ||
                           result == DPA_FIB_MTRIE_LEAF_INDEX_INVALID;
    return tolerable ? maybe_error{} : unexpected();
}

// ---- TCAMs

using tcam_group = std::pair<logical_tcam_id_e, u32>;

// The image names a feature of the hardware's one TCAM, and its keys hold the group.
std::optional<tcam_group> group_of(u32 feature, const u8* value) {
    const u32 acl = load_le<u16>(value + 2) >> 1, policy = load_le<u16>(value + 1);
    // clang-format off
    switch (feature) {
    case 10:                   return tcam_group{TCAM_ID_IPV4_ACL, acl};
    case 14:                   return tcam_group{TCAM_ID_IPV6_ACL, acl};
    case 7: case 8: case 9:    return tcam_group{TCAM_ID_L2_ACL, acl};
    case 15: case 16: case 17: return tcam_group{TCAM_ID_QOS, policy};
    case 26:                   return tcam_group{TCAM_ID_IPV4_LI, 0};
    case 27:                   return tcam_group{TCAM_ID_IPV6_LI, 0};
    case 1: case 29: case 30:  return tcam_group{TCAM_ID_PBR, policy};
    case 32:                   return tcam_group{TCAM_ID_EDPL, 0};
    default:                   return std::nullopt;
    }
    // clang-format on
}

maybe_error take_tcam_line(const text_line& line, std::map<tcam_group, u32>& lines_written) {
    constexpr u32 last_group = 4999;
    u32 feature;
    int unused;
    std::string value_text, mask_text, result_text;
    if (!unformat_input_t(line.text).match(feature, unused, value_text, mask_text, result_text))
        return failure("Invalid tcam entry, line {}\n{}\n", line.number, line.text);

    superkey_t value{}, mask{};
    hvx_tcam_result_info_st result{};
    string_to_bytes_array(value.bytes, value_text);
    string_to_bytes_array(result.bytes, result_text);
    for (size_t i = string_to_bytes_array(mask.bytes, mask_text); i--;) value.bytes[i] &= mask.bytes[i];

    const std::optional<tcam_group> group = group_of(feature, &value.bytes[0]);
    if (!group) return failure("Unknown feature id {}\n", feature);
    const auto [tcam, id] = *group;
    if (id > last_group) return failure("invalid group id {} on line {}\n{}\n", id, line.number, line.text);

    using f = superkey_vmr_t;
    const f vmr = f{}.set(f::value, value).set(f::mask, mask).set(f::result, result);
    const u32 n = lines_written[*group]++;
    if (write_line(tcam, id, n + 1, n, 1, {&vmr, 1})) return {};
    return failure("write line failed {} on line {}\n{}\n", -1, line.number, line.text);
}

}  // namespace

maybe_error init_dram() {
    std::puts("Initializing memory map");
    return for_each_line("SIM_NPU_rsrce_dram", "Couldn't open dram file", take_dram_line);
}

maybe_error init_fib() {
    std::puts("Initializing fib");
    return for_each_line("SIM_NPU_rsrce_plu.tbm_in", "Couldn't open tbm file", take_prefix_line);
}

maybe_error init_tcam() {
    std::puts("Initializing tcam");
    std::map<tcam_group, u32> lines_written;
    if (auto error =
            for_each_line("translated.tcam.in", "Couldn't open tcam file",
                          [&](const text_line& line) { return take_tcam_line(line, lines_written); }))
        return error;
    for (const auto& [group, lines] : lines_written)
        if (!compile_group(group.first, group.second))
            return failure("compile_group failed {} on tcam {} group {}\n", -1, u32(group.first),
                           group.second);
    return {};
}

}  // namespace fwd
