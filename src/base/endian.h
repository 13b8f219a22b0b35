// Byte order: loads and stores at any alignment, and big-endian integers for wire structs.
#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstring>
#include <type_traits>

#include "base/types.h"

namespace fwd {

static_assert(std::endian::native == std::endian::little, "table memory and the protocol are little-endian");

template <std::unsigned_integral T>
FWD_INLINE constexpr T byteswap(T value) {
    if constexpr (sizeof(T) == 2) return __builtin_bswap16(value);
    if constexpr (sizeof(T) == 4) return __builtin_bswap32(value);
    if constexpr (sizeof(T) == 8) return __builtin_bswap64(value);
    return value;
}

// Any trivially copyable type, as it lies in memory.
template <class T>
FWD_INLINE T load_le(const void* from) {
    T value;
    std::memcpy(&value, from, sizeof value);
    return value;
}

template <class T>
FWD_INLINE void store_le(void* to, const std::type_identity_t<T>& value) {
    std::memcpy(to, &value, sizeof value);
}

template <std::unsigned_integral T>
FWD_INLINE T load_be(const void* from) {
    return byteswap(load_le<T>(from));
}

template <std::unsigned_integral T>
FWD_INLINE void store_be(void* to, std::type_identity_t<T> value) {
    store_le<T>(to, byteswap(value));
}

// An integer in network order. It has no alignment, so a struct of these needs no packing, and it
// converts neither way by itself, so a forgotten swap does not compile.
template <std::unsigned_integral T>
struct [[gnu::packed, gnu::may_alias]] big_endian {
    T raw;  // the bytes as they lie on the wire

    big_endian() = default;
    FWD_INLINE constexpr explicit big_endian(T host) : raw(byteswap(host)) {}
    FWD_INLINE static constexpr big_endian from_raw(T wire) { return big_endian(byteswap(wire)); }

    FWD_INLINE constexpr T value() const { return byteswap(raw); }
    FWD_INLINE constexpr void set(T host) { raw = byteswap(host); }
    FWD_INLINE constexpr bool operator==(const big_endian& other) const { return raw == other.raw; }
};

using be16 = big_endian<u16>;
using be32 = big_endian<u32>;
using be64 = big_endian<u64>;
static_assert(sizeof(be32) == 4 && alignof(be32) == 1);

// The bytes of a trivially copyable object.
template <class T>
bytes_view bytes_of(const T& object) {
    return {reinterpret_cast<const u8*>(&object), sizeof object};
}

template <class T>
bytes_span writable_bytes_of(T& object) {
    return {reinterpret_cast<u8*>(&object), sizeof object};
}

// A T made of the first bytes of `from`; those that are not there read as zero.
template <class T>
FWD_INLINE T zero_extended(bytes_view from) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (from.size() >= sizeof(T)) [[likely]] {
        T value;
        std::memcpy(&value, from.data(), sizeof value);  // of a fixed size: a few moves, no call
        return value;
    }
    T value{};
    if (!from.empty()) std::memcpy(&value, from.data(), from.size());
    return value;
}

}  // namespace fwd
