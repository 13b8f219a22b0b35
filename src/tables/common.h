// The small records that the control plane's records are made of.
#pragma once

#include "tables/table.h"

namespace fwd {

// A handle: one entry's reference to another. To the agent, its first word is that entry's index.
struct hvx_lptr_t : record<hvx_lptr_t, 16> {
    FIELD(index, 0, 0, 32);

    static hvx_lptr_t of(u32 value) { return hvx_lptr_t{}.set(index, value); }
};

struct mpls_label_type : record<mpls_label_type, 5> {
    FIELD(output_label_id, 0, 0, 32);
    FIELD(valid_label, 4, 0, 8);

    static mpls_label_type of(u32 label) {
        return mpls_label_type{}.set(output_label_id, label).set(valid_label, 1);
    }
};

}  // namespace fwd
