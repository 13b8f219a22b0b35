// The simple classifier: a QoS policy that looks at one small field becomes an array by that field's value.
#include <algorithm>

#include "lookup/tcam/group.h"

namespace fwd {
namespace {

using key_f = superkey_t;

// A row's place in the array is its format number, so rows and enum must keep one order.
// `positions` is the length of the compiled array. For the DSCP and COS rows it is one more than
// `expand_line` covers, and that last position keeps what `compile_sce` filled in.
struct sce_format_row {
    std::string_view name;
    u64 fields;  // a group qualifies if it uses exactly these
    unsigned positions;
    u64 ignored_fields = 0;
};

// By sce_format_e.
constexpr sce_format_row sce_formats[] = {
    {"DSCP_V4", key_tos_exp | key_only_ipv4, sce_dscp_values + 1},
    {"DSCP_V6", key_tos_exp | key_only_ipv6, sce_dscp_values + 1},
    {"DSCP_V4_V6", key_tos_exp | key_protocol_pair, sce_dscp_values + 1},
    {"QOS_GROUP", key_qos_group, sce_qos_group_values,
     key_only_ipv4 | key_only_ipv6 | key_only_mpls | key_protocol_pair},
    {"PREC/EXP", key_tos_exp | key_only_mpls | key_protocol_pair, 2 * sce_3_bit_values},
    {"COS", key_cos, sce_3_bit_values + 1},
    {"class-default", 0, 0},
};

// Nothing is returned for a group that no row fits, and the caller then builds linear tables. A
// group on QoS group and `key_only_ipv4` still fits its row, which ignores the latter; one on COS
// and `key_only_ipv4` fits none.
std::optional<sce_format_e> choose_format(const key_summary64_t& summary) {
    constexpr u8 precedence_and_exp = 0xE7;
    const auto* row = std::ranges::find_if(sce_formats, [&](const sce_format_row& format) {
        return (summary.active_key_fields & ~format.ignored_fields) == format.fields;
    });
    if (row == std::end(sce_formats)) return std::nullopt;
    const auto format = sce_format_e(row - sce_formats);
    // 0xE7 is the top three bits, the precedence, and the low three, the EXP. A mask of 0xFF also
    // tests bits 3 and 4, which an array of 3-bit positions cannot tell apart.
    if (format == SCE_PREC_EXP && summary.masks[key_f::tos_exp] != precedence_and_exp) return std::nullopt;
    return format;
}

// The byte of a mask or a value that holds the format's field.
u8 field_byte(sce_format_e format, const superkey_t& key) {
    if (format == SCE_QOS_GROUP) return key[key_f::qos_group];
    return format == SCE_COS ? key[key_f::outer_vlan / hvx_tcam_vlan_st::cos] : key[key_f::tos_exp];
}

// Stores the line's result at every position that the line matches.
void expand_line(sce_format_e format, const superkey_vmr_t& line, u32 result, u32* table) {
    const superkey_t &line_mask = line.ref(line.mask), &line_value = line.ref(line.value);
    const u8 mask = field_byte(format, line_mask), value = field_byte(format, line_value);
    const auto expand = [&](unsigned first, unsigned count, u8 field_mask, u8 field_value) {
        // A field mask of 0 with value 0 fills the whole range; a value bit outside the mask fits
        // no position.
        for (unsigned x = 0; x < count; x++)
            if ((x & field_mask) == field_value) table[first + x] = result;
    };
    switch (format) {
    case SCE_QOS_GROUP: return expand(0, sce_qos_group_values, mask, value);
    case SCE_COS: return expand(0, sce_3_bit_values, mask, value);
    case SCE_PREC_EXP:
        // Only a line bound to MPLS writes the second half, by its low three bits: EXP value 5 is
        // position 5 of that half.
        if (line_mask[key_f::l3_type] == 0b11 && line_value[key_f::l3_type] == TCAM_PROTO_MPLS)
            return expand(sce_3_bit_values, sce_3_bit_values, mask, value % sce_3_bit_values);
        // Precedence sits in the top bits: mask 0xE0 and value 0xA0 become 7 and 5.
        return expand(0, sce_3_bit_values, mask >> 5, value >> 5);
    // Mask 0xFC and value 0xB8 become 0x3F and 46, so one position is set.
    default: return expand(0, sce_dscp_values, mask >> 2, value >> 2);
    }
}

}  // namespace

// The group must have lines and a result for each, as the first and last are read unchecked;
// `compile_tables` handles an empty group before it comes here.
std::optional<compiled_table> compile_sce(const group_info_t& group) {
    const auto format = choose_format(group.key_summary);
    if (!format) return std::nullopt;
    const std::vector<u32>& results = group.tcam_result_indexes;
    // No field is tested, so the first line wins for every packet and no array is needed.
    if (format == SCE_CLASS_DEFAULT)
        return compiled_table{classification_entry_t::class_default(results.front())};

    compiled_table compiled;
    const unsigned positions = sce_formats[*format].positions;
    auto* table = reinterpret_cast<u32*>(compiled.allocate(positions * sizeof(u32)));
    compiled.entry = classification_entry_t::simple(*format, table);

    // A last line with field mask 0 must also reach the positions that `expand_line` does not
    // write, so its result is the fill. Otherwise unmatched positions hold 0, a miss.
    const bool ends_with_default = field_byte(*format, group.vmr.back()[superkey_vmr_t::mask]) == 0;
    std::fill_n(table, positions, ends_with_default ? results.back() : 0);
    // Backwards, so that an earlier line overwrites a later one.
    for (size_t line = results.size(); line-- > 0;)
        expand_line(*format, group.vmr[line], results[line], table);
    return compiled;
}

std::string_view get_tcam_format_name_sce(unsigned format) {
    return format < std::size(sce_formats) ? sce_formats[format].name : "<invalid>";
}

// Looks at the format number alone, not at `is_simple()`, so the caller must know that the entry
// is a simple one. The class default has no array and gives an empty span.
std::span<const u32> sce_table_of(const classification_entry_t& entry) {
    if (entry.format() >= SCE_CLASS_DEFAULT) return {};
    return {entry.table<u32>(), sce_formats[entry.format()].positions};
}

}  // namespace fwd
