/*
 * Checks hash tables in table memory: buckets whose nodes hold tagged entry addresses, chains of
 * further nodes, the queues and heap that hand out nodes and entries, and the reports of running
 * low. An insert or delete takes the context of a search made just before, which says where in the
 * chain to act. Chain nodes come from node_queue, which some tests drain on purpose. Each fixture
 * starts with dpa_init_hash, on which the exact counts and addresses expected here rest.
 */
#include <algorithm>
#include <atomic>
#include <map>
#include <numeric>
#include <random>
#include <thread>

#include <gmock/gmock.h>

#include "lookup/hash/chain.h"
#include "lookup/hash/index_queue.h"
#include "lookup/hash/storage.h"
#include "lookup/table_memory.h"
#include "tables/intf_hash/physical.h"

namespace fwd {
namespace {

using testing::Each;
using testing::ElementsAre;

constexpr table_row acl = catalogue[ACL_INTF_STR];
constexpr memaddr_t node_queue = host_hash_infra.bucket_index_q;
constexpr u32 all_nodes = 104'844;

struct Hash : WithTableMemory {
    Hash() { dpa_init_hash(); }

    static u32 free_nodes() { return index_q_at(node_queue)[queue_f::free_count]; }
    // The popped nodes are dropped, so this can lower the count but not raise it: a test that
    // wants several levels goes from high to low.
    static void leave_nodes(u32 count) {
        while (free_nodes() > count) q_index_q_pop(node_queue);
    }

    static memaddr_t make_entry(const table_row& table, u64 key) {
        const memaddr_t address = alloc_hash_entrie(table.struct_number).value();
        *hash_memory<u8>(address) = table.hash.id;
        std::memcpy(hash_memory<u8>(address + 1), &key, table.key_size);
        return address;
    }
    static memaddr_t insert(const table_row& table, u64 key) {
        const memaddr_t address = make_entry(table, key);
        EXPECT_TRUE(hash_insert(hash_lookup(table, bytes_of(key)), address, node_queue).inserted);
        return address;
    }
};

// Keys that all hash to one bucket, and in pairs to one tag.
struct HashChain : Hash {
    // entries[key] is the address of that key's entry, made ahead but not yet linked, so an
    // address found in a node leads back to its key by position.
    std::vector<memaddr_t> entries;
    HashChain() {
        for (u64 key = 0; key < 12; key++) entries.push_back(make_entry(acl, key));
    }

    static constexpr memaddr_t head = host_hash_infra.bucket_addr(7);
    static hash_manage_context_st search(u64 key) {
        // The context is filled by hand, with no hash taken. Keys 4 and 5 both get tag 2, so a
        // search must compare the key itself to tell them apart.
        hash_manage_context_st search{.bucket_addr = head, .bucket_hash_value = u8(key / 2)};
        hash_search(search, acl.hash.id, bytes_of(key));
        return search;
    }
    hash_insert_outcome link(u64 key) const { return hash_insert(search(key), entries[key], node_queue); }
    void unlink(u64 key) const { EXPECT_EQ(hash_delete(search(key), node_queue).entry_addr, entries[key]); }

