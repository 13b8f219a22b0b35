// The ingress stage alone, for tests of what crosses the fabric.
#pragma once

#include <functional>

#include "dplane/ip/ingress/unicast.h"
#include "npu/ports.h"
#include "support/packet_in_hand.h"
#include "support/router.h"

namespace fwd {

// The default value stands for a packet that did not reach the fabric: `sent` is false and the
// payload is empty. The other fields, and so `type()`, say something about the packet only when
// `sent` is true.
struct crossing {
    bool sent;
    fabric_hdr_st header;
    frame_bytes payload;
    u32 hash;

    nph_type_e type() const { return header[fab_f::nph_type]; }
};

class IngressStage : public Router {
protected:
    // Gives `step` the frame as the input node would, having received it on port0.
    crossing cross_by(const std::function<void(env_t)>& step, const frame_bytes& frame) {
        cp.sync();
        const packet_in_hand packet(frame);
        const env_t env = packet.env;
        // The step is called directly, so the BAF header it reads is built here: first the one
        // precreated for port0's interface, then the offset of the IP header behind the Ethernet
        // header and the index of the port.
        env->baf = port_maps.precreate_uidb_config[port0.uidb_index].baf_hdr;
        env->baf.set(baf_f::l3_offset, sizeof(ether_hdr)).set(baf_f::baf_port, port0.port->index);
        step(env);
        // Whatever the step did instead, the caller gets the same empty crossing; to tell one
        // reason from another a test has to look at a counter, as `expect_drop` does.
        if (env->metadata().disposition != DISP_TO_FAB) return {};

        const frame_bytes bytes = content_of(packet.buffer());
        const auto header = fabric_hdr_st::from_bytes(bytes);
        // The length to cut off depends on the type that the header itself carries. With the wrong
        // layout the payload would begin too early or too late, and each comparison with it would
        // fail.
        const size_t length = header[fab_f::nph_type] == NPH_IPV4_ABF   ? fab_f::abf4::layout.length
                              : header[fab_f::nph_type] == NPH_IPV6_ABF ? fab_f::abf6::layout.length
                                                                        : fab_f::uni::layout.length;
        return {true, header, {bytes.begin() + length, bytes.end()}, env->l3_raw_hash};
    }

    // `prepare` stands in for a feature.
    crossing cross(
        const frame_bytes& packet, const std::function<void(env_t)>& prepare = [](env_t) {}) {
        return cross_by(
            [&](env_t env) {
                // Runs first, so that the ingress code sees what it changed. The family is then
                // taken from the high nibble of the packet's first byte, 0x45 giving 4 and 0x60
                // giving 6, so `packet` must be a bare IP packet and not empty.
                prepare(env);
                (packet[0] >> 4 == 6 ? ip_ing_perf<ipv6_family> : ip_ing_perf<ipv4_family>)(env, true);
            },
            arriving(port0, packet));
    }

    // Compares against the count before the packet, because a test may have moved the same counter
    // already.
    void expect_drop(const frame_bytes& packet, counter why) {
        const u64 before = counted(why);
        EXPECT_FALSE(cross(packet).sent);
        EXPECT_EQ(counted(why), before + 1) << testing::PrintToString(why);
    }

    static global_uidb_reg_st& global_settings() { return worker_envs()[0]->global_uidb_reg; }

    // Takes the hop by value, so the caller's own record stays as it was.
    static nrldi_entry_st with_local_label(nrldi_entry_st hop, u32 label) {
        return hop.set(nrldi_entry_st::local_label_valid, 1).set(nrldi_entry_st::igp_local_label, label);
    }

    // A recursive leaf over these paths, and one path to a group of the next level.
    ip_leaf_st recursive_leaf(const std::vector<r_ldi_entry_st>& paths) {
        return ip_leaf_st{}
            .set(ip_leaf_st::fwd, 1)
            .set(ip_leaf_st::recursive, 1)
            .set(ip_leaf_st::num_entry, paths.size())
            .set(ip_leaf_st::recursive_fwd_entry::rldi_index, cp.add_block<HVY_TID_R_LDI>(paths));
    }
    r_ldi_entry_st path_to(const std::vector<nrldi_entry_st>& hops) {
        using f = r_ldi_entry_st;
        // `is_nrldi` tells that `next_ptr` leads to a block of final hops; the overload below
        // leaves it clear because its block holds recursive paths.
        return f{}
            .set(f::is_nrldi, 1)
            .set(f::num_paths, hops.size())
            .set(f::next_ptr, cp.add_block<HVY_TID_NR_LDI>(hops));
    }
    r_ldi_entry_st path_to(const std::vector<r_ldi_entry_st>& paths) {
        using f = r_ldi_entry_st;
        return f{}.set(f::num_paths, paths.size()).set(f::next_ptr, cp.add_block<HVY_TID_R_LDI>(paths));
    }

    struct tunnel {
        cp_path path;
        u32 pair;
        cp_entry<HVY_TID_TE_NH> next_hop;
    };

    // The tunnel label is the local label plus 100, so 700 comes with 800. The two differ so that
    // a payload shows which of them was imposed.
    tunnel add_tunnel(const cp_interface& over, u32 local_label) {
        using te_f = te_nh_adj_st;
        const cp_path path = cp.path(over, neighbour);
        const u32 pair = cp.allocate_counters();
        return {path, pair,
                cp.add<HVY_TID_TE_NH>(te_f{}
                                          .set(te_f::rx_adj_ptr, path.rx.handle())
                                          .set(te_f::tx_adj_ptr, path.tx.handle())
                                          .set(te_f::TE_local_label, mpls_label_type::of(local_label))
                                          .set(te_f::TE_tunnel_label, mpls_label_type::of(local_label + 100))
                                          .set(te_f::te_nh_stats_ptr, hvx_lptr_t::of(pair)))};
    }

    const cp_path out = cp.path(port1, neighbour);
    const frame_bytes v4 = ip_udp("10.0.0.2", "10.1.0.2"), v6 = ip_udp("2001:db8::2", "2001:db8:1::2");
};

// Labels as the ingress stage imposes them when it hides the core's hops.
inline frame_bytes imposed(const std::vector<u32>& labels, const frame_bytes& packet) {
    // The labels go on the stack in the order given, each with a TTL of 255 whatever the TTL of
    // the packet.
    std::vector<test_label> stack;
    for (const u32 label : labels) stack.push_back({label, 255});
    return labelled(stack, hop(packet));
}

}  // namespace fwd
