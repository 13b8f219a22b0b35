/*
 * Finds where a tree's IP packet starts and of which family it is, or drops the packet.
 */
#include "dplane/mpls/labels.h"

#include "npu/drop.h"

namespace fwd {

tree_payload find_tree_payload(env_t env, mpls_hdr_st& label, counter if_cut) {
    if (label.eos()) return {label_length, ip_version_below(env, label)};
    // The payload starts 4 bytes behind the tree's label start without a null label, and 8 with
    // one.
    const mpls_hdr_st* const null = label_below(env, label);
    if (!null)
        drop_packet(env, if_cut);
    else if (!null->eos())
        drop_packet(env, counter::p2mp_carries_more_than_two_labels);
    else if (!is_explicit_null(null->label()))
        drop_packet(env, counter::p2mp_with_invalid_v4_or_v6_explicit_null_label);
    else
        return {2 * label_length, u8(null->label() == MPLS_IPV6_EXPLICIT_NULL ? 6 : 4)};
    return {};
}

}  // namespace fwd
