// A set of vports, in which the next member is found without visiting the others.
#pragma once

#include <bit>
#include <optional>

#include "base/types.h"

namespace fwd {

class tm_vport_set_t {
public:
    bool contains(u8 vport) const { return words_[vport / 64] >> vport % 64 & 1; }
    void insert(u8 vport) { words_[vport / 64] |= u64{1} << vport % 64; }
    void erase(u8 vport) { words_[vport / 64] &= ~(u64{1} << vport % 64); }

    unsigned size() const {
        unsigned members = 0;
        for (const u64 word : words_) members += std::popcount(word);
        return members;
    }
    u64 first_64() const { return words_[0]; }

    // The first vport from `from` on, round the end if need be, that is also a member of `other`.
    FWD_INLINE std::optional<u8> next_shared(const tm_vport_set_t& other, u8 from) const {
        u64 wanted = ~u64{0} << from % 64;
        for (unsigned n = 0; n <= words; n++, wanted = ~u64{0}) {
            const unsigned i = (from / 64 + n) % words;
            if (const u64 shared = words_[i] & other.words_[i] & wanted)
                return 64 * i + std::countr_zero(shared);
        }
        return {};
    }

private:
    static constexpr unsigned words = 4;
    u64 words_[words] = {};
};

}  // namespace fwd
