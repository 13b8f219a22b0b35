#include "fuzz/fuzz_router.h"

#include <cstdio>

#include <fmt/format.h>

#include "base/clock.h"
#include "base/text.h"
#include "controlplane/bridge.h"
#include "controlplane/bvi.h"
#include "controlplane/circuits.h"
#include "controlplane/classifiers.h"
#include "controlplane/gre.h"
#include "controlplane/l2tp.h"
#include "controlplane/lpts.h"
#include "controlplane/monitors.h"
#include "controlplane/mpls.h"
#include "controlplane/multicast.h"
#include "controlplane/srv6.h"
#include "host/detail/graph.h"
#include "host/detail/mbuf.h"
#include "host/host.h"
#include "host/threads.h"
#include "npu/feature_state.h"
#include "support/ring_port.h"
#include "support/service_chain.h"
#include "tables/global/logical.h"
#include "tables/tunnel/logical.h"

namespace fwd {

namespace {

constexpr u32 here = 0xc0000201;  // 192.0.2.1, the router's own, where tunnels end
constexpr u32 peer = 0xc6336401;  // 198.51.100.1, the far end of the overlays, behind port3

// Sixteen different bytes, so that each tells its place in the pattern.
constexpr std::array<u8, 16> canary{0xc3, 0x5a, 0x96, 0x3c, 0xa5, 0x69, 0xd2, 0x1e,
                                    0x87, 0x4b, 0xe1, 0x2d, 0xb4, 0x78, 0x0f, 0xf0};
constexpr size_t canary_run = 8;  // bytes in a row that no input or table made by chance

frame_bytes canary_bytes(size_t count) {
    frame_bytes bytes(count);
    for (size_t n = 0; n < count; ++n) bytes[n] = canary[n % canary.size()];
    return bytes;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

// What the fixture expects must hold, or it is a finding. GoogleTest's own way to stop at a failure is a
// trap, which libFuzzer does not take for a crash: it would end without keeping the input.
class abort_on_failure : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (result.failed()) fail("an expectation failed");
    }
};

// One of a node's errors, summed over the threads. Read at every frame, so its place is found by name once:
// the host's lookup by name walks every node, and is code that libFuzzer counts.
class node_error {
public:
    node_error(std::string_view node, std::string_view error) : node_(vlib_node_by_name(node)) {
        const auto& errors = graph_nodes().at(node_).description.errors;
        code_ = u32(std::ranges::find(errors, error) - errors.begin());
        if (code_ == errors.size()) fail("a node has no such error");
    }
    u64 operator()() const {
        u64 total = 0;
        for (const vlib_worker_thread_t& thread : vlib_worker_threads())
            total += thread.vm->node(node_).error_counters[code_];
        return total;
    }

private:
    u32 node_, code_;
};

// The frames that the ports' input dropped for their length.
u64 short_frames() {
    static const node_error dropped("dpdk-input", "frame too short or too long");
    return dropped();
}

// The packets that the graph dropped, and those that the ports' input freed before they reached it.
u64 graph_drops() {
    static const node_error port_down("dpdk-input", "port is down");
    u64 total = short_frames() + port_down();
    for (const auto& thread : vlib_worker_threads()) total += thread.vm->node(ERROR_DROP_NODE).vectors;
    return total;
}

// The buffers that the pools have handed out, as host_buffers_in_use() counts them, of pools found once: a
// pool lasts as long as the process, and the host's list of them is made afresh, with their names, for
// each call. Exact while the test's own thread does everything, as in the fuzz router.
u32 buffers_in_use() {
    static const std::vector<rte_mempool*> pools = [] {
        std::vector<rte_mempool*> all;
        for (const buffer_pool_info& pool : vlib_buffer_pools()) all.push_back(pool.mempool);
        return all;
    }();
    u32 total = 0;
    for (rte_mempool* const pool : pools) total += rte_mempool_in_use_count(pool);
    return total;
}

// Neither can be what a reset writes: that puts the packet at the start of its data, and no mbuf is so long.
constexpr u64 untouched_head = 0xa5695a3c'c35a963c;
constexpr u32 untouched_length = 0xc35a963c;

// Puts in `touched` those of the buffers that lost either mark, and answers how many they are. Both marks lie
// in fields, which no guard covers: they are read without AddressSanitizer's look at their shadow, which
// doubled the lines that each of the thousands of buffers cost, and in one loop, since a function built so
// is not inlined into one that is checked. Nearly all still have them, so the time goes in reaching each
// buffer's two lines: they are asked for a few buffers ahead.
[[gnu::no_sanitize_address]] size_t find_touched(void* const* buffers, size_t count, void** touched) {
    constexpr size_t ahead = 8;
    size_t found = 0;
    for (size_t n = 0; n < count; ++n) {
        if (n + ahead < count) {
            const auto* const later = static_cast<const rte_mbuf*>(buffers[n + ahead]);
            __builtin_prefetch(&later->pkt_len);
            __builtin_prefetch(later + 1);
        }
        const auto* const mbuf = static_cast<const rte_mbuf*>(buffers[n]);
        if (mbuf->pkt_len != untouched_length ||
            load_le<u64>(reinterpret_cast<const u8*>(mbuf + 1)) != untouched_head)
            touched[found++] = buffers[n];
    }
    return found;
}

// Which buffers went out of a pool since a look, as the pool's own operations tell: the dequeue of its
// store is wrapped, and marks each buffer that it takes out. A buffer leaves the store to go out or to the
// thread's cache, which hands it out; what comes back to the cache was out. So where the cache is empty at
// the look, a buffer that went out since was out then, or was taken from the store since and marked.
class handed_out {
public:
    explicit handed_out(rte_mempool* pool)
        : pool_(pool), out_((pool->size + 63) / 64, ~u64{0}), out_now_(out_) {
        const auto lowest = [](rte_mempool*, void* first, void* object, unsigned) {
            auto& at = *static_cast<uintptr_t*>(first);
            at = std::min(at, reinterpret_cast<uintptr_t>(object));
        };
        first_ = UINTPTR_MAX;
        rte_mempool_obj_iter(pool, lowest, &first_);
        const size_t stride = pool->header_size + pool->elt_size + pool->trailer_size;
        reciprocal_ = (u64{1} << 32) / stride + 1;
        const auto placed = [](rte_mempool* of, void* watch, void* object, unsigned n) {
            const size_t index = static_cast<const handed_out*>(watch)->index_of(object);
            if (index != n || reinterpret_cast<uintptr_t>(object) !=
                                  static_cast<const handed_out*>(watch)->first_ +
                                      index * (of->header_size + of->elt_size + of->trailer_size))
                fail("a pool's buffers do not lie in order a stride apart");
        };
        rte_mempool_obj_iter(pool, placed, this);
        // An operations entry of its own, the store's but for the dequeue, in place of the store's.
        const rte_mempool_ops& store = *rte_mempool_get_ops(pool->ops_index);
        rte_mempool_ops ops = store;
        dequeue_ = store.dequeue;
        std::snprintf(ops.name, sizeof ops.name, "watched %.20s", store.name);
        ops.dequeue = [](rte_mempool* of, void** objects, unsigned count) {
            const int taken = watched->dequeue_(of, objects, count);
            if (taken == 0 && watched->marking_)
                for (void* const object : std::span(objects, count)) watched->mark(object);
            return taken;
        };
        const int index = rte_mempool_register_ops(&ops);
        if (index < 0) fail("the pool's operations cannot be watched");
        watched = this;
        pool->ops_index = index;
    }