    // The keys in each node of the chain.
    std::vector<std::vector<int>> shape() const {
        std::vector<std::vector<int>> nodes;
        for (auto node = read_bucket_node(head);;
             node = read_bucket_node(node[bucket_f::chained_bucket_addr])) {
            nodes.emplace_back();
            // Only the counted slots belong to the node. An address that is no key's would show as
            // 12, one past the last.
            for (unsigned slot = 0; slot < node[bucket_f::bucket_entry_count]; slot++)
                nodes.back().push_back(std::ranges::find(entries, node[bucket_f::hash_entry_addr[slot]]) -
                                       entries.begin());
            if (!node[bucket_f::bucket_chained]) return nodes;
        }
    }
};

TEST_F(Hash, FindsAKeyInItsBucketAndOnlyInItsOwnTable) {
    const auto key = acl_intf_hash_key_st::from_bytes(std::array<u8, 8>{0, 1, 0, 2, 0, 0, 0, 3});
    const memaddr_t entry = insert(acl, load_le<u64>(&key));

    auto search = hash_search_part_1<ACL_INTF_STR>(key);
    EXPECT_EQ(search.bucket_addr, 0xA290580u);
    EXPECT_THAT(std::span(hash_memory<u8>(search.bucket_addr), 16),
                ElementsAre(0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x0F, 0, 0));
    hash_search_part_2<ACL_INTF_STR>(search);
    EXPECT_EQ(hash_search_part_3<ACL_INTF_STR>(search, key)->bytes, hash_memory<u8>(entry + 16));
    EXPECT_EQ(hash_find<QOS_INTF_STR>(h_qos_vek_hash_key_st::from_bytes(key.bytes)), nullptr);

    EXPECT_EQ(hash_replace(search, 0xFFFFFFFC), entry);
    EXPECT_EQ(hash_find<ACL_INTF_STR>(key), nullptr) << "an address outside table memory is not followed";
}

// The guess that a pre-lookup hands on is the first of a node's first two slots whose tag is the key's, else
// the chained node's address if neither is, which stands for no guess.
TEST_F(Hash, GuessesTheEntryOfTheFirstTwoSlotsByTheirTags) {
    constexpr memaddr_t node = dplane_hash_infra.bucket_addr(11), first = 0x480, second = 0x4b0,
                        third = 0x4e0;
    struct row {
        std::array<u8, 3> tags;
        memaddr_t guess;
    };
    for (const auto& [tags, guess] : {row{{5, 9, 9}, first}, row{{9, 5, 9}, second}, row{{5, 5, 9}, first},
                                      row{{9, 9, 5}, 0}, row{{9, 9, 9}, 0}})
        for (const bool chained : {false, true}) {
            hash_search_bucket_st bucket{};
            bucket.set(bucket_f::hash_entry_addr[0], first)
                .set(bucket_f::hash_entry_addr[1], second)
                .set(bucket_f::hash_entry_addr[2], third)
                .set(bucket_f::bucket_entry_count, chained ? 2 : 3)
                .set(bucket_f::bucket_chained, chained);
            // All three tags are written even when the count is 2, so a match in the third slot is
            // offered and must still give no guess. The chained address is left at zero, hence the
            // expected 0.
            for (unsigned slot = 0; slot < 3; slot++)
                bucket.set(bucket_f::bucket_hash_value[slot], tags[slot]);
            write_bucket_node(node, bucket);
            const hash_manage_context_st search{.bucket_addr = node, .bucket_hash_value = 5};
            EXPECT_EQ(hash_search_part_2<L2_SMAC_STR>(search), guess)
                << int(tags[0]) << " " << int(tags[1]) << " " << int(tags[2]) << (chained ? " chained" : "");
        }
}

TEST_F(Hash, FindsTheEntryAtAddressZero) {
    // This table's first entry lies at address 0, so that address cannot stand for a miss.
    EXPECT_EQ(insert(catalogue[VIDMON_INTF_STR], 5), 0u);
    EXPECT_NE(hash_find<VIDMON_INTF_STR>(vidmon_intf_hash_key::from_bytes(bytes_of(u64{5}))), nullptr);
}

TEST_F(HashChain, GrowsAndShrinksThroughTheKnownShapes) {
    using shapes = decltype(shape());
    // A node holds three entries, or two and the link to the next. Keys 1 to 3 fill the head, 4
    // forces a second node and gives {1, 2}, {3, 4}, and 5 takes the slot left there.
    for (int key : {1, 2, 3, 4, 5}) EXPECT_EQ(link(key).taken_node != 0, key == 4);
    EXPECT_EQ(shape(), (shapes{{1, 2}, {3, 4, 5}}));

    const memaddr_t old_node = search(5).bucket_addr;
    const auto old_contents = read_bucket_node(old_node);
    unlink(1);
    // Key 3 moves up into the head, and 5, the last entry, takes its place. The second node is
    // written afresh elsewhere, so that a reader in the old one still sees it whole.
    EXPECT_EQ(shape(), (shapes{{2, 3}, {5, 4}}));
    EXPECT_NE(search(5).bucket_addr, old_node);
    EXPECT_EQ(read_bucket_node(old_node), old_contents) << "a reader may still be there";

    EXPECT_NE(hash_delete(search(5), node_queue).released_node, 0u);
    EXPECT_EQ(shape(), (shapes{{2, 3, 4}}));

    leave_nodes(0);
    EXPECT_FALSE(link(6).inserted);
    EXPECT_EQ(shape(), (shapes{{2, 3, 4}}));
}

TEST_F(HashChain, HoldsExactlyItsKeysInAnyOrderOfChangesWhileAReaderSearches) {
    std::jthread reader([&](const std::stop_token& stop) {
        for (u64 key = 0; !stop.stop_requested(); key = (key + 1) % entries.size()) {
            const auto found = search(key);
            // Keys come and go during the search, so a miss proves nothing, but a hit must be the
            // key's own entry.
            ASSERT_TRUE(!found.is_match || found.entry_addr == entries[key]);
        }
    });
    std::mt19937 random(1);
    // With five nodes there are times when none is to spare, and nodes are rewritten in place.
    for (const u32 nodes : {all_nodes, 5u}) {
        // Twelve keys take the head and five more nodes, two in each, so with five nodes the queue
        // is empty once all are linked.
        leave_nodes(nodes);
        std::vector<u64> keys(entries.size());
        std::iota(keys.begin(), keys.end(), 0);
        for (int round = 0; round < 300 && !HasFailure(); round++) {
            std::ranges::shuffle(keys, random);
            for (const u64 key : keys) EXPECT_TRUE(link(key).inserted);
            std::ranges::shuffle(keys, random);
            for (size_t gone = 0; gone < keys.size(); gone++) {
                unlink(keys[gone]);
                for (size_t i = 0; i < keys.size(); i++) EXPECT_EQ(search(keys[i]).is_match, i > gone);
            }
            EXPECT_EQ(free_nodes(), nodes);
        }
    }
}

TEST_F(Hash, AQueueWrapsAndHoldsItsDelayBack) {
    constexpr memaddr_t queue = index_q_addr_of(200);
    q_index_q_push(queue, 1);
    EXPECT_EQ(q_index_q_pop(queue), 0u) << "never set up";

    q_index_q_init(queue, acl.hash.index_q_array_addr, 4, 0, 2);
    for (const u32 value : {10, 20, 30, 40}) q_index_q_push(queue, value);
    // The braces evaluate left to right, as the sequence needs. Two values are held back: after 10
    // and 20 the third pop gives 0. Each exchange adds one value and takes the oldest: 30, then
    // 40, then the 20 that the first exchange put in.
    const std::vector<u32> popped{q_index_q_pop(queue),          q_index_q_pop(queue),
                                  q_index_q_pop(queue),          q_index_q_exchange(queue, 20),
                                  q_index_q_exchange(queue, 10), q_index_q_exchange(queue, 30)};
    EXPECT_THAT(popped, ElementsAre(10, 20, 0, 30, 40, 20));
    EXPECT_EQ(index_q_at(catalogue[L2_SMAC_STR].hash.index_q_addr)[queue_f::free_count], 524'288u - 1000);
}

TEST_F(Hash, TheOutputListTableSparesTheTablesThatItsArrayRunsAcross) {
    constexpr table_row table = catalogue[L2MC_OL_ENTRY_STR];
    const std::span others(hash_memory<u8>(0x6533310), 0x6543398 - 0x6533310);
    // Marked after the fixture's init, and then init runs again, so the check at the end covers
    // what both init and the 5000 inserts write.
    std::ranges::fill(others, 0xA5);
    dpa_init_hash();
    EXPECT_EQ(index_q_at(table.hash.index_q_addr)[queue_f::free_count], 129'019u);

    std::vector<memaddr_t> places;
    for (u64 key = 0; key < 5000; key++) places.push_back(insert(table, key));
    for (u64 key = 0; key < 5000; key++) ASSERT_EQ(hash_lookup(table, bytes_of(key)).entry_addr, places[key]);
    EXPECT_THAT(others, Each(0xA5));

    EXPECT_TRUE(free_hash_entries(L2MC_OL_ENTRY_STR, places[1]));
    EXPECT_THAT(std::span(hash_memory<u8>(places[1]), table.entry_size), Each(0));
    EXPECT_EQ(alloc_hash_entrie(L2_SMAC_STR), std::nullopt);
}

TEST(HashHeap, FillsFrontToBackAtMultiplesOfEachSizeAndThenRecyclesAtOnce) {
    dpa_dyn_region_info_t heap{.base_mmap = 0x100, .size = 8};
    dpa_dyn_hash_table_info_t small{.entry_size = 1}, large{.entry_size = 3};
    // The heap has eight units of 16 from 0x100. A large entry starts at a multiple of three
    // units: the first at 0x130, past units 1 and 2, while the next would need units 6 to 8, and 7
    // is the last.
    EXPECT_EQ(heap.allocate(small), 0x100u);
    EXPECT_EQ(heap.allocate(large), 0x130u);
    EXPECT_EQ(heap.allocate(large), std::nullopt);
    EXPECT_TRUE(heap.free(small, 0x100));
    // Refused as already free, below the heap, and just past its end.
    for (const memaddr_t place : {0x100, 0x0F0, 0x180}) EXPECT_FALSE(heap.free(small, place));
    // Places never used go first, so the freed 0x100 is not among them. Freed places follow once
    // those have run out, the last freed first.
    for (const memaddr_t place : {0x110, 0x120, 0x160, 0x170}) EXPECT_EQ(heap.allocate(small), place);
    EXPECT_TRUE(heap.free(small, 0x160));
    for (const memaddr_t place : {0x160, 0x100}) EXPECT_EQ(heap.allocate(small), place);
    EXPECT_EQ(heap.allocate(small), std::nullopt);
    EXPECT_EQ(std::pair(heap.allocated_entries, heap.allocated_aunits), std::pair(6u, 8u));
}

TEST_F(Hash, ReportsEachChangeOfStateOnceAndWithHysteresis) {
    std::map<u32, int> changes;  // the new state, by what was free
    std::vector<memaddr_t> taken;
    for (leave_nodes(30); free_nodes() > 0;) {
        taken.push_back(q_index_q_pop(node_queue));
        if (const auto change = hash_check_oor(acl, true, true).chained_nodes)
            changes[free_nodes()] = change->to;
    }
    EXPECT_EQ(host_hash_table_stats[VRRP_MAC_STR].entry_oor, HVY_PRM_OOR_MODE_RED);
    for (const memaddr_t node : taken) {
        q_index_q_push(node_queue, node);
        // With the last argument false, nodes are left out of the check, and a change that is due
        // must stay for the next call to report.
        EXPECT_FALSE(hash_check_oor(acl, false, false).chained_nodes);
        if (const auto change = hash_check_oor(acl, false, true).chained_nodes)
            changes[free_nodes()] = change->to;
    }
    // Going down, state 1 starts at 19 free and state 2 at 4. Going up, 2 gives way to 1 only at
    // 10, and 1 to 0 at 25. The gaps keep a count that hovers at a limit from being reported again
    // and again.
    EXPECT_EQ(std::exchange(changes, {}), (std::map<u32, int>{{19, 1}, {4, 2}, {10, 1}, {25, 0}}));

    const dpa_dyn_region_info_t& heap = *hash_heap_of(acl);
    while (alloc_hash_entrie(ACL_INTF_STR))
        if (const auto change = hash_check_oor(acl, true, false).region)
            changes[heap.size - heap.allocated_aunits] = change->to;
    EXPECT_EQ(changes, (std::map<u32, int>{{78, 1}, {18, 2}}));
    EXPECT_FALSE(hash_check_oor(catalogue[L2MC_OL_ENTRY_STR], true, false).region);
}

}  // namespace
}  // namespace fwd
