// The vocabulary types of the whole tree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fwd {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using std::size_t;

using bytes_view = std::span<const u8>;
using bytes_span = std::span<u8>;

// Addresses as they lie on the wire.
using mac_addr_t = std::array<u8, 6>;
using ipv6_addr_t = std::array<u8, 16>;

inline constexpr size_t cache_line_bytes = 64;

// For the few small functions whose call would cost more than their body on the packet path.
#define FWD_INLINE [[gnu::always_inline]] inline
// For the rare branch of a hot function: kept out of its way in the instruction cache.
#define FWD_COLD [[gnu::cold, gnu::noinline]]

// A pointer that is as const as what holds it: through a const holder what it points to only reads, so that
// a struct of such pointers, seen as const, gives no way to write through any of them. Else it is the
// pointer it holds. It is copied only from a holder that may write, lest a copy out of a const one write.
template <class T>
class held_ptr {
public:
    held_ptr() = default;
    constexpr explicit held_ptr(T* to) : to_(to) {}
    held_ptr(held_ptr&) = default;
    held_ptr(held_ptr&&) = default;
    held_ptr& operator=(held_ptr&) = default;
    held_ptr& operator=(held_ptr&&) = default;
    constexpr held_ptr& operator=(T* to) {
        to_ = to;
        return *this;
    }

    constexpr T* get() { return to_; }
    constexpr const T* get() const { return to_; }
    constexpr operator T*() { return to_; }              // NOLINT: it stands for the pointer
    constexpr operator const T*() const { return to_; }  // NOLINT
    constexpr T* operator->() { return to_; }
    constexpr const T* operator->() const { return to_; }
    constexpr T& operator*() { return *to_; }
    constexpr const T& operator*() const { return *to_; }
    constexpr held_ptr& operator+=(std::ptrdiff_t n) {
        to_ += n;
        return *this;
    }
    constexpr held_ptr& operator-=(std::ptrdiff_t n) {
        to_ -= n;
        return *this;
    }

private:
    T* to_ = nullptr;
};

// A run of objects that is as const as what holds it, and copied as a held_ptr is: through a const holder
// they only read.
template <class T>
class held_span {
public:
    held_span() = default;
    constexpr explicit held_span(std::span<T> run) : run_(run) {}
    held_span(held_span&) = default;
    held_span(held_span&&) = default;
    held_span& operator=(held_span&) = default;
    held_span& operator=(held_span&&) = default;

    constexpr std::span<T> get() { return run_; }
    constexpr std::span<const T> get() const { return run_; }
    constexpr size_t size() const { return run_.size(); }
    constexpr T* data() { return run_.data(); }
    constexpr const T* data() const { return run_.data(); }
    constexpr T& operator[](size_t index) { return run_[index]; }
    constexpr const T& operator[](size_t index) const { return run_[index]; }

private:
    std::span<T> run_;
};

}  // namespace fwd
