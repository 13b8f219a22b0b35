// What the host costs: 64-byte frames from an in-memory device back to it, first by the device's two
// calls alone and then through the host and one pass-through node. The difference is the host's.
#include <cstring>

#include <benchmark/benchmark.h>
#include <rte_ethdev.h>

#include "base/endian.h"
#include "host/device.h"
#include "host/ethernet.h"
#include "host/host.h"
#include "host/startup.h"

namespace {

using namespace fwd;

constexpr u16 FRAME_BYTES = 64;

rte_mempool* pool;
std::array<u8, FRAME_BYTES> templates[2];  // received in turn
u64 frames_sent;

// As a vector driver works: one bulk get, and fields set by stores alone.
u16 receive(void*, rte_mbuf** mbufs, u16 count) {
    if (rte_mempool_get_bulk(pool, reinterpret_cast<void**>(mbufs), count) != 0) return 0;
    for (u16 i = 0; i < count; i++) {
        rte_mbuf& mbuf = *mbufs[i];
        mbuf.data_off = RTE_PKTMBUF_HEADROOM;
        mbuf.ol_flags = 0;
        mbuf.pkt_len = mbuf.data_len = FRAME_BYTES;
        std::memcpy(static_cast<u8*>(mbuf.buf_addr) + RTE_PKTMBUF_HEADROOM, templates[i % 2].data(),
                    FRAME_BYTES);
    }
    return count;
}

u16 transmit(void*, rte_mbuf** mbufs, u16 count) {
    rte_mempool_put_bulk(pool, reinterpret_cast<void**>(mbufs), count);
    frames_sent += count;
    return count;
}

// One by one, as a node that has looked at each packet would.
void pass(vlib_node_runtime_t& node, vlib_frame_t frame) {
    for (const u32 index : frame) node.enqueue(vlib_get_buffer(index).current_length == 0, index);
}

const graph_node pass_node{{.name = "pass", .function = pass, .next = {"error-drop", "error-drop"}}};

const startup_function init{startup_stage::init, []() -> maybe_error {
                                dpdk_set_next_node(DPDK_RX_NEXT_IP4, "pass");
                                ethernet_register_l2_input("pass");
                                return {};
                            }};

void measure(benchmark::State& state, void (*turn)()) {
    frames_sent = 0;
    for (auto _ : state) turn();
    using benchmark::Counter;
    state.counters["per packet"] = Counter(double(frames_sent), Counter::kIsRate | Counter::kInvert);
}

void device_alone(benchmark::State& state) {
    measure(state, [] {
        rte_mbuf* mbufs[32];
        rte_eth_tx_burst(1, 0, mbufs, rte_eth_rx_burst(0, 0, mbufs, std::size(mbufs)));
    });
}
BENCHMARK(device_alone);

void through_host(benchmark::State& state, u16 first_type, u16 second_type) {
    store_be<u16>(&templates[0][12], first_type);
    store_be<u16>(&templates[1][12], second_type);
    measure(state, [] { host_run_once(); });
}
BENCHMARK_CAPTURE(through_host, ipv4, 0x0800, 0x0800);
BENCHMARK_CAPTURE(through_host, tagged, 0x8100, 0x8100);
BENCHMARK_CAPTURE(through_host, mixed, 0x0800, 0x8100);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (const auto error = host_start({.config = "dpdk { no-huge vdev net_null0 vdev net_null1,no-rx=1 }"}))
        return host_warning("host_bench", *error), 1;
    pool = vlib_buffer_pools()[0].mempool;
    rte_eth_fp_ops[0].rx_pkt_burst = receive;
    rte_eth_fp_ops[1].tx_pkt_burst = transmit;

    const vnet_hw_interface_t &in = *vnet_get_hw_interface(1), &out = *vnet_get_hw_interface(2);
    vlib_node_add_next_with_slot(pass_node.index, out.output_node_index, 0);
    vnet_sw_interface_set_flags(in.sw_if_index, SW_INTERFACE_ADMIN_UP);
    vnet_sw_interface_set_flags(out.sw_if_index, SW_INTERFACE_ADMIN_UP);
    u32 sub = 0;
    vnet_create_sw_interface(in.sw_if_index, 0, {.num_tags = 1, .outer_vlan_id = 0}, sub);

    benchmark::RunSpecifiedBenchmarks();
    host_stop();
}
