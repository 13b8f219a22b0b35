// Addresses from text. What does not parse throws a control_error.
#pragma once

#include <string>
#include <string_view>

#include "base/endian.h"

namespace fwd {

mac_addr_t parse_mac(std::string_view text);  // 00:1b:21:0a:0b:0c
be32 parse_ipv4(std::string_view text);
ipv6_addr_t parse_ipv6(std::string_view text);

// "10.1.0.0/16" or "2001:db8::/32"; without a length, one host.
struct cp_prefix {
    cp_prefix(std::string_view text);
    cp_prefix(const char* text) : cp_prefix(std::string_view(text)) {}
    cp_prefix(const std::string& text) : cp_prefix(std::string_view(text)) {}
    cp_prefix(be32 ipv4, u8 bits) : length(bits) { store_le<be32>(address.data(), ipv4); }
    cp_prefix(const ipv6_addr_t& ipv6, u8 bits) : address(ipv6), length(bits), is_v6(true) {}

    bytes_view key() const { return bytes_view(address).first(is_v6 ? sizeof address : sizeof(be32)); }

    ipv6_addr_t address{};
    u8 length = 0;
    bool is_v6 = false;
};

}  // namespace fwd
