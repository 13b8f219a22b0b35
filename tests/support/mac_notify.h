// A MAC notification as another card sends it, that the address lies behind the port `raw_xid` of domain
// `bd_id` (or, with `remove`, that it is to be forgotten), handed to "vek-egress" as the fabric brings it.
// The test settles the router afterwards.
#pragma once

#include "wire/ethernet.h"

namespace fwd {

void notify_from_another_card(u32 bd_id, const mac_addr_t& mac, u32 raw_xid, bool remove = false);

}  // namespace fwd