    // At a look, given every free buffer of the pool: puts those that went out since the last look, or
    // were out then, in `went_out`, and answers how many they are. The others are out now, and have gone
    // out as far as the next look knows. The caller takes the free ones and gives them back between
    // `pause` and `resume`, which marks nothing, and gives them back to the store, past the thread's cache.
    // Unchecked by the sanitizers, as find_touched is: the bits are its own, and each buffer's place was
    // checked at the start; checked, the loop over the thousands of buffers took longer than the rest. By
    // pointers, not a span's iterators: those are checked, and so not inlined into it.
    __attribute__((no_sanitize("address", "undefined"))) size_t look(void* const* free, size_t count,
                                                                     void** went_out) {
        const u64* const out = out_.data();
        u64* const out_now = out_now_.data();
        size_t found = 0;
        for (void* const* at = free; at != free + count; ++at) {
            void* const buffer = *at;
            const size_t index = index_of(buffer);
            if (out[index / 64] >> index % 64 & 1) went_out[found++] = buffer;
            out_now[index / 64] &= ~(u64{1} << index % 64);
        }
        out_.swap(out_now_);
        std::ranges::fill(out_now_, ~u64{0});
        return found;
    }
    void pause() { marking_ = false; }
    void resume() {
        if (rte_mempool_cache* const cache = rte_mempool_default_cache(pool_, rte_lcore_id());
            cache && cache->len)
            fail("the thread's cache of buffers was not empty after a look");
        marking_ = true;
    }

private:
    void mark(void* buffer) {
        const size_t index = index_of(buffer);
        out_[index / 64] |= u64{1} << index % 64;
    }
    // The buffer's place: its offset divided by the stride, by a multiplication, which is exact for
    // offsets that are multiples of the stride below 4 GiB. A division was most of a look's time.
    __attribute__((no_sanitize("address", "undefined"))) size_t index_of(void* buffer) const {
        return size_t((u64(reinterpret_cast<uintptr_t>(buffer) - first_) * reciprocal_) >> 32);
    }

