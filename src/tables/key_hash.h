// The hashes that the agent, the data plane and other processes must compute alike, bit for bit.
//
// All end in the final mix of the public lookup3 hash. The key hash is not lookup3's own: it sums
// big-endian words without mixing between them.
#pragma once

#include "base/endian.h"
#include "tables/numbers.h"

namespace fwd {

namespace detail {

struct hash_words {
    u32 p, q, r;

    FWD_INLINE constexpr u32 short_mix() {
        r = (r ^ q) - std::rotl(q, 14);
        p = (p ^ r) - std::rotl(r, 11);
        q = (q ^ p) - std::rotl(p, 25);
        return r = (r ^ q) - std::rotl(q, 16);
    }
    FWD_INLINE constexpr u32 full_mix() {
        short_mix();
        p = (p ^ r) - std::rotl(r, 4);
        q = (q ^ p) - std::rotl(p, 14);
        return (r ^ q) - std::rotl(q, 24);
    }
};

inline constexpr u32 hash_seed = 0xdeadbeef;

}  // namespace detail

// How many bytes of a key the function covers, and a search compares.
constexpr u32 hash_key_length(hash_func_type_en type) {
    constexpr u8 lengths[] = {0, 4, 8, 9, 10, 5, 6, 34, 18, 15, 20, 24, 40};
    return type < sizeof lengths ? lengths[type] : 0;
}

// The hash behind load balancing.
FWD_INLINE constexpr u32 hash_3_tuple(u32 a, u32 b, u32 c) { return detail::hash_words{b, a, c}.full_mix(); }

// The hash of a hash table's key. With a constant `type` it is a few instructions without a branch.
FWD_INLINE u32 generic_hash_func(hash_func_type_en type, const u8* key) {
    const auto w = [key](int index) { return load_be<u32>(key + 4 * index); };
    const auto h = [key](int offset) { return u32{load_be<u16>(key + offset)}; };
    const auto mix = [](u32 p, u32 q, u32 r) {
        constexpr u32 start = detail::hash_seed + 8;
        return detail::hash_words{start + p, start + q, start + r}.full_mix();
    };
    switch (type) {
    case HASH_32B_TO_32B: return detail::hash_words{detail::hash_seed + 4, w(0), 0}.short_mix();
    case HASH_64B_TO_32B: return detail::hash_words{w(1), w(0), 0}.short_mix();
    case HASH_40B_TO_32B: return mix(key[4], w(0), 0);
    case HASH_48B_TO_32B: return mix(h(4), w(0), 0);
    case HASH_72B_TO_32B: return mix(w(1), w(0), key[8]);
    case HASH_80B_TO_32B: return mix(w(1), w(0), h(8));
    case HASH_120B_TO_32B: return mix(w(1) + key[14], w(0) + h(12), w(2));
    case HASH_144B_TO_32B: return mix(w(1) + h(16), w(0) + w(3), h(10));  // without bytes 8 and 9
    case HASH_160B_TO_32B: return mix(w(1) + w(4), w(0) + w(3), w(2));
    case HASH_192B_TO_32B: return mix(w(1) + w(4), w(0) + w(3), w(2) + w(5));
    case HASH_272B_TO_32B: return mix(w(1) + w(4) + w(7), w(0) + w(3) + w(6), w(2) + w(5) + h(32));
    case HASH_320B_TO_32B:  // with word 5 twice
        return mix(w(1) + w(4) + w(6) + w(9), w(0) + w(3) + w(5) + w(8), w(2) + w(5) + w(7));
    default: return 0xffffffff;
    }
}

// An IPv6 address collapsed to a word, for LPTS keys: lookup3 over its four words as they lie in memory.
inline u32 bob_hash(const ipv6_addr_t& address) {
    const auto word = [&](int index) { return load_le<u32>(address.data() + 4 * index); };
    const auto stir = [](u32& x, u32& y, u32 z, int bits) {
        x = (x - y) ^ std::rotl(y, bits);
        y += z;
    };
    constexpr u32 start = detail::hash_seed + 16;
    u32 a = start + word(0), b = start + word(1), c = start + word(2);
    stir(a, c, b, 4);
    stir(b, a, c, 6);
    stir(c, b, a, 8);
    stir(a, c, b, 16);
    stir(b, a, c, 19);
    stir(c, b, a, 4);
    return detail::hash_words{a + word(3), b, c}.full_mix();
}

}  // namespace fwd
