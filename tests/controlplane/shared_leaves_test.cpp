// Routes that share their leaf, as fwdcp writes them.
#include "controlplane/shared_leaves.h"

#include <map>
#include <set>

#include <fmt/format.h>

#include "support/router.h"

namespace fwd {
namespace {

using leaf_f = ip_leaf_st;

constexpr mac_addr_t other{0x02, 0, 0, 0, 0xee, 0x02};

// A leaf holds its prefix's length, so only routes of one VRF, family, length and list of paths share one.
TEST_F(Router, RoutesShareALeafOnlyWithTheSameLengthPathsAndVrf) {
    cp_shared_leaves leaves(cp);
    const cp_path one = cp.path(port1, neighbour), two = cp.path(port2, other);
    const struct {
        const char* prefix;
        std::vector<cp_path> paths;
        u32 vrf;
        int leaf;  // the routes of one number share a leaf
    } routes[] = {
        {"10.1.1.0/24", {one}, 0, 1},      {"10.1.2.0/24", {one}, 0, 1},
        {"10.2.0.0/16", {one}, 0, 2},      {"10.1.3.0/24", {one, two}, 0, 3},
        {"10.1.4.0/24", {two, one}, 0, 4}, {"10.1.5.0/24", {one, two}, 0, 3},
        {"10.1.6.0/24", {one}, 3, 5},      {"2001:d00::/24", {one}, 0, 6},
        {"0.0.0.0/0", {one}, 0, 7},        {"10.1.7.0/24", {one}, 0, 1},
    };
    std::map<int, u32> indexes;
    for (const auto& route : routes) {
        const cp_route leaf = leaves.route(route.prefix, route.paths, route.vrf);
        EXPECT_EQ(indexes.try_emplace(route.leaf, leaf.index).first->second, leaf.index) << route.prefix;
        const ip_leaf_st& written = leaf.record;
        EXPECT_EQ(written[leaf_f::prefix_length], cp_prefix(route.prefix).length) << route.prefix;
        EXPECT_EQ(written[leaf_f::default_rte], cp_prefix(route.prefix).length == 0) << route.prefix;
        EXPECT_EQ(written[leaf_f::num_entry], route.paths.size()) << route.prefix;
    }
    EXPECT_EQ(leaves.size(), 7);
    std::set<u32> distinct;
    for (const auto& [number, index] : indexes) distinct.insert(index);
    EXPECT_EQ(distinct.size(), 7);
}

// Each prefix of a shared leaf is its own route: withdrawn, it falls to the route that covers it, and the
// others keep the leaf.
TEST_F(Router, RoutesThatShareALeafForwardAndWithdrawOneByOne) {
    cp_shared_leaves leaves(cp);
    const cp_path near = cp.path(port1, neighbour);
    cp.route("10.0.0.0/8", cp.path(port2, other));
    const char* const shared[] = {"10.1.1.0/24", "10.1.2.0/24", "10.1.3.0/24"};
    for (const char* prefix : shared) leaves.route(prefix, {near});
    ASSERT_EQ(leaves.size(), 1);

    const auto to = [](int n) { return ip_udp("10.0.0.2", fmt::format("10.1.{}.9", n)); };
    const auto by_leaf = [&](int n) { return Sent(port1, leaving(port1, hop(to(n)))); };
    const auto by_cover = [&](int n) { return Sent(port2, leaving(port2, hop(to(n)), {.peer = other})); };
    for (const int n : {1, 2, 3}) EXPECT_THAT(send(port0, arriving(port0, to(n))), by_leaf(n)) << n;

    cp.withdraw("10.1.2.0/24");
    EXPECT_THAT(send(port0, arriving(port0, to(1))), by_leaf(1));
    EXPECT_THAT(send(port0, arriving(port0, to(2))), by_cover(2));
    EXPECT_THAT(send(port0, arriving(port0, to(3))), by_leaf(3));

    cp.withdraw("10.1.1.0/24");
    EXPECT_THAT(send(port0, arriving(port0, to(1))), by_cover(1));
    EXPECT_THAT(send(port0, arriving(port0, to(3))), by_leaf(3));

    // Written again, it takes the shared leaf once more.
    leaves.route("10.1.2.0/24", {near});
    EXPECT_EQ(leaves.size(), 1);
    EXPECT_THAT(send(port0, arriving(port0, to(2))), by_leaf(2));
    EXPECT_EQ(counted(near.counters), (cp_count{7, 7 * to(1).size()}));
}

}  // namespace
}  // namespace fwd
