/*
 * Narrows a view of the text from the front as words are taken, so undoing a read is just
 * restoring the old view, and converts single words to addresses and bytes.
 */
#include "host/parse.h"

#include <algorithm>

#include <arpa/inet.h>

namespace fwd {

namespace {

constexpr std::string_view SPACE = " \t\r\n";

// For nothing but space the search gives npos, which min turns into the size: an empty view that
// still points at the text's end, as position() needs.
std::string_view without_leading_space(std::string_view text) {
    return text.substr(std::min(text.find_first_not_of(SPACE), text.size()));
}

}  // namespace

std::string_view unformat_input_t::rest() const {
    const std::string_view text = without_leading_space(text_);
    // If no word is left, npos + 1 wraps to 0 and the result is empty.
    return text.substr(0, text.find_last_not_of(SPACE) + 1);
}

std::string_view unformat_input_t::word() {
    text_ = without_leading_space(text_);
    const std::string_view taken = text_.substr(0, text_.find_first_of(SPACE));
    text_.remove_prefix(taken.size());
    return taken;
}

void unformat_input_t::skip_space() { text_ = without_leading_space(text_); }

// Words read before a mismatch stay taken here; match() puts them back.
bool unformat_input_t::take(const char* words) {
    for (unformat_input_t wanted(words); !wanted.at_end();)
        if (wanted.word() != word()) return false;
    return true;
}

maybe_error unformat_input_t::unknown() {
    skip_space();
    if (at_end() && !command_) return failure("incomplete command");
    return failure("unknown input `{}'", unformat_input_t(text_.substr(0, text_.find('\n'))).rest());
}

bool unformat_ip4_address::operator()(std::string_view word) const {
    return inet_pton(AF_INET, std::string(word).c_str(), address.data()) == 1;
}

bool unformat_ip6_address::operator()(std::string_view word) const {
    return inet_pton(AF_INET6, std::string(word).c_str(), address.data()) == 1;
}

// Stops at the first pair that is not a number and ignores an odd last digit: "0a1b2" gives 0a 1b.
std::vector<u8> strtohex(std::string_view text) {
    std::vector<u8> bytes;
    for (u8 byte; text.size() >= 2 && parse_integer(text.substr(0, 2), byte, 16); text.remove_prefix(2))
        bytes.push_back(byte);
    return bytes;
}

// Bytes beyond the returned count keep their values.
size_t string_to_bytes_array(bytes_span bytes, std::string_view text) {
    std::string digits(text);
    std::erase_if(digits, [](unsigned char c) { return !std::isxdigit(c); });
    const std::vector<u8> all = strtohex(digits);
    const size_t count = std::min(all.size(), bytes.size());
    std::copy_n(all.begin(), count, bytes.begin());
    return count;
}

}  // namespace fwd
