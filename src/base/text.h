// Text for people: a bounded sink, and the usual forms of addresses and bytes.
#pragma once

#include <string>
#include <string_view>

#include <fmt/core.h>

#include "base/types.h"

namespace fwd {

// Writes into a caller's buffer, always with a closing NUL, and goes on counting what does not fit.
class bounded_text {
public:
    explicit bounded_text(std::span<char> buffer);

    void append(std::string_view text);
    template <class... Args>
    void print(fmt::format_string<Args...> format, Args&&... args) {
        vprint(format, fmt::make_format_args(args...));
    }

    size_t length() const { return length_; }  // of the complete text
    bool cut() const { return length_ >= buffer_.size(); }
    std::string_view view() const;  // what the buffer holds

private:
    void vprint(fmt::string_view format, fmt::format_args args);
    size_t room() const { return cut() ? 0 : buffer_.size() - 1 - length_; }
    void grow(size_t count);

    std::span<char> buffer_;
    size_t length_ = 0;
};

std::string mac_text(const mac_addr_t& address);    // 00:1b:21:0a:0b:0c
std::string ipv4_text(u32 host_order);              // 10.0.0.1
std::string ipv6_text(const ipv6_addr_t& address);  // 2001:db8::1
std::string hex_text(bytes_view bytes, std::string_view separator = "");

}  // namespace fwd
