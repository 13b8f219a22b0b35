// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/binding.h"
#include "tables/l2_services/logical.h"
#include "tables/l2_services/physical.h"

namespace fwd {

inline constexpr table_row l2_services_tables[] = {
    with_slot(
        with_hash(HASHED_TABLE(EVPN_MH_PEER_STR, HVY_TID_EVPN_MH_PEER, UC_HEAP_HASH, 3, NONE, 65536, 0, 0),
                  51, HASH_64B_TO_32B, 9, 0x7879f38),
        7),
    with_hash(HASHED_TABLE(VRRP_MAC_STR, HVY_TID_VRRP_MAC, UC_HEAP_HASH, 3, NONE, 65536, 0, 0), 15,
              HASH_64B_TO_32B, 15, 0x74ec738),
    with_slot(with_hash(HASHED_TABLE(MSTI_STR, HVY_TID_MSTI, UC_HEAP_HASH, 3, NONE, 131072, 0, 0), 48,
                        HASH_40B_TO_32B, 6, 0x7737f38),
              10),
    with_hash(HASHED_TABLE(MAC_ACC_STR, HVY_TID_MAC_ACC, UC_HEAP_HASH, 3, NONE, 32768, 0, 0), 54,
              HASH_64B_TO_32B, 12, 0x78b9f38),
    // Binds no logical records.
    with_hash(TABLE_ROW(ISID_STR, HASH, UC_HEAP_HASH, 3, NONE, 8, 6, 56, 32, 32, 16, 0, 0), 13,
              HASH_32B_TO_32B, 16, 0x6c446f8),
};

inline constexpr mapping_row l2_services_mappings[] = {
    unbound<HVY_TID_ISID, ISID_STR>(104, 105, 106),
    hashed<HVY_TID_VRRP_MAC, VRRP_MAC_STR>(196, 197, 198),
    hashed<HVY_TID_MSTI, MSTI_STR>(245, 246, 247),
    hashed<HVY_TID_EVPN_MH_PEER, EVPN_MH_PEER_STR>(283, 284, 285),
    hashed<HVY_TID_MAC_ACC, MAC_ACC_STR>(295, 296, 297),
};

}  // namespace fwd