    static inline handed_out* watched = nullptr;  // one pool: the fuzz router's
    rte_mempool* pool_;
    rte_mempool_dequeue_t dequeue_ = nullptr;
    uintptr_t first_ = 0;
    u64 reciprocal_ = 0;              // of the stride between buffers, times 2^32
    std::vector<u64> out_, out_now_;  // a bit for each buffer, by its place in the pool
    bool marking_ = true;
};

// Takes every buffer that the pool holds, fills its room with the canary, and gives it back. A buffer that
// was filled before and has not been handed out since still holds it: the host's allocation resets the
// head of the buffer's fields, and a port's the mbuf's length, so a buffer that still has the marks of
// both was not handed out, and only the others are filled again. Only a buffer that the pool handed out
// since the last input, or that was out then, can have lost a mark, so only those are read.
void poison_free_buffers() {
    static rte_mempool* const pool = vlib_buffer_pools().at(0).mempool;
    static handed_out handed(pool);
    static std::vector<void*> free(pool->size), went_out(pool->size), touched(pool->size);
    // A barrier, as the host's list of the pools takes one: its end counts as a write of the tables, so that
    // no memo that the thread keeps from frame to frame outlives an input, and each input does what it
    // would do alone.
    { const barrier_guard memos_end; }
    handed.pause();
    // All at once: what the thread's cache holds back to the store, then all that the store holds.
    if (rte_mempool_cache* const cache = rte_mempool_default_cache(pool, rte_lcore_id()))
        rte_mempool_cache_flush(cache, pool);
    const unsigned count = rte_mempool_avail_count(pool);
    if (rte_mempool_generic_get(pool, free.data(), count, nullptr) != 0)
        fail("the free buffers cannot be taken");
    const size_t out = handed.look(free.data(), count, went_out.data());
    static const frame_bytes poison = canary_bytes(sizeof vlib_buffer_t::room);
    for (size_t n = 0, found = find_touched(went_out.data(), out, touched.data()); n < found; ++n) {
        rte_mbuf* const mbuf = static_cast<rte_mbuf*>(touched[n]);
        vlib_buffer_t& buffer = buffer_of(mbuf);
        std::memcpy(buffer.room, poison.data(), poison.size());
        mbuf->pkt_len = untouched_length;
        store_le<u64>(reinterpret_cast<u8*>(&buffer), untouched_head);
    }
    rte_mempool_generic_put(pool, free.data(), count, nullptr);
    handed.resume();
}

// Whether a flow sample's record says that its packet was dropped. The record is then the packet's only
// trace when it was dropped without a counter, as a packet for a remote rack is; and when it was
// counted too, the packet has two ends, which only weakens the check.
bool ended_sampled(const cp_punt& sample) {
    if (sample.packet.size() < sizeof(be32)) return false;  // the record leads, then the payload
    const auto status = std::bit_cast<nfpkt_cmn_hdr_status_st>(load_be<u32>(sample.packet.data()));
    return status.fwdg_status == NF_FWD_STATUS_DROP;
}

// A copy that port1's mirror sent by VLAN 50 of port3 is not an end of the packet it was made of.
bool mirrored(const sent_frame& frame, u32 mirror_port) {
    return frame.port == mirror_port && frame.bytes.size() >= 16 &&
           load_be<u16>(frame.bytes.data() + 12) == 0x8100 &&
           (load_be<u16>(frame.bytes.data() + 14) & 0xfff) == 50;
}

// The ends that packets came to: sent, punted, or counted as dropped, whether by a drop counter or by the
// punt path's policer or queue. Samples for flow export and mirrored frames are copies, and not counted
// unless a sample says that its packet was dropped.
u64 ends(const outcome& result, u32 mirror_port) {
    u64 total = std::ranges::count_if(result.sent,
                                      [&](const sent_frame& frame) { return !mirrored(frame, mirror_port); });
    for (const cp_punt& punt : result.punts) total += punt.reason() != PUNT_NETFLOW || ended_sampled(punt);
    const auto& rows = hvx_static_stats_data();
    for (const auto& [which, times] : result.counted) {
        const auto row = std::ranges::lower_bound(rows, which, {}, &hvx_static_stats_t::index);
        if (row == rows.end() || row->index != which) continue;
        const bool lost_punt = row->type == STATS_STATIC_PUNT &&
                               which != punt_counter(PUNT_NETFLOW, punt_event::policed) &&
                               which != punt_counter(PUNT_NETFLOW, punt_event::queue_full) &&
                               (u32(which) - u32(punt_counter(0))) % punt_events != u32(punt_event::punted);
        if (row->type == STATS_STATIC_DROP || lost_punt) total += times;
    }
    return total;
}

}  // namespace

