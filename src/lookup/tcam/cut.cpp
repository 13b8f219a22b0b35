/*
 * Chooses four key bytes on which a table's lines refuse the most values, then marks, for each
 * value of those bytes, the lines that still accept it. A caller first asks cut_blocks_for how
 * many blocks to reserve, and compile_cut later fills them from the finished slots. To do so it
 * has select_cut weigh the bytes over all lines and pick the cuts one after another. num_cut_acls
 * links the two calls: compile_cut raises it, and cut_blocks_for reads it in lite mode.
 */
#include "lookup/tcam/cut.h"

namespace fwd {

cut_selection last_cut_selection;
unsigned num_cut_acls;

namespace {

constexpr unsigned described_bytes = 64;
constexpr unsigned lite_cut_tables = 16;

// Both ends are included, and first <= last <= 63 must hold: span(8, 9) shifts all ones right by
// 62, which leaves 0b11, and then left to 0x300.
constexpr u64 span(unsigned first, unsigned last) { return ~u64{0} >> (63 - last + first) << first; }

struct described_key {
    logical_tcam_id_e tcam_id;
    tcam_protocol_e protocol;
    linear_format_e format;
    u64 sip, dip, sp, dp, pkt_len, zero;
};

// clang-format off
constexpr described_key described_keys[] = {
    {TCAM_ID_IPV4_ACL, {},              LINEAR_32B,        span(0, 3),   span(4, 7),   span(10, 11), span(8, 9),   0,            span(16, 17) | span(28, 31)},
    {TCAM_ID_IPV4_ACL, {},              LINEAR_16B_V4_ACL, span(0, 3),   span(4, 7),   span(10, 11), span(8, 9),   0,            span(12, 14)},
    {TCAM_ID_IPV6_ACL, {},              LINEAR_64B,        span(4, 19),  span(20, 35), span(38, 39), span(36, 37), 0,            span(0, 3) | span(60, 63)},
    {TCAM_ID_IPV6_ACL, {},              LINEAR_48B_V6_ACL, span(4, 19),  span(20, 35), span(38, 39), span(36, 37), 0,            span(44, 47)},
    {TCAM_ID_IPV6_ACL, {},              LINEAR_32B_V6_ACL, span(0, 7),   span(8, 15),  span(18, 19), span(16, 17), 0,            span(28, 31)},
    {TCAM_ID_QOS,      TCAM_PROTO_IPV4, LINEAR_48B,        span(0, 3),   span(4, 7),   span(10, 11), span(8, 9),   span(28, 29), span(36, 37) | span(44, 47)},
    {TCAM_ID_QOS,      TCAM_PROTO_IPV6, LINEAR_64B,        span(4, 19),  span(20, 35), span(38, 39), span(36, 37), span(50, 51), span(0, 3) | span(60, 63)},
    {TCAM_ID_QOS,      TCAM_PROTO_MPLS, LINEAR_16B,        0,            0,            0,            0,            0,            span(8, 9) | span(12, 15)},
    {TCAM_ID_IPV4_LI,  {},              LINEAR_32B,        span(12, 15), span(16, 19), span(10, 11), span(8, 9),   0,            span(3, 3) | span(28, 31)},
    {TCAM_ID_IPV6_LI,  {},              LINEAR_64B,        span(12, 27), span(28, 43), span(10, 11), span(8, 9),   0,            span(3, 3) | span(60, 63)},
    {TCAM_ID_PBR,      TCAM_PROTO_IPV4, LINEAR_32B,        span(0, 3),   span(4, 7),   span(10, 11), span(8, 9),   span(28, 29), span(28, 31) | span(36, 37)},
    {TCAM_ID_PBR,      TCAM_PROTO_IPV6, LINEAR_80B,        span(4, 19),  span(20, 35), span(38, 39), span(36, 37), span(50, 51), span(2, 3) | span(60, 63)},
    {TCAM_ID_PBR,      TCAM_PROTO_MPLS, LINEAR_32B,        0,            0,            0,            0,            0,            span(2, 3) | span(28, 31)},
    {TCAM_ID_EDPL,     {},              LINEAR_48B,        0,            0,            0,            0,            0,            0},
};
// clang-format on

// How many of a key byte's 256 values a line rules out.
u32 values_refused(u8 mask, u8 value) { return value & ~mask ? 256 : 256 - (256 >> std::popcount(mask)); }

// A mask byte of 0xF0 with its value inside the mask accepts 256 >> 4 = 16 values and adds 240; a
// value bit outside the mask accepts nothing and adds 256. Zero bytes are skipped because the end
// of a slot's mask holds the line's result, which would otherwise be weighed as a mask.
void compute_weight(cut_selection& selection, const classification_entry_t& entry, size_t lines,
                    u64 zero_bytes) {
    for (size_t line = 0; line < lines; line++) {
        const linear_slot slot(entry, line);
        for (unsigned byte = 0; byte < selection.width; byte++)
            if (!(zero_bytes >> byte & 1))
                selection.weight[byte] += values_refused(slot.mask[byte], slot.value[byte]);
    }
}

// The heaviest byte; among equals one of the addresses or ports, and the last.
u8 heaviest_byte(std::span<const u32> weight, const keyfield_row& fields) {
    const u32 most = std::ranges::max(weight);
    u64 heaviest = 0;
    for (size_t byte = 0; byte < weight.size(); byte++) heaviest |= u64{weight[byte] == most} << byte;
    for (const keyfield_e preferred : {KEYFIELD_DIP, KEYFIELD_SIP, KEYFIELD_DP, KEYFIELD_SP})
        if (const u64 bytes = heaviest & fields[preferred]) return std::bit_width(bytes) - 1;
    // With all weights at zero, a format with addresses has already returned its last destination
    // byte above, so byte 0 is left for keys without addresses or ports.
    return most ? std::bit_width(heaviest) - 1 : 0;
}

void select_cut(cut_selection& selection, const classification_entry_t& entry, size_t lines) {
    const keyfield_row fields =
        keyfield_bitmaps(selection.logical_tcam_id, selection.protocol, selection.format);
    if (!fields[KEYFIELD_ZERO]) return;  // all four cuts stay on byte 0
    // The field maps have 64 bits, so an 80-byte key is cut only within its first 64 bytes. The
    // shifts in heaviest_byte rely on this too.
    selection.width = std::min(selection.width, described_bytes);
    compute_weight(selection, entry, lines, fields[KEYFIELD_ZERO]);

    // Only this copy is worn down; the selection keeps the full weights for last_cut_selection.
    auto weight = selection.weight;
    for (u8& cut : selection.cut) {
        // Twelve IPv4 access-list lines for single destination hosts give bytes 4 to 7 a weight of
        // 12 * 255 = 3060 each. If none weighs more, byte 7 is cut first and bytes 4 to 6 fall to
        // 1530, so a source byte above that goes next.
        cut = heaviest_byte(std::span(weight).first(selection.width), fields);
        weight[cut] = 0;
        // The rest of its field counts half, so that the next cut tends to come from another.
        const u64 field = *std::ranges::find_if(fields, [&](u64 bytes) { return bytes >> cut & 1; });
        for (unsigned byte = 0; byte < selection.width; byte++) weight[byte] >>= field >> byte & 1;
    }
}

}  // namespace

std::string_view get_keyfield_name(unsigned field) {
    constexpr std::string_view names[] = {"SIP", "DIP", "SP", "DP", "PKT_LEN", "OTHER", "ZERO"};
    return field < MAX_KEYFIELD ? names[field] : "<invalid>";
}

// OTHER also has bits past the end of a short key, so a caller must stop at the format's width.
keyfield_row keyfield_bitmaps(u32 tcam_id, u32 protocol, u32 format) {
    for (const described_key& key : described_keys) {
        if (key.tcam_id != tcam_id || key.protocol != protocol || key.format != format) continue;
        const u64 other = ~(key.sip | key.dip | key.sp | key.dp | key.pkt_len | key.zero);
        return {key.sip, key.dip, key.sp, key.dp, key.pkt_len, other, key.zero};
    }
    return {};
}

size_t cut_blocks_for(linear_format_e format, size_t lines) {
    if (lines < linear_formats[format].cut_threshold) return 0;
    if (table_memory.lite && num_cut_acls >= lite_cut_tables) return 0;
    return (lines + cut_line_st::lines - 1) / cut_line_st::lines;
}

void compile_cut(classification_entry_t& entry, std::span<multicut_st> blocks, size_t lines,
                 logical_tcam_id_e tcam_id, u32 group_id, tcam_protocol_e protocol) {
    const auto format = linear_format_e(entry.format());
    cut_selection selection{tcam_id, group_id, protocol, format, linear_formats[format].width};
    select_cut(selection, entry, lines);

    // Must come before cut_summary_of, which finds the summary through block_length and the
    // table's address, not through `blocks`. So the blocks must end where the table begins, and
    // the summary below them must be zeroed as well, since bits are only ORed in.
    entry.cut_data = {.block_length = u8(blocks.size()), .byte_offset = selection.cut};
    const cut_summary summary = cut_summary_of(entry);
    for (size_t line = 0; line < lines; line++) {
        const linear_slot slot(entry, line);
        const size_t number = line / cut_line_st::lines;
        multicut_st& block = blocks[number];
        const unsigned word = line % cut_line_st::lines / 64, bit = 63 - line % 64;
        for (unsigned cut = 0; cut < tcam_cuts; cut++) {
            const u8 mask = slot.mask[selection.cut[cut]], value = slot.value[selection.cut[cut]];
            for (unsigned x = 0; x < 256; x++) {
                if ((x & mask) != value) continue;
                block.blocks[cut][x].bitvec[word] |= u64{1} << bit;
                const_cast<u8*>(reinterpret_cast<const u8*>(summary.of(cut, x)))[number] |= 1 << word;
            }
        }
    }
    last_cut_selection = selection;
    num_cut_acls++;
}

}  // namespace fwd
