// Traffic through the layout with I/O, worker and transmit threads while the control plane changes
// routes, access lists, queues and sub-interfaces around it. FWD_SOAK_ROUNDS makes it longer.
#include <fstream>

#include "controlplane/classifiers.h"
#include "controlplane/qos.h"
#include "dpa/qos/apply.h"
#include "host/host.h"
#include "support/router.h"

namespace fwd {
namespace {

constexpr u32 flows = 16;

u32 rounds() {
    const char* const asked = std::getenv("FWD_SOAK_ROUNDS");
    return asked ? std::stoul(asked) : 24;
}

size_t resident_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
    return 0;
}

class Soak : public Router {
protected:
    Soak() : Router({.threads = {{"rx0", 1}, {"worker0", 2}, {"tx0", 1}}, .agent = "tm_enabled"}) {}

    // Flow f's nth packet, to its own address behind port1.
    frame_bytes steady(u32 flow, u32 n) const {
        frame_bytes payload{u8(flow), u8(n >> 16), u8(n >> 8), u8(n)};
        return arriving(port0,
                        ip_udp("10.0.0.2", fmt::format("10.1.0.{}", flow + 1),
                               {.src_port = u16(1000 + flow), .payload = payload + counting_bytes(40)}));
    }

    // What changes each round, none of it on the steady flows' way.
    void churn(u32 round) {
        const std::string prefix = fmt::format("10.{}.{}.0/24", 20 + round % 8, round % 200);
        cp.route(prefix, round % 2 ? aside : beyond);
        if (round >= 8) cp.withdraw(fmt::format("10.{}.{}.0/24", 20 + (round - 8) % 8, (round - 8) % 200));
        // Host routes each in a /8 of its own come and go with the nodes of the prefix tree under them.
        const auto host_route = [](u32 round, u32 n) {
            return fmt::format("{}.{}.7.1/32", 100 + n, round % 250);
        };
        for (u32 n = 0; n < 8; ++n) {
            if (round > 0) cp.withdraw(host_route(round - 1, n));
            cp.route(host_route(round, n), route);
        }

        cp.write_tcam(
            TCAM_ID_IPV4_ACL, 9,
            {tcam_match().dst_port(u16(round)).then(acl_deny(cp)), tcam_match().then(acl_permit(cp))});
        if (round == 0) apply_acl(port2, direction::in, TCAM_ID_IPV4_ACL, 9);

        // A removed subport is emptied later, so its number comes back only after a while.
        const u32 k = round / 2 % 16, vport = 50 + k, subport = 20 + k;
        const tm_nodes policy{vport_node(vport, port3.port->index),
                              subport_node(subport, vport, 1, {.bw_kbps = 10'000}),
                              weighted_queue_node(subport * 8)};
        if (round % 2) {
            remove_policy(cp, {policy[0], policy[1]});
        } else {
            // A slow thread may not have emptied it yet: give it the time, as a control plane would.
            for (u32 wait = 0; wait < 1000 && dpa_is_subport_inuse(subport); ++wait) advance(0.001);
            insert_policy(cp, policy);
        }

        if (vlan) cp.remove_vlan(*vlan);
        vlan = &cp.add_vlan(port2, u16(100 + round % 50));
    }

    const cp_path out = cp.path(port1, neighbour), aside = cp.path(port2, neighbour),
                  beyond = cp.path(port3, neighbour);
    const cp_route route = cp.route("10.1.0.0/16", out);
    cp_interface* vlan = nullptr;
};

TEST_F(Soak, SteadyFlowsLoseAndReorderNothingWhileAllElseChanges) {
    std::vector<u32> sent(flows), next(flows);
    size_t received = 0, resident_after_warmup = 0;
    const size_t buffers_idle = (settle(), host_buffers_in_use());

    const auto take = [&](const outcome& result) {
        for (const sent_frame& frame : result.sent) {
            if (frame.port != port1.port->index) continue;  // what came in by port2
            const u8* const payload = frame.bytes.data() + 14 + 20 + 8;
            const u32 flow = payload[0], n = payload[1] << 16 | payload[2] << 8 | payload[3];
            ASSERT_LT(flow, flows);
            EXPECT_EQ(n, next[flow]) << "flow " << flow;
            next[flow] = n + 1;
            ++received;
        }
    };

    for (u32 round = 0; round < rounds(); ++round) {
        for (u32 burst = 0; burst < 4; ++burst) {
            for (u32 n = 0; n < 64; ++n) {
                const u32 flow = (n + burst) % flows;
                offer(*port0.port, steady(flow, sent[flow]++));
                offer(*port2.port, udp(port2, "10.2.0.2", "10.20.0.9", {.dst_port = u16(n)}));
            }
            churn(round * 4 + burst);
            advance(0.001);
        }
        take(settle());
        if (round == rounds() / 4) resident_after_warmup = resident_kib();  // once the first touches are past
    }

    size_t total = 0;
    for (u32 flow = 0; flow < flows; ++flow) EXPECT_EQ(next[flow], sent[flow]) << "flow " << flow;
    for (const u32 count : sent) total += count;
    EXPECT_EQ(received, total);
    EXPECT_EQ(counted(out.counters).packets, total);
    EXPECT_EQ(host_buffers_in_use(), buffers_idle);
    const size_t growth = resident_kib() - std::min(resident_kib(), resident_after_warmup);
    RecordProperty("resident_growth_kib", std::to_string(growth));
    RecordProperty("packets", std::to_string(total));
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)  // whose own memory grows as it watches
    // Less than one huge page, of the 2 MiB in which memory that is touched for the first time grows.
    EXPECT_LT(growth, 2 * 1024) << "KiB more resident after the warm-up";
#endif
    allow_log_errors();
}

}  // namespace
}  // namespace fwd
