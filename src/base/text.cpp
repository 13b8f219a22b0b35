/*
 * Text is put into a caller's buffer, and addresses and bytes into their usual forms. append() and
 * vprint() write at the end of view(), at most room() characters, and then give grow() the full
 * count, so length() goes on past a cut.
 */
#include "base/text.h"

#include <algorithm>

#include <arpa/inet.h>

#include <fmt/format.h>

namespace fwd {

bounded_text::bounded_text(std::span<char> buffer) : buffer_(buffer) { grow(0); }

void bounded_text::append(std::string_view text) {
    // Copied before grow(), which moves the end: with 8 bytes and length 5, four more characters
    // copy two, and length becomes 9.
    std::copy_n(text.data(), std::min(text.size(), room()), buffer_.data() + view().size());
    grow(text.size());
}

void bounded_text::vprint(fmt::string_view format, fmt::format_args args) {
    grow(fmt::vformat_to_n(buffer_.data() + view().size(), room(), format, args).size);
}

void bounded_text::grow(size_t count) {
    length_ += count;
    if (!buffer_.empty()) buffer_[view().size()] = '\0';
}

std::string_view bounded_text::view() const {
    return {buffer_.data(), buffer_.empty() ? 0 : std::min(length_, buffer_.size() - 1)};
}

std::string mac_text(const mac_addr_t& address) { return hex_text(address, ":"); }

std::string ipv4_text(u32 a) {
    return fmt::format("{}.{}.{}.{}", a >> 24, a >> 16 & 0xff, a >> 8 & 0xff, a & 0xff);
}

std::string ipv6_text(const ipv6_addr_t& address) {
    char text[INET6_ADDRSTRLEN];
    return inet_ntop(AF_INET6, address.data(), text, sizeof text);
}

std::string hex_text(bytes_view bytes, std::string_view separator) {
    return fmt::format("{:02x}", fmt::join(bytes, separator));
}

}  // namespace fwd