// Port 0 routes, switches labels and classifies, and so does port2's VLAN 90 by its access list, a policer
// and uRPF; port1 and port3 lead on; VLANs 10 of ports 2 and 3 form a
// bridge domain with a routed interface and a VXLAN tunnel, and their VLANs 20 are cross-connected, with
// an intercept on the way in at port3's.
FuzzRouter::FuzzRouter()
    : Router({.reasons = false}),  // the ways compare the nodes' reasons; a frame's end needs none
      interfaces{&port0, &port1, &port2, &port3},
      rings{&ring_of(*port0.port), &ring_of(*port1.port), &ring_of(*port2.port), &ring_of(*port3.port)} {
    testing::UnitTest::GetInstance()->listeners().Append(new abort_on_failure);
    allow_log_errors();  // what the inputs make the agent refuse is logged

    for (u32 reason = 0; reason < MAX_PUNT_REASON; ++reason) cp.enable_punt(hvx_punt_reason(reason));
    port0.set(uidb_ing_l3_st::mpls_en_bit, 1);
    for (cp_interface* interface : interfaces) enable_multicast(*interface);

    // Unicast routes of either family, over one path, several, and none.
    const cp_path out = cp.path(port1, neighbour), other = cp.path(port3, neighbour, 576);
    cp.route("10.1.0.0/16", out);
    cp.route("2001:db8:1::/48", out);
    cp.route("10.2.0.0/16", {out, other});
    cp.route("2001:db8:2::/48", {out, other});
    cp.route("198.51.100.0/24", other);
    cp.route("0.0.0.0/0", other);
    // More IPv6 leaves than a frame keeps ways for, so that a burst's packets find ways of their own.
    for (u32 n = 0; n < 40; ++n) cp.route(fmt::format("2001:db8:4:{:x}::/64", n), n % 3 ? other : out);
    cp.discard("10.5.0.0/16");
    cp.receive("10.0.0.1");
    cp.receive("2001:db8::1");
    cp.receive("192.0.2.1");

    // Labels: swapped, popped into the VRF, and imposed on a route.
    const nrldi_entry_st swap = labelled_hop(cp, out, 100, {200});
    bind_label(cp, 100, switching_leaf(cp, {swap}));
    bind_label(cp, 500, vrf_leaf(0));
    cp.route("10.6.0.0/16", cp.leaf_over({labelled_hop(cp, other, 600, {601, 602})}));

    // Tunnels: GRE out and back, and SRv6.
    const cp_tunnel gre = add_tunnel(cp, {"192.0.2.1", "198.51.100.1", 7});
    terminate_tunnel(cp, gre);
    cp.route("10.3.0.0/16", {gre.path});
    const cp_tunnel ipip = add_tunnel(cp, {.local = "192.0.2.1", .remote = "198.51.100.2", .ip_in_ip = true});
    terminate_tunnel(cp, ipip);
    cp.route("2001:db8:3::/48", {ipip.path});
    set_srv6_source(cp, "fc00::1", "fc00::");
    cp.route("fc00:0:100::/48", local_sid(cp, SRV6_FUNC_END_DT4, {}, 0).leaf);
    cp.route("fc00:0:200::/48", local_sid(cp, SRV6_FUNC_END, {}, 0).leaf);
    cp.route("10.4.0.0/16",
             srv6_leaf(cp, SRV6_FUNC_TRANSIT,
                       {add_srv6_policy(cp, {"fc00:0:1::", "fc00:0:2::"}).along(out.load_entry())}));
    const ip_leaf_st steered =
        srv6_service_leaf(cp, SRV6_FUNC_T_ENCAPS_RED,
                          "fc00:0:9::", {add_srv6_policy(cp, {"fc00:0:3::"}).along(other.load_entry())});
    cp.route("10.10.0.0/16", steered);
    cp.route("2001:db8:10::/48", steered);

    // Classifiers on the way in and out.
    cp.write_tcam(
        TCAM_ID_IPV4_ACL, 7,
        {tcam_match().dst_port(53).then(acl_deny(cp)),
         tcam_match().with(superkey_t::ip_frag, 1).then(acl_deny(cp).set(acl_rule_result::log_punt, 1)),
         tcam_match().then(acl_permit(cp))});
    apply_acl(port0, direction::in, TCAM_ID_IPV4_ACL, 7);
    apply_acl(port1, direction::out, TCAM_ID_IPV4_ACL, 7);
    cp.write_tcam(TCAM_ID_QOS, 3,
                  {tcam_match().ip().dscp(10).then(marking(qos_class_result(1), QOS_OPCODE_DSCP, 46))});
    apply_qos(port0, direction::in, 3);

    // Policy routing, QoS classes with a policer, and flow sampling.
    cp.route("10.8.0.0/16", out);
    cp.write_tcam(
        TCAM_ID_PBR, 4,
        {tcam_match().to("10.8.0.0/16").then(pbr_class(cp, {pbr_next_hop("198.51.100.9"), pbr_set_dscp(8)})),
         tcam_match().to("10.9.0.0/16").then(pbr_class(cp, {pbr_vrf(3)}))});
    apply_pbr(port0, 4);
    bind_qos_class(cp, port0, direction::in, 1, qos_class_entry(cp));
    cp.write_tcam(TCAM_ID_QOS, 5, {tcam_match().ip().dscp(12).then(qos_class_result(2))});
    apply_qos(port1, direction::out, 5);
    bind_qos_class(cp, port1, direction::out, 2,
                   qos_class_entry(cp).set(hvx_qos_hash_result_log_st::token_bucket,
                                           add_policer(cp, 64, 1500, 128, 3000)));
    sample_flows(port0, direction::in);
    sample_flows(port1, direction::out);

    // A routed VLAN of port2 whose features at ingress are the access list, a policy whose class polices and
    // marks each colour its own way, and a reverse-path check.
    cp_interface& classified = cp.add_vlan(port2, 90);
    apply_acl(classified, direction::in, TCAM_ID_IPV4_ACL, 7);
    cp.write_tcam(TCAM_ID_QOS, 6,
                  {tcam_match().then(marking(marking(marking(qos_class_result(3), QOS_OPCODE_DSCP, 46),
                                                     QOS_OPCODE_DSCP, 26, colour::exceed),
                                             QOS_OPCODE_DSCP, 12, colour::violate)
                                         .set(qos_rule_result::flags_policer, 1))});
    apply_qos(classified, direction::in, 6);
    bind_qos_class(cp, classified, direction::in, 3,
                   qos_class_entry(cp).set(hvx_qos_hash_result_log_st::token_bucket,
                                           add_policer(cp, 64, 1500, 128, 3000)));
    classified.set(uidb_ing_l3_st::ipv4_rpf_check_bit, 1);

    // The router's own traffic.
    cp_lpts lpts(cp);
    lpts.add(lpts_flow(LPTS_L3PROTO_IPV4, IP_PROTO_TCP, 179), lpts.deliver(PRIORITY_HIGH));
    lpts.add(lpts_flow(LPTS_L3PROTO_IPV6, IP_PROTO_UDP), lpts.deliver());
    lpts.add(lpts_flow(LPTS_L3PROTO_IPV4, IP_PROTO_UDP, 9), lpts.discard());

    // Multicast from port0 to the others.
    add_multicast_route(cp, {"10.0.0.1", "232.129.1.1"}, port0,
                        {outgoing_entry(cp, port1), outgoing_entry(cp, port2)});
    add_multicast_route(cp, {"2001:db8::1", "ff0e::102:304"}, port0, {outgoing_entry(cp, port3)});

    // Layer 2: a bridge domain with a BVI and a VXLAN tunnel, and a cross-connect.
    static cp_bridge bridge(cp, 7);
    bridge.add(cp.add_vlan(port2, 10));
    bridge.add(cp.add_vlan(port3, 10), 1);
    const cp_bvi bvi = add_bvi(cp, 7, bvi_mac);
    bridge.add(bvi.port);
    using entry_f = hvx_l2_np_ttf_fib_res_st;
    bridge.domain.record.set(bd_log_f::bvi, 1).set(bd_log_f::bvi_mac_addr, bvi_mac);
    bridge.domain.set(bd_log_f::bvi_uidb_index, bvi.interface.uidb_index);
    bridge.add_static(bvi_mac, bvi.port,
                      entry_f{}.set(entry_f::bvi, 1).set(entry_f::bvi_uidb_index, bvi.interface.uidb_index));
    cp.route("10.7.0.0/16", cp.leaf_over({bvi_hop(cp.path(bvi.interface, neighbour))}));
    bridge.add_vxlan(5, be32(here), {});
    cp_interface &joined = cp.add_vlan(port2, 20), &joined_too = cp.add_vlan(port3, 20);
    cross_connect(cp, joined, joined_too);
    intercept(joined_too, direction::in,
              add_mediation_device(cp, {"192.0.2.1", "198.51.100.7", 5000, 0x01020304, 0xa0}));
    // And one between VLANs 60 and 70, whose circuits change the tags both ways.
    cp_interface &retagged = cp.add_vlan(port2, 60), &retagged_too = cp.add_vlan(port3, 70);
    cross_connect(cp, retagged, retagged_too);
    set_ingress_tags(retagged, tag_operations(vlan_ops_st::pop_1_tag));
    set_egress_tags(retagged_too, tag_operations(vlan_ops_st::push_1_tag), {70});
    set_ingress_tags(retagged_too, tag_operations(vlan_ops_st::translate_1st_tag), {60});

    // A pseudowire from VLAN 30 of port2 over label 100's path, and back by label 901.
    cp_interface& attached = cp.add_vlan(port2, 30);
    cp_xid pw = add_pseudowire(cp, 900, cp.leaf_over({swap}), true);
    pw.set(xid_log_f::flow_label_impose, 1);
    connect_to(attached, pw.raw());
    const cp_xid end = add_circuit(cp, attached);
    using label_f = mpls_leaf_st;
    bind_label(cp, 901,
               label_f{}
                   .set(label_f::vc_label_vpws, 1)
                   .set(label_f::control_word_enabled, 1)
                   .set(label_f::vc_label_VPWS_entry::dest_XID, end.raw()));

    // And a copy of all that port1 receives goes out by VLAN 50 of port3.
    mirror(cp, port1, direction::in, add_circuit(cp, cp.add_vlan(port3, 50)));

    program_overlays();
    program_oam(joined, joined_too);

    cp.sync();
    settle();
    idle_buffers = buffers_in_use();
}

