// The Internet checksum (RFC 1071) and its incremental update (RFC 1624). Values are in host order.
#pragma once

#include "base/endian.h"

namespace fwd {

FWD_INLINE constexpr u16 fold_sum(u64 sum) {
    sum = (sum >> 32) + u32(sum);
    sum = (sum >> 16) + u16(sum);
    sum = (sum >> 16) + u16(sum);
    return (sum >> 16) + sum;
}

namespace detail {

// The 16-bit words of `bytes`, added as they lie: the words in the other byte order would fold to the same
// checksum, swapped.
FWD_INLINE u64 word_sum(bytes_view bytes) {
    u64 sum = 0;
    size_t at = 0;
    // Unrolled, so that a header of known length takes a few adds and no loop.
#pragma GCC unroll 16
    for (; at + 4 <= bytes.size(); at += 4) sum += load_le<u32>(&bytes[at]);
    for (; at < bytes.size(); ++at) sum += bytes[at] << at % 2 * 8;
    return sum;
}

}  // namespace detail

// The one's-complement sum of `bytes` as 16-bit words, added to `initial`. Over a sound header it is 0xffff.
FWD_INLINE u16 ones_complement_sum(bytes_view bytes, u32 initial = 0) {
    const u16 own = byteswap(fold_sum(detail::word_sum(bytes)));
    return initial ? fold_sum(u64{own} + initial) : own;
}

// Whether the one's-complement sum of `bytes` is 0xffff, as over a sound header, without folding: a fold
// keeps a sum's value modulo 0xffff, since 2^16 is 1 modulo 0xffff, and takes any sum but 0 to between 1
// and 0xffff. So the folded sum is 0xffff where 0xffff divides a sum that is not 0, in either byte order.
// 0xffff is odd, so it divides just the multiples that its inverse modulo 2^64 takes to at most the
// largest quotient: a multiplication, where the compiler may choose a division of tens of clocks.
FWD_INLINE bool sums_to_ffff(bytes_view bytes) {
    constexpr u64 divisor = 0xffff, inverse = 0xfffe'fffe'fffe'ffff;
    static_assert(divisor * inverse == 1);
    const u64 sum = detail::word_sum(bytes);
    return sum != 0 && sum * inverse <= ~u64{0} / divisor;
}

// What belongs in the checksum field of `bytes`, which must hold 0 there.
FWD_INLINE u16 internet_checksum(bytes_view bytes, u32 initial = 0) {
    return ~ones_complement_sum(bytes, initial);
}

// The checksum after one word of 16 or 32 bits under it has changed.
FWD_INLINE constexpr u16 ipv4_incremental_checksum_long(u16 checksum, u32 old_word, u32 new_word) {
    const i32 sum = i32(old_word >> 16) + u16(old_word) - i32(new_word >> 16) - u16(new_word) + checksum;
    return fold_sum(u32(sum > 0 ? sum : sum - 1));  // the borrow goes round, as a carry does
}

}  // namespace fwd
