// A router with MPLS on its first port, which swaps label 100 for 200 towards port1.
#pragma once

#include "controlplane/mpls.h"
#include "npu/env.h"
#include "support/router.h"

namespace fwd {

using leaf_log_f = mpls_leaf_st;
using hop_f = nrldi_entry_st;
using labels = std::vector<test_label>;

class Mpls : public Router {
protected:
    Mpls() {
        port0.set(uidb_ing_l3_st::mpls_en_bit, 1);
        for (const hvx_punt_reason reason : {PUNT_MPLS_TTL_EXCEEDED, PUNT_MPLS_FIB_PUNT, PUNT_TTL_EXCEEDED})
            cp.enable_punt(reason);
    }

    // A reference into the first worker's environment: writing through it changes that worker's
    // live settings and no other's.
    static global_uidb_reg_st& settings() { return worker_envs()[0]->global_uidb_reg; }
    static u32 pair_of(const hop_f& hop) { return hop[hop_f::label_stats_index][hvx_lptr_t::index]; }

    // Binds the label to one next hop, whose local label it is.
    hop_f switch_label(u32 label, const std::vector<u32>& output_labels, const cp_path& path) {
        // The label goes into the hop and is also the key of the binding, so the two agree.
        const hop_f hop = labelled_hop(cp, path, label, output_labels);
        bind_label(cp, label, switching_leaf(cp, {hop}));
        return hop;
    }

    // Gives the leaf a pair of counters, and answers that.
    u32 bind_counted(u32 label, mpls_leaf_st leaf) {
        // The returned index is the first of a block of nine counters, so a test can add an offset
        // to it, as the pseudowire tests do for drops. The leaf is passed by value, and the
        // caller's own copy stays without counters.
        const u32 pair = cp.allocate_counters(9);
        bind_label(cp, label, leaf.set(leaf_log_f::stats_idx, hvx_lptr_t::of(pair)));
        return pair;
    }

    hvx_lptr_t recursive_paths(const hop_f& hop) {
        using f = r_ldi_entry_st;
        // Makes two levels: a recursive entry with a single path, whose pointer leads to a block
        // holding just the given hop. The inner block is an argument, so it exists before the
        // entry that points to it.
        return cp.add_block<HVY_TID_R_LDI>({f{}.set(f::is_nrldi, 1)
                                                .set(f::num_paths, 1)
                                                .set(f::next_ptr, cp.add_block<HVY_TID_NR_LDI>({hop}))});
    }

    frame_bytes frame_of(const frame_bytes& packet) const {
        return arriving(port0, packet, {.type = ETHERTYPE_MPLS});
    }
    outcome receive(const labels& stack, const frame_bytes& payload) {
        return send(port0, frame_of(labelled(stack, payload)));
    }
    outcome receive(const labels& stack) { return receive(stack, v4); }

    // Gives the expected stack as it should appear on the wire, with TTLs already lowered; nothing
    // is subtracted here.
    static sent_frame with_labels(const cp_interface& on, const labels& stack, const frame_bytes& payload) {
        return {on, leaving(on, labelled(stack, payload), {.type = ETHERTYPE_MPLS})};
    }
    static testing::Matcher<const outcome&> Leaves(const cp_interface& on, const labels& stack,
                                                   const frame_bytes& payload) {
        return Sent({with_labels(on, stack, payload)});
    }
    testing::Matcher<const outcome&> Leaves(const labels& stack) const { return Leaves(port1, stack, v4); }
    // For a packet whose last label was removed: the frame has the type of its IP packet, not
    // MPLS.
    static testing::Matcher<const outcome&> LeavesBare(const cp_interface& on, const frame_bytes& packet) {
        return Sent(on, leaving(on, packet));
    }

    const frame_bytes v4 = ip_udp("10.0.0.2", "10.1.0.2"), v6 = ip_udp("2001:db8::2", "2001:db8:1::2");
    cp_path out = cp.path(port1, neighbour);
    // Initialising this member also binds label 100, so every derived fixture starts with the swap
    // in place. It uses out and must stay declared after it, since members are initialised in
    // order of declaration.
    const hop_f swap_hop = switch_label(100, {200}, out);
};

}  // namespace fwd
