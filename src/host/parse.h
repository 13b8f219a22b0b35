// The parser shared by configuration sections and commands. Input is a sequence of words:
//
//   while (!in.at_end()) {
//       if (in.match("hostname", hostname) || in.match("plu", megabytes)) continue;
//       if (!in.match("lite")) return in.unknown();
//       lite = true;
//   }
#pragma once

#include <charconv>
#include <concepts>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"
#include "host/error.h"

namespace fwd {

class unformat_input_t {
public:
    explicit unformat_input_t(std::string_view text) : text_(text) {}

    // A command's arguments. A command that lacks one answers "unknown input `'", as every command's
    // parse error names what it could not take; elsewhere a missing word is "incomplete command".
    static unformat_input_t arguments(std::string_view text) {
        unformat_input_t in(text);
        in.command_ = true;
        return in;
    }

    // Takes the items in order, or takes nothing and returns false (though it may by then have
    // written the values of earlier items). An item is one of:
    //   "some words"       exactly these words
    //   an integer         a decimal number, or with 0x a hexadecimal one, that the variable can hold
    //   a std::string      any word
    //   bool(string_view)  a word that the function accepts, such as those below
    template <class... Items>
    [[nodiscard]] bool match(Items&&... items) {
        const std::string_view before = text_;
        if ((take(items) && ...)) return true;
        text_ = before;
        return false;
    }

    bool at_end() const { return rest().empty(); }

    // What has not been taken yet, without the space around it.
    std::string_view rest() const;

    // The error "unknown input `...'" with the rest of the line, or, but for a command, "incomplete
    // command" at its end.
    [[nodiscard]] maybe_error unknown();

    // That error, unless everything has been taken.
    [[nodiscard]] maybe_error expect_end() { return at_end() ? maybe_error{} : unknown(); }

    // The place to blame for an error: after the last word taken, or where unknown() found one.
    const char* position() const { return text_.data(); }

    // Takes one word; empty at the end.
    std::string_view word();

    // Moves past the space before the next word, so that position() is that word's.
    void skip_space();

private:
    bool take(const char* words);
    bool take(std::string& value) { return !at_end() && !(value = word()).empty(); }
    template <std::integral Integer>
    bool take(Integer& value);
    template <std::predicate<std::string_view> Parser>
    bool take(Parser& parser) {
        return !at_end() && parser(word());
    }

    std::string_view text_;
    bool command_ = false;
};

// Reads all of `word` as a number: in base 16 after "0x", else in `base`. On failure `value` stays.
template <std::integral Integer>
bool parse_integer(std::string_view word, Integer& value, int base = 10) {
    if (word.starts_with("0x")) word.remove_prefix(2), base = 16;
    Integer parsed{};
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), parsed, base);
    if (error != std::errc{} || end != word.data() + word.size()) return false;
    value = parsed;
    return true;
}

template <std::integral Integer>
bool unformat_input_t::take(Integer& value) {
    return parse_integer(word(), value);
}

// A hexadecimal number, with or without "0x".
template <std::integral Integer>
auto unformat_hex(Integer& value) {
    return [&value](std::string_view word) { return parse_integer(word, value, 16); };
}

// Addresses, into 4 and 16 bytes in network order.
struct unformat_ip4_address {
    std::span<u8, 4> address;
    bool operator()(std::string_view word) const;
};
struct unformat_ip6_address {
    std::span<u8, 16> address;
    bool operator()(std::string_view word) const;
};

// The bytes of the pairs of hexadecimal digits that the text begins with.
std::vector<u8> strtohex(std::string_view text);

// Fills `bytes` from the text's hexadecimal digits, whatever stands between them. Returns how many it filled.
size_t string_to_bytes_array(bytes_span bytes, std::string_view text);

}  // namespace fwd
