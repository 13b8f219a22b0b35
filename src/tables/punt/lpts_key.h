// The one way to make an LPTS key: the agent stores a flow under it and the data plane searches by it.
#pragma once

#include "tables/punt/lpts.h"

namespace fwd {

// Everything a key may hold, of a configured flow or of a packet. Addresses lie as on the wire.
struct lpts_hash_key_params_t : record<lpts_hash_key_params_t, 64> {
    FIELD(vrf_id, 0, 0, 32);
    FIELD(input_ifs, 4, 0, 32);
    FIELD_AS(lpts_l3_proto_en, l3protocol, 8, 0, 32);
    FIELD_AS(lpts_hash_table_type_t, hash_afi, 12, 0, 32);
    BYTES(remote_addr, 16, 16);
    FIELD(remote_word, 16, 0, 32);  // an IPv4 address or a BFD discriminator, unswapped
    BYTES(local_addr, 32, 16);
    FIELD(local_word, 32, 0, 32);
    FIELD(is_frag, 48, 0, 8);
    FIELD(l4protocol, 49, 0, 8);
    FIELD(is_virtual, 50, 0, 8);  // 1 no, 2 yes; 0 in a flow that takes either
    FIELD(is_bundle, 51, 0, 8);   // likewise
    FIELD(spi, 52, 0, 32);
    FIELD(local_port, 56, 0, 16);
    FIELD(remote_port, 58, 0, 16);
    FIELD(icmp_type, 60, 0, 8);
    FIELD(igmp_type, 61, 0, 8);
    FIELD(u_type, 62, 0, 8);  // not 0: the local port, type or SPI counts
    FIELD(is_syn, 63, 0, 8);
};

// The mask of the fields that a configured flow gives a value.
u16 hashing_ways_compute(const lpts_hash_key_params_t& flow);

// The key that holds those parameters which the mask (of lpts_field_e) selects.
lpts_hash_key_t lpts_form_hash_key_from_params(u32 fields_mask, const lpts_hash_key_params_t& params);

}  // namespace fwd
