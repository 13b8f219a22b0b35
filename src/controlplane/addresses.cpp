/*
 * Text becomes addresses and prefixes by way of the C library, and what it refuses ends in
 * reject(), which throws. cp_prefix takes the part before the slash as an address, whose family
 * sets the longest length, and then reads the length itself.
 */
#include "controlplane/addresses.h"

#include <charconv>

#include <arpa/inet.h>
#include <netinet/ether.h>

#include <fmt/core.h>

#include "controlplane/sockets.h"

namespace fwd {
namespace {

[[noreturn]] void reject(std::string_view text, std::string_view kind) {
    throw control_error(fmt::format("\"{}\" is not {}", text, kind));
}

template <class Address>
Address parse_ip(int family, std::string_view text, std::string_view kind) {
    Address address;
    // The C call needs a closing NUL, which a string_view need not have, hence the copy. It
    // answers 1 for success alone.
    if (inet_pton(family, std::string(text).c_str(), &address) != 1) reject(text, kind);
    return address;
}

}  // namespace

mac_addr_t parse_mac(std::string_view text) {
    ether_addr address;
    if (!ether_aton_r(std::string(text).c_str(), &address)) reject(text, "a MAC address");
    return std::to_array(address.ether_addr_octet);
}

be32 parse_ipv4(std::string_view text) { return parse_ip<be32>(AF_INET, text, "an IPv4 address"); }

ipv6_addr_t parse_ipv6(std::string_view text) {
    return parse_ip<ipv6_addr_t>(AF_INET6, text, "an IPv6 address");
}

cp_prefix::cp_prefix(std::string_view text) {
    const std::string_view host = text.substr(0, text.find('/'));
    *this = host.find(':') == host.npos ? cp_prefix(parse_ipv4(host), 32) : cp_prefix(parse_ipv6(host), 128);
    if (host.size() == text.size()) return;

    // A length with a leading zero is refused, as an address with one is.
    const u8 longest = length;
    const std::string_view digits = text.substr(host.size() + 1);
    const char* const end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, length);
    if (error != std::errc{} || stop != end || length > longest || (digits.size() > 1 && digits[0] == '0'))
        reject(text, "a prefix");
}

}  // namespace fwd
