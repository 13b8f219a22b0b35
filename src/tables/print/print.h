// Table entries, hash keys and TCAM lines as text, for the show commands and the control plane.
//
// Each call writes into `buffer`, which ends in a NUL unless it is empty, and answers the length of the
// text. It stops after the first write that does not fit, so an answer of the buffer's size or more means
// that the text was cut: clamp it before advancing. Bytes that the caller does not supply read as 0.
#pragma once

#include <string>

#include "base/types.h"

namespace fwd {

// Room for the longest text, with plenty to spare.
inline constexpr size_t entry_text_size = 32767;

// The index to give for the result of a hash entry.
inline constexpr u32 no_entry_index = 0xffffffff;

// For a number that is no table's, it writes nothing and answers the buffer's size.
int snprintf_struct(int struct_id, std::span<char> buffer, bytes_view data, u32 index);

// The whole of that text, for a caller without a buffer.
std::string struct_text(int struct_id, bytes_view data, u32 index);

// `data` is the start of the hash entry: the table's id, then the key.
int snprintf_key_struct(int struct_id, std::span<char> buffer, bytes_view data);

// Both answer 0 for a TCAM or a protocol whose lines have no text.
int snprintf_tcam_value_mask(u32 tcam_id, u32 protocol, std::span<char> buffer, bytes_view value,
                             bytes_view mask, u32 width);
int snprintf_tcam_result(u32 tcam_id, u32 protocol, std::span<char> buffer, bytes_view data);

}  // namespace fwd
