// The label word of the forwarding and multicast entries.
#pragma once

#include "tables/table.h"

namespace fwd {

struct mpls_label_st : record<mpls_label_st, 3> {
    FIELD(word, 0, 0, 24);
    FIELD(eos, 0, 0, 1);  // in the forwarding chain: the label is present
    FIELD(exp, 0, 1, 3);
    FIELD(label, 0, 4, 20);

    static mpls_label_st of(u32 value, bool bit0) { return mpls_label_st{}.set(label, value).set(eos, bit0); }
};

}  // namespace fwd
