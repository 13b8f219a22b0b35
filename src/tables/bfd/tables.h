// The family's control-plane tables, each with the physical tables that it feeds, in the order in
// which an entry is written. Sizes are those of the bound records; a row that gives its own says why.
#pragma once

#include "tables/bfd/logical.h"
#include "tables/bfd/physical.h"
#include "tables/binding.h"

namespace fwd {

inline constexpr mapping_row bfd_mappings[] = {
    hashed<HVY_TID_HWBFD_SESSION, HWBFD_HASH_RSLT_STR>(222, 223, 224),
    bound<HVY_TID_HWBFD_ASYNC_SESSION_CTX, HWBFD_ASYNC_SESSION_STR>(4, 225, 226),
    bound<HVY_TID_HWBFD_ECHO_SESSION_CTX, HWBFD_ECHO_SESSION_STR>(4, 227, 228),
    bound<HVY_TID_HWBFD_ASYNC_SESSION_PKT, HWBFD_ASYNC_PACKET_STR>(4, 229, 230),
    bound<HVY_TID_HWBFD_ECHO_SESSION_PKT, HWBFD_ECHO_PACKET_STR>(4, 231, 232),
};

}  // namespace fwd
