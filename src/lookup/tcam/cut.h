// Builds the cut blocks of a large linear table, on the key bytes that rule out most lines. They change how
// many lines a search compares, never its result.
#pragma once

#include "lookup/tcam/formats.h"

namespace fwd {

// ZERO bytes are never weighed; OTHER is whatever belongs to no other field.
enum keyfield_e {
    KEYFIELD_SIP,
    KEYFIELD_DIP,
    KEYFIELD_SP,
    KEYFIELD_DP,
    KEYFIELD_PKT_LEN,
    KEYFIELD_OTHER,
    KEYFIELD_ZERO,
    MAX_KEYFIELD
};

std::string_view get_keyfield_name(unsigned field);

// By field, a bit for each of the first 64 key bytes. All zero for a key that is not described.
using keyfield_row = std::array<u64, MAX_KEYFIELD>;
keyfield_row keyfield_bitmaps(u32 tcam_id, u32 protocol, u32 format);

struct cut_selection {
    logical_tcam_id_e logical_tcam_id;
    u32 group_id;
    tcam_protocol_e protocol;
    linear_format_e format;
    unsigned width;  // of the weights that count
    std::array<u32, max_tcam_key_bytes> weight;
    std::array<u8, tcam_cuts> cut;
};
extern cut_selection last_cut_selection;  // for the operator

// The tables that have cut blocks. Whoever frees one counts it off.
extern unsigned num_cut_acls;

// How many blocks a new table is to have. Lite mode rations them.
size_t cut_blocks_for(linear_format_e format, size_t lines);

// Fills the zeroed blocks below the entry's finished table, and the entry's cut data.
void compile_cut(classification_entry_t& entry, std::span<multicut_st> blocks, size_t lines,
                 logical_tcam_id_e tcam_id, u32 group_id, tcam_protocol_e protocol);

}  // namespace fwd