// A second bridge domain, of VLAN 40 of port1, that floods to a VXLAN far end; a service chain and an
// L2TP session that end at the router's own address; and a pseudowire head-end on label 902.
void FuzzRouter::program_overlays() {
    static cp_bridge flooding(cp, 8);
    flooding.add(cp.add_vlan(port1, 40));
    flooding.add_vxlan(6, be32(here), {be32(peer)});

    using step_f = nsh_spisi_hash_res_st;
    using end_f = nsh_term_default_action_entry_st;
    const hvx_lptr_t group = add_service_function(cp, here, peer);
    const hvx_lptr_t chosen = cp.add<HVY_TID_NSH_TERM_DEF_ACTION>({}).handle();
    add_service_step(cp, 2,
                     step_f{}
                         .set(step_f::sn_type, 1)
                         .set(step_f::mdata_lookup, 1)
                         .set(step_f::next_ptr, chosen)
                         .set(step_f::mdata_loc, 2)
                         .set(step_f::mdata_mask, 0xffff00ff)
                         .set(step_f::disposition_id, 7));
    add_service_step(cp, 3, step_f{}.set(step_f::next_ptr, group));
    add_service_end(cp, 2, 0x05060008, 7, end_f{}.set(end_f::use_vrf, 1).set(end_f::table_id, 5));
    cp.route("198.51.100.0/24", cp.path(port2, neighbour), 5);

    // PPPoE session 7 on port1, whose L2TP session 0x10002 goes to the far end as tunnel 3, session 4.
    add_l2tp_subscriber(cp, port1, {neighbour, 7, 0x10002, here, peer, 3, 4});

    const auto head_end = [&](u32 label) -> cp_interface& {
        cp_interface& end = cp.add_unbound_interface();
        using f = mpls_leaf_st;
        bind_label(cp, label, f{}.set(f::pwhe, 1).set(f::pwhe::uidb_tcam_index, end.uidb_index));
        return end;
    };
    head_end(902);
    flooding.add(head_end(903));
}

