// The shorter forms in which the software TCAM keeps the commonest access-list keys. Each ends in the word
// that holds a line's result index.
#pragma once

#include "tables/tcam/keys.h"

namespace fwd {

enum class compressed_protocol : u8 { other, tcp, udp, icmp };

struct compressed_ipv4_acl_key_st : record<compressed_ipv4_acl_key_st, 16> {
    FIELD_BE(src_ip, 0, 0, 32);
    FIELD_BE(dst_ip, 4, 0, 32);
    FIELD_BE(src_port, 8, 0, 16);
    FIELD_BE(dst_port, 10, 0, 16);
    FIELD(result_index, 12, 0, 24);
    FIELD(non_first_fragment, 12, 29, 1);
    FIELD(ip_protocol, 12, 30, 2);  // a compressed_protocol
};
using compressed_ipv4_acl_key_fields_st = compressed_ipv4_acl_key_st;

struct compressed_ipv6_48B_acl_key_st : record<compressed_ipv6_48B_acl_key_st, 48> {
    FIELD(pkt_len, 0, 0, 16);
    FIELD(eh_flags, 2, 0, 16);
    BYTES(src_addr, 4, 16);
    BYTES(dest_addr, 20, 16);
    NESTED(l4_ports_st, l4_ports, 36);
    FIELD(prot_tcp_flags, 40, 0, 8);
    FIELD(bf, 41, 0, 8);
    FIELD(ttl, 42, 0, 8);
    FIELD(tc, 43, 0, 8);
    FIELD(result_index, 44, 0, 32);
};

// With the upper halves of the addresses only.
struct compressed_ipv6_32B_acl_key_st : record<compressed_ipv6_32B_acl_key_st, 32> {
    BYTES(src_addr, 0, 8);
    BYTES(dest_addr, 8, 8);
    NESTED(l4_ports_st, l4_ports, 16);
    FIELD(prot_tcp_flags, 20, 0, 8);
    FIELD(bf, 21, 0, 8);
    FIELD(ttl, 22, 0, 8);
    FIELD(tc, 23, 0, 8);
    FIELD(eh_flags, 24, 0, 16);
    FIELD(pkt_len, 26, 0, 16);
    FIELD(result_index, 28, 0, 32);
};

}  // namespace fwd
