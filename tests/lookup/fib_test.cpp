/*
 * Checks the table-level interface over the tries: which table ids and VRFs share a tree, which
 * code each bad call gets, and which pool sizes init refuses. Each test maps a fresh block and
 * hands it to vekfib_init; the later calls name no pool and work on the one that init set up,
 * reached here as mtrie_mem_pool. Leaf 0 means no match, which is why an insert of leaf 0 is
 * refused.
 */
#include "lookup/fib.h"

#include <gtest/gtest.h>

#include "base/pages.h"

namespace fwd {
namespace {

constexpr u8 network[16] = {10, 1}, host[16] = {10, 1, 2, 3};

struct Fib : testing::Test {
    bytes_span block = map_pages(vekfib_pool_bytes(8));
    Fib() { EXPECT_EQ(vekfib_init(block), 0); }
    ~Fib() override { unmap_pages(block); }
};

TEST_F(Fib, KeepsTablesAndVrfsApartButSharesTreesBetweenGlobalAndVpnIds) {
    EXPECT_EQ(vekfib_insert(IPV4_TABLE_ID, 6, 5, 16, network), DPA_FIB_NO_ERROR);
    // Replaces leaf 6, since both ids name VRF 5's one IPv4 tree. A /16 needs just two key bytes.
    EXPECT_EQ(vekfib_insert(IPV4_VPN_TABLE_ID, 7, 5, 16, bytes_view(network, 2)), DPA_FIB_NO_ERROR);
    EXPECT_EQ(vekfib_insert(IPV4_MCAST_TABLE_ID, 8, 0, 16, network), DPA_FIB_NO_ERROR);
    EXPECT_EQ(vekfib_insert(IPV6_TABLE_ID, 9, 5, 16, network), DPA_FIB_NO_ERROR);

    EXPECT_EQ(vekfib_lookup<IPV4_TABLE_ID>(5, host), 7u);
    EXPECT_EQ(vekfib_lookup<IPV4_TABLE_ID>(4, host), 0u);
    // Without a bound on the VRF this would find leaf 8, put in multicast VRF 0 above.
    EXPECT_EQ(vekfib_lookup<IPV4_TABLE_ID>(16384, host), 0u) << "the multicast trees begin there";
    EXPECT_EQ(vekfib_lookup<IPV4_MCAST_VPN_TABLE_ID>(0, host), 8u);
    EXPECT_EQ(mtrie_lookup_in_step(mtrie_mem_pool->mtrie_control[32772 + 5], host), 9u);

    EXPECT_EQ(vekfib_del_all(IPV4_TABLE_ID, 5), DPA_FIB_NO_ERROR);
    EXPECT_EQ(vekfib_remove(IPV6_VPN_TABLE_ID, 5, 16, network), DPA_FIB_NO_ERROR);
    EXPECT_EQ(vekfib_lookup<IPV4_TABLE_ID>(5, host), 0u);
    EXPECT_EQ(vekfib_lookup<IPV6_TABLE_ID>(5, host), 0u);
}

TEST_F(Fib, AnswersEachFailureWithItsCode) {
    EXPECT_EQ(vekfib_insert(IPV4_VPN_TABLE_ID, 1, 16384, 16, network), DPA_FIB_NO_MTRIE);
    EXPECT_EQ(vekfib_remove(L2M4_G_TABLE_ID, 10240, 16, network), DPA_FIB_NO_MTRIE);
    EXPECT_EQ(vekfib_del_all(MPLS_TABLE_ID, 0), DPA_FIB_NO_MTRIE);
    EXPECT_EQ(vekfib_del_all(14, 0), DPA_FIB_NO_MTRIE);
    EXPECT_EQ(vekfib_insert(IPV4_TABLE_ID, 1, 0, 33, network), DPA_FIB_INVALID_PREFIX_LEN);
    EXPECT_EQ(vekfib_insert(IPV4_TABLE_ID, 0, 0, 16, network), DPA_FIB_MTRIE_LEAF_INDEX_INVALID);
    // host has bits set past the sixteenth, which a /16 may not.
    EXPECT_EQ(vekfib_insert(IPV4_TABLE_ID, 1, 0, 16, host), DPA_FIB_MTRIE_INSANE_PREFIX);
    EXPECT_EQ(vekfib_remove(IPV4_TABLE_ID, 0, 16, network), DPA_FIB_MTRIE_LEAF_NOT_PRESENT_ON_DELETE);
    EXPECT_EQ(vekfib_insert(IPV4_TABLE_ID, 1, 0, 16, network), DPA_FIB_NO_ERROR);
    // A default route as any other, in a tree that holds something else.
    EXPECT_EQ(vekfib_remove(IPV4_TABLE_ID, 0, 0, network), DPA_FIB_MTRIE_LEAF_NOT_PRESENT_ON_DELETE);
    EXPECT_EQ(vekfib_insert(IPV4_TABLE_ID, 2, 0, 0, network), DPA_FIB_NO_ERROR);
    EXPECT_EQ(vekfib_remove(IPV4_TABLE_ID, 0, 0, network), DPA_FIB_NO_ERROR);
    EXPECT_EQ(vekfib_remove(IPV4_TABLE_ID, 0, 0, network), DPA_FIB_MTRIE_LEAF_NOT_PRESENT_ON_DELETE);
    // The /16 still answers after the default route is gone.
    EXPECT_EQ(vekfib_lookup<IPV4_TABLE_ID>(0, host), 1u);
    EXPECT_EQ(vekfib_remove(IPV4_TABLE_ID, 0, 16, network), DPA_FIB_NO_ERROR);
}

TEST_F(Fib, RefusesAPoolThatIsTooSmallOrTooLarge) {
    // Only the size is looked at. The last would be 8 MiB if it wrapped at 32 bits.
    for (const u32 plu_mib : {5, 1031, 4096 + 8})
        EXPECT_EQ(vekfib_init({block.data(), vekfib_pool_bytes(plu_mib)}), 1);
    EXPECT_EQ(vekfib_init({}), 1);
}

}  // namespace
}  // namespace fwd