// Timing packets delivered and stamped, Ethernet OAM at both ends of the VLAN 20 cross-connect, and
// hardware BFD switched on.
void FuzzRouter::program_oam(cp_interface& attached, cp_interface& other) {
    cp_lpts lpts(cp);
    lpts.add(lpts_flow(LPTS_L3PROTO_IPV4, IP_PROTO_UDP, 319), lpts.deliver(PRIORITY_HIGH));
    lpts.add(lpts_flow(LPTS_L3PROTO_IPV4, IP_PROTO_UDP, 320), lpts.deliver());
    lpts.add(lpts_flow(LPTS_L3PROTO_IPV4, IP_PROTO_UDP, 3784), lpts.deliver(PRIORITY_HIGH));

    attached.set(uidb_ing_l2_st::cfm_en_bit, 1).set(uidb_ing_l2_st::cfm_threshold_level, 4);
    attached.set(uidb_ing_l2_st::cfm_mip_bit, 1);
    other.set(uidb_egr_l2_st::cfm_en_bit, 1).set(uidb_egr_l2_st::cfm_threshold_level, 5);

    using g = global_cfg_st;
    cp.write<HVY_TID_GLOBAL_CFG>(
        GLOBAL_BFD_INDEX,
        g{}.set(g::type, GLOBAL_BFD_INDEX).set(g::bfd::hwbfd_enabled, 1).set(g::bfd::concurent_sw_hw, 1));
}

