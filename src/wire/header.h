// What all packet headers share: they have no alignment, and are laid over bytes only once these are
// known to be there.
#pragma once

#include <type_traits>

#include "base/endian.h"

namespace fwd {

// The header at the front of `bytes`, or null if they are too few.
template <class Header, class Byte>
FWD_INLINE auto* header_in(std::span<Byte> bytes) {
    static_assert(alignof(Header) == 1);
    using result = std::conditional_t<std::is_const_v<Byte>, const Header, Header>;
    return bytes.size() >= sizeof(Header) ? reinterpret_cast<result*>(bytes.data()) : nullptr;
}

// The header at `place`, where an earlier step has checked the length.
template <class Header>
FWD_INLINE Header& header_at(u8* place) {
    static_assert(alignof(Header) == 1);
    return *reinterpret_cast<Header*>(place);
}
template <class Header>
FWD_INLINE const Header& header_at(const u8* place) {
    return header_at<Header>(const_cast<u8*>(place));
}

// A header's first byte.
template <class Header>
FWD_INLINE auto* start_of(Header& header) {
    return reinterpret_cast<std::conditional_t<std::is_const_v<Header>, const u8, u8>*>(&header);
}

// `bytes` without the first `count`; empty if there are no more than that.
template <class Byte>
FWD_INLINE std::span<Byte> skip(std::span<Byte> bytes, size_t count) {
    return bytes.subspan(count < bytes.size() ? count : bytes.size());
}

}  // namespace fwd
