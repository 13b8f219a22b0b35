// Faults from outside the router, each followed by a router that works.
#include <filesystem>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include "base/files.h"
#include "base/log.h"
#include "controlplane/bridge.h"
#include "controlplane/classifiers.h"
#include "host/buffer.h"
#include "lookup/tcam/tcam.h"
#include "support/ring_port.h"
#include "support/router.h"

namespace fwd {
namespace {

using enum counter;
using testing::Each;
using testing::EndsWith;

class Faults : public Router {
protected:
    explicit Faults(const router_options& options = {}) : Router(options) {}

    outcome route_one() { return send(port0, arriving(port0, packet)); }
    auto Routed() const { return Sent(port1, leaving(port1, hop(packet))); }

    // The lines of the log that hold the text.
    std::vector<std::string> log_lines_with(std::string_view text) const {
        std::vector<std::string> found;
        std::istringstream lines(log());
        for (std::string line; std::getline(lines, line);)
            if (line.find(text) != line.npos) found.push_back(line);
        return found;
    }

    // A run of refusals is one line in the log as it begins, and one with their count once it has ended.
    void expect_one_line_and_a_count(std::string_view text, size_t refused) {
        // The run is still open here, so its count must not be in the log yet. Once time has moved
        // on, the first line stays and the count follows as the second. Both hold the text.
        EXPECT_THAT(log_lines_with(text), SizeIs(1));
        advance(1.5);
        EXPECT_THAT(
            log_lines_with(text),
            ElementsAre(HasSubstr(text), EndsWith(fmt::format("; {} were refused so in all", refused))));
    }

    const cp_path out = cp.path(port1, neighbour);
    const cp_route route = cp.route("10.1.0.0/16", out);
    const frame_bytes packet = ip_udp("10.0.0.2", "10.1.0.2");
};

// The descriptor by which this process writes that file.
int descriptor_of(const std::string& path) {
    // The links here name each open file by its resolved absolute path, so the caller must pass a
    // canonical path. The first match is taken, and -1 means that no descriptor has the file open.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code, a link that cannot be read gives an empty path, which matches
        // nothing, and no exception.
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == std::filesystem::path(path))
            return std::stoi(entry.path().filename());
    }
    return -1;
}

TEST_F(Faults, TheRouterRunsOnWhenItsLogCannotBeWritten) {
    const int log = descriptor_of(std::filesystem::canonical(rooted_path(dpa_log_path)));
    ASSERT_GE(log, 0);
    // Writes to /dev/full fail for want of space. dup2 puts it under the number that the logger
    // already uses, so the logger notices only that its writes fail.
    const int saved = dup(log), full = open("/dev/full", O_WRONLY);
    ASSERT_EQ(dup2(full, log), log);

    cp.send_entry(DPA_INSERT_HASH_TABLE_ENTRY, HVY_TID_MAX + 1, {});  // refused, and logged as an error
    EXPECT_THAT(cp.refusals(), SizeIs(1));
    EXPECT_THAT(route_one(), Routed());
    EXPECT_THAT(run("show dpa version"), Not(IsEmpty()));

    // The log file must be back under its number before the saved copy is closed.
    dup2(saved, log);
    close(saved), close(full);
    allow_log_errors();
}

class SmallRings : public Faults {
protected:
    SmallRings() : Faults({.ring_size = 256}) {}
};

// The port's ring holds 255 frames. The rest wait, up to a limit, and the port takes them once it takes
// frames again; beyond the limit they are counted and dropped.
TEST_F(SmallRings, APortThatTakesNothingHoldsItsFramesBackAndDropsTheRestCounted) {
    const std::string output = fmt::format("port{}-output", port1.port->index);
    u32 offered = 0;
    // 12 rounds of 250 frames make 3000, far more than the 255 that the ring holds.
    for (int round = 0; round < 12; ++round) {
        for (int n = 0; n < 250; ++n, ++offered) offer(*port0.port, arriving(port0, packet));
        advance(0.0001);  // which leaves what was sent in the ports' rings
    }
    const outcome result = settle();
    const u64 dropped = node_errors(output, "transmit queue full");
    // Without this the sum below would also hold if nothing had been dropped.
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(result.sent.size() + dropped, offered);
    EXPECT_THAT(route_one(), Routed());
}

