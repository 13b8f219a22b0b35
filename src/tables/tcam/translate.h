// From a rule's logical key to the key of its TCAM. A builder only moves bits, so the same one makes the
// physical value from the logical value and the physical mask from the logical mask.
#pragma once

#include "tables/tcam/logical.h"
#include "tables/tcam_ids.h"

namespace fwd {

// Writes the `key_size` bytes at `phy`.
using l2p_func = void (*)(u8* phy, const superkey_t& logical);

struct linear_attributes_t {
    u32 key_size;
    l2p_func l2p;  // null where no key is defined
};

// A TCAM that serves one protocol has its builder in the first column, whatever that protocol is.
extern const linear_attributes_t linear_attributes[MAX_LOGICAL_TCAM_ID][MAX_TCAM_PROTOCOL];

// For a QoS policy that also matches Layer 2 fields.
extern const linear_attributes_t l2_acl_qos_attributes[MAX_TCAM_PROTOCOL];

}  // namespace fwd