cp_interface& FuzzRouter::port(u32 n) { return *interfaces[n % 4]; }

void FuzzRouter::begin(bytes_view input) {
    canary_in_input_ = holds_canary(input);
    offered_ = 0;
    poison_free_buffers();
    // Outside the pool's buffers the router keeps a packet's bytes in one place: where the punt path lays out
    // a chained packet to send it in one piece. The first fills it, punted whole as too long for its path.
    // The second is routed and sent, so that a place that the way out came to keep a packet's bytes in would
    // hold the canary too. Frames punted from one buffer or flooded left the canary nowhere but in the
    // pool's buffers, which are filled anyway, and in stacks, which the next calls overwrite. The same every
    // time, so made once.
    static const frame_bytes frames[] = {
        udp(port0, "10.0.0.2", "10.2.0.2", {.payload = canary_bytes(3000)}),
        udp(port0, "10.0.0.2", "10.1.0.2", {.payload = canary_bytes(1400)}),
    };
    const u32 in_use = buffers_in_use();
    for (const frame_bytes& frame : frames)
        if (!rings[0]->send(frame)) fail("a port or the pool is full");
    BareRouter::settle();
    if (buffers_in_use() <= in_use) return;
    advance(1);  // what waits for the clock
    BareRouter::settle();
}

outcome FuzzRouter::settle() {
    outcome result = BareRouter::settle();
    if (canary_in_input_) return result;
    for (const sent_frame& frame : result.sent)
        if (holds_canary(frame.bytes)) fail("a frame sent holds another packet's bytes");
    for (const cp_punt& punt : result.punts)
        if (holds_canary(bytes_of(punt.header)) || holds_canary(punt.feature_header) ||
            holds_canary(punt.packet))
            fail("a punt holds another packet's bytes");
    return result;
}

std::vector<outcome> FuzzRouter::offer_frames(const std::vector<std::pair<u32, frame_bytes>>& frames,
                                              bool clock_moves) {
    std::vector<outcome> results;
    (void)cp.refusals();  // what was written before is in force
    // One at a time, so that each must come to an end of its own: counted twice or copied, another
    // packet cannot stand in for one that was lost. Short frames, each dropped and counted once as it
    // is received, go first, so that the frames of an input meet the port at each place of a burst up to
    // the eighth.
    static const frame_bytes filler(1);
    for (const auto& [n, frame] : frames) {
        const u32 fillers = offered_++ % 8;
        const u64 dropped = graph_drops(), short_ones = short_frames();
        const u32 in_use = buffers_in_use();
        for (u32 f = 0; f < fillers; ++f)
            if (!rings[n % 4]->send(filler)) fail("a port or the pool is full");
        if (!rings[n % 4]->send(frame)) fail("a port or the pool is full");
        const u64 ended = finish(in_use, clock_moves) + graph_drops() - dropped;
        if (short_frames() - short_ones >= fillers && ended >= fillers + 1) {
            std::ranges::move(last_outcomes_, std::back_inserter(results));
            continue;
        }
        std::fprintf(stderr, "fuzz: offered on port%u after %u short frames\n%s\n", n % 4, fillers,
                     hex_text(frame).c_str());
        for (const outcome& result : last_outcomes_)
            std::fprintf(stderr, "fuzz: came of it\n%s\n", testing::PrintToString(result).c_str());
        fail("a packet came to no end");
    }
    return results;
}