TEST_F(Faults, APoolThatRunsDryCostsCopiesAndNothingElse) {
    cp_bridge bridge(cp, 7);
    for (cp_interface* port : {&port1, &port2, &port3}) bridge.add(cp.add_vlan(*port, 10));
    const frame_bytes flood = ethernet(broadcast_mac, neighbour, ETHERTYPE_IPV4, packet, {{10}});
    // The bridge has to be in place before the pool is drained.
    cp.sync();

    std::vector<u32> held(1 << 16);
    // The pool gives what it has, and the list shrinks to that number.
    held.resize(vlib_buffer_alloc(held));
    vlib_buffer_free(std::span(held).last(1));  // enough for the frame, and none for its copies
    // This buffer is free already, and would be freed twice below if it stayed in the list.
    held.pop_back();
    EXPECT_THAT(send(port1, flood), Dropped(packet_memory_allocation_failure));

    vlib_buffer_free(held);
    EXPECT_THAT(send(port1, flood), Sent({{port2, flood}, {port3, flood}}));
    EXPECT_THAT(route_one(), Routed());
}

TEST_F(Faults, ATcamThatCannotTakeAGroupKeepsTheRulesInForce) {
    const frame_bytes dns = ip_udp("10.0.0.2", "10.1.0.2", {.dst_port = 53});
    // Port 53 is denied by the first rule, and the second lets the rest through.
    cp.write_tcam(TCAM_ID_IPV4_ACL, 7,
                  {tcam_match().dst_port(53).then(acl_deny(cp)), tcam_match().then(acl_permit(cp))});
    apply_acl(port0, direction::in, TCAM_ID_IPV4_ACL, 7);
    EXPECT_THAT(send(port0, arriving(port0, dns)), Dropped(ipv4_acl_deny));

    // One rule more than the TCAM can take. They deny everything, so if they had come into force
    // route_one() would fail, while the DNS frame alone could not tell the two groups apart.
    const std::vector<superkey_vmr_t> too_many(tcam_database[TCAM_ID_IPV4_ACL].max_VMRs + 1,
                                               tcam_match().then(acl_deny(cp)));
    cp.write_tcam(TCAM_ID_IPV4_ACL, 7, too_many);
    EXPECT_THAT(cp.refusals(), Not(IsEmpty()));
    EXPECT_THAT(send(port0, arriving(port0, dns)), Dropped(ipv4_acl_deny));
    EXPECT_THAT(route_one(), Routed());
    allow_log_errors();
}

TEST_F(Faults, AHashTableThatIsFullRefusesTheNextEntryAndForwardsOn) {
    constexpr u32 table = HVY_TID_ACL_INTF;
    u32 key = 0x4000'0000;  // far from the interfaces' own
    std::vector<cp_refusal> refused;
    // At most 64 times 8192 entries are tried, and the batch that brings the first refusal is the
    // last.
    for (u32 round = 0; round < 64 && refused.empty(); ++round) {
        for (u32 n = 0; n < 8192; ++n) cp.send_entry(DPA_INSERT_HASH_TABLE_ENTRY, table, bytes_of(++key));
        refused = cp.refusals();
    }
    EXPECT_THAT(refused, Each(cp_refusal{DPA_ERR_HASH_FULL, {table}}));
    // Each() also holds for an empty list, so this proves that the table did fill.
    EXPECT_THAT(refused, Not(IsEmpty()));
    EXPECT_THAT(route_one(), Routed());
    allow_log_errors();
}

TEST_F(Faults, APrefixPoolThatIsFullKeepsTheRoutesInForce) {
    std::vector<cp_refusal> refused;
    for (u32 n = 0; n < (1 << 20) && refused.empty(); n += 256) {
        for (u32 host = n; host < n + 256; ++host)
            cp.insert_prefix(DPA_TREE_IPV4, 0,
                             std::vector<u8>{172, u8(16 + (host >> 16)), u8(host >> 8), u8(host)}, 32, 1);
        refused = cp.refusals();
    }
    for (u32 host = 0; host < 100; ++host)
        cp.insert_prefix(DPA_TREE_IPV4, 0, std::vector<u8>{172, 31, 0, u8(host)}, 32, 1);
    // Those of the last batch and of the 100 prefixes after it belong to one run, so both go into
    // the count that the log must show.
    std::ranges::move(cp.refusals(), std::back_inserter(refused));
    EXPECT_THAT(refused, Each(cp_refusal{DPA_ERR_TREE_INSERT, {10}}));
    EXPECT_THAT(refused, Not(IsEmpty()));
    expect_one_line_and_a_count("Failed to insert prefix to mtrie", refused.size());
    EXPECT_THAT(route_one(), Routed());
    allow_log_errors();
}

}  // namespace
}  // namespace fwd
