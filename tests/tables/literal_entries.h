// Translations checked on literal bytes, so that an offset which both sides get wrong does not cancel out.
//
// An image is written as its places that are not zero: "2.5" is bit 5 of byte 2, and "12:0a0b" is two bytes
// from byte 12 on. What names the same bit twice clears it again.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tables/translate/translate.h"

namespace fwd::literal {

// Longer than any record, so that a write behind an entry shows.
inline std::vector<u8> image(const std::string& places) {
    std::vector<u8> bytes(384);
    std::istringstream words(places);
    for (std::string word; words >> word;) {
        size_t mark;
        size_t at = std::stoul(word, &mark);
        if (word[mark] == '.') {
            bytes.at(at) ^= 1 << (word[mark + 1] - '0');
            continue;
        }
        for (size_t i = mark + 1; i < word.size(); i += 2)
            bytes.at(at++) ^= std::stoul(word.substr(i, 2), nullptr, 16);
    }
    return bytes;
}

inline std::string places_of(const std::vector<u8>& bytes) {
    std::ostringstream text;
    for (size_t i = 0; i < bytes.size(); i++)
        if (bytes[i]) text << std::dec << i << ':' << std::hex << bytes[i] / 16 << bytes[i] % 16 << ' ';
    return text.str();
}

inline constexpr const char* refused = nullptr;

struct row {
    const char* logical;
    const char* physical;  // or `refused`
};

// Each row is laid over `base`, on both sides.
inline void expect_entries(str_numbers_en table, row base, std::initializer_list<row> rows,
                           decltype(&hvx_l2p_result_xlate) translate = hvx_l2p_result_xlate) {
    for (const row& one : rows) {
        SCOPED_TRACE("table " + std::to_string(table) + ", logical " + one.logical);
        std::vector<u8> out = image("");
        const trans_layer_rc rc =
            translate(table, image(std::string(base.logical) + " " + one.logical), out, {});
        EXPECT_EQ(rc, one.physical ? OK_pushHW : Not_OK);
        if (!one.physical) continue;
        EXPECT_EQ(places_of(out), places_of(image(std::string(base.physical) + " " + one.physical)));
    }
}

inline void expect_entries(str_numbers_en table, std::initializer_list<row> rows) {
    expect_entries(table, {"", ""}, rows);
}

inline void expect_keys(str_numbers_en table, std::initializer_list<row> rows) {
    expect_entries(table, {"", ""}, rows, hvx_l2p_key_xlate);
}

}  // namespace fwd::literal