std::vector<outcome> FuzzRouter::offer_burst(std::span<const std::pair<u32, frame_bytes>> frames) {
    (void)cp.refusals();
    const u64 dropped = graph_drops();
    const u32 in_use = buffers_in_use();
    for (const auto& [n, frame] : frames)
        if (!rings[n % 4]->send(frame)) fail("a port or the pool is full");
    const u64 ended = finish(in_use, false) + graph_drops() - dropped;
    if (ended >= frames.size()) return std::move(last_outcomes_);  // its frames are not copied
    std::fprintf(stderr, "fuzz: %zu frames offered at once came to %llu ends\n", frames.size(),
                 static_cast<unsigned long long>(ended));
    for (const outcome& result : last_outcomes_)
        std::fprintf(stderr, "fuzz: came of it\n%s\n", testing::PrintToString(result).c_str());
    fail("a packet came to no end");
}

void FuzzRouter::offer_inject(bytes_view datagram, punt_priority priority) {
    const u64 dropped = graph_drops(), injected = vlib_error_count("dpa-input", "packets injected");
    cp.send_datagram(datagram, priority);
    const u64 ended = finish() + graph_drops() - dropped;
    const u64 taken = vlib_error_count("dpa-input", "packets injected") - injected;
    if (ended >= taken) return;
    for (const outcome& result : last_outcomes_)
        std::fprintf(stderr, "fuzz: came of it\n%s\n", testing::PrintToString(result).c_str());
    fail("an injected packet came to no end");
}

u64 FuzzRouter::finish(std::optional<u32> in_use_before, bool clock_moves) {
    (void)cp.refusals();
    last_outcomes_.clear();
    last_outcomes_.push_back(settle());  // moved: a list of one would be copied
    if (in_use_before && buffers_in_use() <= *in_use_before) {
        if (clock_moves) advance_clock(1);  // no packet waits for it
    } else {
        advance(1);  // what waits for the clock
        last_outcomes_.push_back(settle());
    }
    u64 ended = 0;
    for (const outcome& result : last_outcomes_) ended += ends(result, port3.port->index);
    // Injects draw on a reserve that is topped up when half of it is gone, so it may hold up to 625
    // buffers more than it did; when the host stops, all must be back.
    if (buffers_in_use() > idle_buffers + 625) fail("buffers were lost");
    return ended;
}

FuzzRouter& router() {
    static FuzzRouter* const the_router = new FuzzRouter;  // never destroyed: the process ends with it
    return *the_router;
}

bool holds_canary(bytes_view bytes) {
    static constexpr auto place = [] {
        std::array<u8, 256> places{};  // one more than the byte's place in the pattern; 0 for none
        for (size_t n = 0; n < canary.size(); ++n) places[canary[n]] = u8(n + 1);
        return places;
    }();
    for (size_t n = 0, run = 0; n < bytes.size(); ++n) {
        const u8 at = place[bytes[n]];
        const bool follows = run && at && at == place[bytes[n - 1]] % canary.size() + 1;
        run = follows ? run + 1 : at ? 1 : 0;
        if (run == canary_run) return true;
    }
    return false;
}

std::vector<fuzz_record> fuzz_records(bytes_view input) {
    std::vector<fuzz_record> records;
    while (input.size() >= 3) {
        const size_t length = std::min<size_t>(load_le<u16>(input.data() + 1), input.size() - 3);
        records.push_back({input[0], input.subspan(3, length)});
        input = input.subspan(3 + length);
    }
    return records;
}

frame_bytes fuzz_record_bytes(u8 kind, bytes_view bytes) {
    frame_bytes record{kind, u8(bytes.size()), u8(bytes.size() >> 8)};
    return record + bytes;
}

}  // namespace fwd
