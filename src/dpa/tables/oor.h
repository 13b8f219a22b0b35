// DPA_OOR_STATUS, which tells the control plane that a shared resource is running out, or no longer is.
// It goes back in place of the silence that follows a successful write.
#pragma once

#include "dpa/agent.h"
#include "lookup/oor.h"

namespace fwd {

// These make `tx` such a message unless it is one, and add to it. A table is listed only once.
void dpa_add_oor_notify(dpa_msg_t& tx, u32 table_id, hvy_prm_oor_status_e status);
void dpa_add_region_oor_notify(dpa_msg_t& tx, u32 resource_region_id, hvy_prm_oor_status_e status);

// Adds every hash table that the agent manages, for they all share one pool of chained nodes.
void dpa_add_hash_oor_notify(dpa_msg_t& tx, hvy_prm_oor_status_e status);

// After a prefix was inserted or removed: true if the state of the trees' pages changed and `tx` says so.
bool dpa_check_mtrie_oor_status(bool insert, dpa_msg_t& tx);

// For DPA_EVENT_OOR: the report that "test dpa oor" has forged.
dpa_notifier write_debug_fib_oor_msg;

}  // namespace fwd
