// The family's tables: the physical ones, where each lies and how many entries it has, and the control
// plane's, each with the physical tables that it feeds in the order in which an entry is written. Sizes are
// those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/bfd/logical.h"
#include "tables/bfd/physical.h"
#include "tables/binding.h"

namespace fwd {

inline constexpr table_row bfd_tables[] = {
    with_slot(
        with_hash(HASHED_TABLE(HWBFD_HASH_RSLT_STR, HVY_TID_HWBFD_SESSION, UC_HEAP_HASH, 3, NONE, 2048, 0, 0),
                  34, HASH_64B_TO_32B, 16, 0x7734738),
        16),
    with_host_entry(DIRECT_TABLE(HWBFD_ASYNC_SESSION_STR, HVY_TID_HWBFD_ASYNC_SESSION_CTX, TABLE, UC_HEAP, 3,
                                 NONE, 4, 2048, 0x1291f000, 0),
                    32),
    with_host_entry(DIRECT_TABLE(HWBFD_ECHO_SESSION_STR, HVY_TID_HWBFD_ECHO_SESSION_CTX, TABLE, UC_HEAP, 3,
                                 NONE, 4, 2048, 0x1291f000, 0),
                    32),
    DIRECT_TABLE(HWBFD_ASYNC_PACKET_STR, HVY_TID_HWBFD_ASYNC_SESSION_PKT, TABLE, UC_HEAP, 3, NONE, 4, 2048,
                 0x1291f000, 1),
    DIRECT_TABLE(HWBFD_ECHO_PACKET_STR, HVY_TID_HWBFD_ECHO_SESSION_PKT, TABLE, UC_HEAP, 3, NONE, 4, 2048,
                 0x1291f000, 1),
};

inline constexpr mapping_row bfd_mappings[] = {
    hashed<HVY_TID_HWBFD_SESSION, HWBFD_HASH_RSLT_STR>(222, 223, 224),
    bound<HVY_TID_HWBFD_ASYNC_SESSION_CTX, HWBFD_ASYNC_SESSION_STR>(225, 226),
    bound<HVY_TID_HWBFD_ECHO_SESSION_CTX, HWBFD_ECHO_SESSION_STR>(227, 228),
    bound<HVY_TID_HWBFD_ASYNC_SESSION_PKT, HWBFD_ASYNC_PACKET_STR>(229, 230),
    bound<HVY_TID_HWBFD_ECHO_SESSION_PKT, HWBFD_ECHO_PACKET_STR>(231, 232),
};

}  // namespace fwd
