#include <algorithm>
#include <atomic>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "base/pages.h"
#include "lookup/mtrie/lookup.h"
#include "lookup/mtrie/walk.h"

namespace fwd {
namespace {

using key = std::array<u8, 16>;
using prefix = std::pair<key, u16>;

constexpr size_t block_for(size_t pages) { return sizeof(mtrie_mem_pool_st) + pages * sizeof(mtrie_node_st); }

struct Mtrie : testing::Test {
    bytes_span block = map_pages(block_for(4096));
    mtrie_mem_pool_st* pool = mtrie_init_mem_pool(block);
    ~Mtrie() override { unmap_pages(block); }
};

// Leaf steps that keep every leaf given to them.
struct found_leaves {
    std::multiset<u32>& leaves;
    void found(mtrie_leaf_index_st leaf) const { leaves.insert(leaf); }
};

struct tree_kind {
    u16 key_size;
    bool skips;
};

struct MtrieAgainstModel : Mtrie, testing::WithParamInterface<tree_kind> {
    const u16 key_size = GetParam().key_size;
    mtrie_control_st& tree = *mtrie_init(*pool, GetParam().skips, key_size);
    std::map<prefix, u32> model;
    std::mt19937 random{1};

    // Few byte values, mostly zero: prefixes nest, and skip links are split and joined again.
    key random_key() {
        constexpr u8 values[] = {0, 0, 0, 0, 0, 0, 0, 1, 0x41, 0x80, 0xFF};
        key result{};
        for (int i = 0; i < key_size / 8; i++) result[i] = values[random() % std::size(values)];
        return result;
    }

    prefix cut(key address, u16 length) const {
        for (int bit = length; bit < 128; bit++) address[bit / 8] &= ~(0x80 >> bit % 8);
        return {address, length};
    }

    u32 longest_match(const key& address) const {
        for (int length = key_size; length >= 0; length--)
            if (const auto held = model.find(cut(address, length)); held != model.end()) return held->second;
        return 0;
    }

    void change_at_random(bool growing) {
        if (model.empty() || random() % 4 < (growing ? 3 : 1)) {
            const auto [address, length] = cut(random_key(), random() % (key_size + 1));
            const u32 leaf = model[{address, length}] = 1 + random() % 1'000'000;
            ASSERT_EQ(mtrie_insert_prefix(tree, address.data(), length, leaf), MTRIE_SUCCESS);
            return;
        }
        const auto [address, length] = model.extract(std::next(model.begin(), random() % model.size())).key();
        ASSERT_EQ(mtrie_delete_prefix(tree, address.data(), length), MTRIE_SUCCESS);
        ASSERT_EQ(mtrie_lookup_exact(tree, address.data(), length), 0u);
    }

    void check_lookups() {
        std::vector<key> addresses;
        for (int i = 0; i < 70; i++) addresses.push_back(random_key());
        for (int i = 0; i < 30 && !model.empty(); i++)
            addresses.push_back(std::next(model.begin(), random() % model.size())->first.first);
        std::vector<mtrie_lookup_context_t> batch;
        for (const key& address : addresses) batch.push_back({&tree, address.data()});
        const bool v4 = key_size == 32 && !GetParam().skips;
        // The IPv6 batch walks a tree of few nodes and a larger one each its own way: the rounds of
        // changes take the tree through both sizes.
        auto v6_batch = batch;
        // The walk that takes leaf steps gives each lookup's leaf to them once.
        std::multiset<u32> found;
        if (key_size == 128) mtrie_lookup_batch_v6(v6_batch);
        v4 ? mtrie_lookup_batch_v4(batch, found_leaves{found}) : mtrie_lookup_batch(batch);

        for (size_t i = 0; i < batch.size(); i++) {
            const u8* address = addresses[i].data();
            const u32 leaf = longest_match(addresses[i]);
            ASSERT_EQ(batch[i].best_so_far, leaf);
            if (key_size == 128) {
                ASSERT_EQ(v6_batch[i].best_so_far, leaf) << "IPv6 batch, lookup " << i;
                ASSERT_EQ(v6_batch[i].key, address) << "IPv6 batch, lookup " << i;
            }
            ASSERT_EQ((v4 ? mtrie_lookup_in_step_v4(tree, address) : mtrie_lookup_in_step(tree, address)),
                      leaf);
            ASSERT_EQ(mtrie_address_lookup_exact(tree, address).value_or(mtrie_route{}).leaf, leaf);
        }
        if (v4) {
            std::multiset<u32> leaves;
            for (const mtrie_lookup_context_t& lookup : batch) leaves.insert(lookup.best_so_far);
            ASSERT_EQ(found, leaves);
        }
    }

    void check_walk() {
        std::map<prefix, u32> walked;
        if (tree.default_leaf) walked[{}] = tree.default_leaf;
        const auto note = [&](const mtrie_route& route) {
            key address;
            std::copy_n(route.key.begin(), address.size(), address.begin());
            walked[{address, route.prefix_len}] = route.leaf;
        };
        ASSERT_EQ(mtrie_walk(tree, {.leaf = note}), MTRIE_SUCCESS);
        ASSERT_EQ(walked, model);
        ASSERT_EQ(mtrie_mem_pool_sanity_check(*pool), MTRIE_SUCCESS);
    }
};

TEST_P(MtrieAgainstModel, AgreesUnderRandomChangesAndGivesEveryPageBack) {
    for (int round = 0; round < 24; round++) {
        for (int i = 0; i < 100; i++) ASSERT_NO_FATAL_FAILURE(change_at_random(round % 12 < 6));
        ASSERT_NO_FATAL_FAILURE(check_lookups());
        ASSERT_NO_FATAL_FAILURE(check_walk());
    }
    for (const auto& [held, leaf] : std::exchange(model, {}))
        mtrie_delete_prefix(tree, held.first.data(), held.second);
    EXPECT_EQ(tree.stats->total_node_allocated, 1u);

    for (int i = 0; i < 300; i++) change_at_random(true);
    model.clear();
    EXPECT_EQ(mtrie_del_all(tree), MTRIE_SUCCESS);
    EXPECT_EQ(pool->mem_page_queue.count, 1u);
    check_lookups();
    check_walk();
}

INSTANTIATE_TEST_SUITE_P(, MtrieAgainstModel,
                         testing::Values(tree_kind{32, false}, tree_kind{32, true}, tree_kind{128, true},
                                         tree_kind{128, false}));

// The walk of a small tree tests the next node and the skip link in the entry's word.
TEST(MtrieEntry, HoldsTheNextNodeAndTheSkipWhereTheWalkTestsThem) {
    const auto word = std::bit_cast<u64>(mtrie_lookup_entry_st{.leaf_index = 0xffff'ffff,
                                                               .exact_match = 1,
                                                               .skip_node_size = 0x1f,
                                                               .unused = 3,
                                                               .next_node = 0xab'cdef});
    EXPECT_EQ(word >> mtrie_entry_next_node_shift, 0xab'cdefu);
    const auto skip_only = std::bit_cast<u64>(mtrie_lookup_entry_st{.skip_node_size = 0x1f});
    EXPECT_EQ(skip_only, mtrie_entry_skip_mask);
}

TEST_F(Mtrie, SplitsASkipLinkAndJoinsItAgainWhileAReaderLooksUp) {
    auto& tree = *mtrie_init(*pool, true, 128);
    key host{}, network{};
    host[15] = network[11] = 1;
    const auto root_skip = [&] { return tree.root->lookup_entry[0].load().skip_node_size; };

    mtrie_insert_prefix(tree, host.data(), 128, 7);
    EXPECT_EQ(std::pair(tree.stats->total_node_allocated, root_skip()), std::pair(2u, 14u));
    std::atomic<bool> stop = false;
    std::jthread reader([&] {
        while (!stop) ASSERT_EQ(mtrie_lookup_in_step(tree, host.data()), 7u);
    });
    for (int i = 0; i < 2000; i++) {
        mtrie_insert_prefix(tree, network.data(), 96, 8);
        EXPECT_EQ(std::pair(tree.stats->total_node_allocated, root_skip()), std::pair(3u, 10u));
        mtrie_delete_prefix(tree, network.data(), 96);
        EXPECT_EQ(std::pair(tree.stats->total_node_allocated, root_skip()), std::pair(2u, 14u));
    }
    stop = true;
    EXPECT_EQ(tree.stats->num_skip_nodes[3], 2000u);
}

// A frame's lookups go to the trees of their packets' VRFs in one batch, and a batch runs its lookups a
// fixed number of places apart from one step to the next: every lookup of batches around those distances
// must find what a plain search of the held prefixes finds, for prefixes that end on either side of each
// node's byte, a default and host routes.
TEST_F(Mtrie, BatchesFindTheLongestMatchAtEveryLevelsEdgeInSeveralTrees) {
    struct tree_and_prefixes {
        mtrie_control_st& tree;
        std::vector<std::tuple<u32, u16, u32>> held;  // address, length, leaf

        u32 longest_match(u32 address) const {
            u32 best = 0;
            int best_length = -1;
            for (const auto& [network, length, leaf] : held)
                if (int{length} > best_length && (length == 0 || (address ^ network) >> (32 - length) == 0))
                    best = leaf, best_length = length;
            return best;
        }
        void insert(u32 network, u16 length, u32 leaf) {
            const u32 key = be32_value(network);
            ASSERT_EQ(mtrie_insert_prefix(tree, reinterpret_cast<const u8*>(&key), length, leaf),
                      MTRIE_SUCCESS);
            std::erase_if(held, [&](const auto& each) {
                return std::get<0>(each) == network && std::get<1>(each) == length;
            });
            held.emplace_back(network, length, leaf);
        }
        static u32 be32_value(u32 host_order) { return __builtin_bswap32(host_order); }
    };
    tree_and_prefixes trees[] = {{*mtrie_init(*pool, false, 32), {}}, {*mtrie_init(*pool, false, 32), {}}};

    constexpr u32 base = 0x0a'81'c3'e7;  // 10.129.195.231: a set bit on either side of every byte's edge
    u32 leaf = 1;
    for (const u16 length : {1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 31, 32})
        trees[length % 2].insert(length == 32 ? base : base & ~u32{0} << (32 - length), length, leaf++);
    trees[0].insert(0, 0, leaf++);
    trees[1].insert(0xc0'a8'00'01, 32, leaf++);

    std::vector<u32> addresses;
    for (int bit = 0; bit < 32; bit++) addresses.push_back(base ^ u32{1} << bit);
    addresses.insert(addresses.end(), {base, 0, 0xffff'ffff, 0xc0'a8'00'01, 0xc0'a8'00'00, 0x0a'00'00'00});

    const auto check = [&](size_t count) {
        std::vector<u32> keys(count);
        std::vector<mtrie_lookup_context_t> batch;
        for (size_t i = 0; i < count; i++) {
            keys[i] = tree_and_prefixes::be32_value(addresses[i % addresses.size()]);
            batch.push_back({&trees[i / 3 % 2].tree, reinterpret_cast<const u8*>(&keys[i])});
        }
        mtrie_lookup_batch_v4(batch);
        for (size_t i = 0; i < count; i++) {
            const auto& tree = trees[i / 3 % 2];
            const u32 wanted = tree.longest_match(addresses[i % addresses.size()]);
            ASSERT_EQ(batch[i].best_so_far, wanted) << "lookup " << i << " of " << count;
            ASSERT_EQ(mtrie_lookup_in_step_v4(tree.tree, batch[i].key), wanted);
        }
    };
    for (const size_t count : {1, 31, 32, 33, 63, 64, 65, 129, 256}) ASSERT_NO_FATAL_FAILURE(check(count));

    // Between two frames the agent may change any prefix: the next batch sees only the new tables.
    trees[0].insert(base & 0xffff'0000, 16, 999);
    trees[1].insert(0, 0, 1000);
    ASSERT_NO_FATAL_FAILURE(check(256));
}

// The IPv6 batch walks a lookup in a tree of few nodes at once and one in a larger tree level by level, and
// its groups may hold both: each finds its own leaf.
TEST_F(Mtrie, Ipv6BatchWalksSmallAndLargeTreesInOneGroup) {
    mtrie_control_st& small = *mtrie_init(*pool, true, 128);
    mtrie_control_st& large = *mtrie_init(*pool, true, 128);
    std::mt19937 random{7};
    const auto address = [&] {
        key bytes{};
        for (int i = 0; i < 7; i++) bytes[i] = random() % 4 ? random() : 0;  // zero bytes make skip links
        return bytes;
    };
    const auto insert = [&](mtrie_control_st& tree, unsigned bytes, u32 leaf) {
        key network = address();
        std::fill(network.begin() + bytes, network.end(), 0);
        return mtrie_insert_prefix(tree, network.data(), 8 * bytes, leaf);
    };
    ASSERT_EQ(insert(small, 2, 1), MTRIE_SUCCESS);
    // Some draw a prefix that the tree holds already, which the insert refuses.
    for (u32 leaf = 2; (!large.stats || large.stats->total_node_allocated <= 200) && leaf < 10'000; leaf++)
        insert(large, 2 + random() % 6, leaf);
    ASSERT_GT(large.stats->total_node_allocated, 200u);

    std::vector<key> keys;
    std::vector<mtrie_lookup_context_t> batch;
    for (int i = 0; i < 150; i++) keys.push_back(address());
    for (size_t i = 0; i < keys.size(); i++) batch.push_back({i % 5 == 1 ? &small : &large, keys[i].data()});
    mtrie_lookup_batch_v6(batch);
    for (size_t i = 0; i < batch.size(); i++) {
        ASSERT_EQ(batch[i].best_so_far, mtrie_lookup_in_step(*batch[i].mtrie, keys[i].data()))
            << "lookup " << i;
        ASSERT_EQ(batch[i].key, keys[i].data());
    }
}

// A frame's IPv6 lookups may go to the trees of several VRFs, large and small, with and without a default
// route, with prefixes of any length whose zero bytes make skip links down to the key's last bytes. Batches
// of 1 to 256 lookups, their groups' edges among them, each find what a lookup's own walk finds.
TEST_F(Mtrie, Ipv6BatchesOfAnySizeFindTheLongestMatchInSeveralTrees) {
    std::mt19937 random{11};
    constexpr u8 values[] = {0, 0, 0, 0, 0, 1, 0x41, 0x80, 0xFF};
    const auto address = [&] {
        key bytes{};
        for (u8& byte : bytes) byte = values[random() % std::size(values)];
        return bytes;
    };
    mtrie_control_st* trees[] = {mtrie_init(*pool, true, 128), mtrie_init(*pool, true, 128),
                                 mtrie_init(*pool, true, 128)};
    const auto insert = [&](mtrie_control_st& tree, u16 length, u32 leaf) {
        key network = address();
        for (int bit = length; bit < 128; bit++) network[bit / 8] &= ~(0x80 >> bit % 8);
        return mtrie_insert_prefix(tree, network.data(), length, leaf);
    };
    // Some draw a prefix that the tree holds already, which the insert refuses.
    for (u32 leaf = 1; leaf < 600; leaf++) insert(*trees[leaf % 2], u16(random() % 129), leaf);
    ASSERT_EQ(insert(*trees[1], 0, 1000), MTRIE_SUCCESS);  // a default route
    ASSERT_EQ(insert(*trees[2], 16, 2000), MTRIE_SUCCESS);
    ASSERT_GT(trees[0]->stats->total_node_allocated, 64u);
    ASSERT_GT(trees[1]->stats->total_node_allocated, 64u);
    ASSERT_LE(trees[2]->stats->total_node_allocated, 64u);

    for (const size_t count : {1, 2, 63, 64, 65, 127, 128, 129, 200, 256}) {
        std::vector<key> keys;
        std::vector<mtrie_lookup_context_t> batch;
        for (size_t i = 0; i < count; i++) keys.push_back(address());
        // Runs of one tree and lookups that turn from tree to tree.
        for (size_t i = 0; i < count; i++)
            batch.push_back({trees[i % 37 < 20 ? i / 37 % 3 : random() % 3], keys[i].data()});
        mtrie_lookup_batch_v6(batch);
        for (size_t i = 0; i < count; i++) {
            ASSERT_EQ(batch[i].best_so_far, mtrie_lookup_in_step(*batch[i].mtrie, keys[i].data()))
                << "lookup " << i << " of " << count;
            ASSERT_EQ(batch[i].key, keys[i].data());
        }
    }
}

// In a tree of few nodes a lookup starts where the first of its group passed by the same first bytes: each
// must still find what its own walk finds, whichever byte its key first differs in, the leaves above that
// byte, the zero bytes that a skip link passes among them, and a prefix longer than eight bytes.
TEST_F(Mtrie, SmallTreeIpv6LookupsFromTheFirstKeysPathFindTheirOwnMatch) {
    mtrie_control_st& tree = *mtrie_init(*pool, true, 128);
    const key first = {0x20, 0x01, 0, 0, 0xb8, 0x05, 0, 0x07, 0x09, 0x30, 0x41, 0x52, 0x63, 0x74, 0x85, 0x96};
    const auto insert = [&](key network, u16 length, u32 leaf) {
        for (int bit = length; bit < 128; bit++) network[bit / 8] &= ~(0x80 >> bit % 8);
        ASSERT_EQ(mtrie_insert_prefix(tree, network.data(), length, leaf), MTRIE_SUCCESS);
    };
    for (const u16 length : {0, 8, 16, 36, 40, 48, 56, 64, 72, 80}) insert(first, length, 100 + length);
    key beside = first;
    beside[5] ^= 0x40;  // a sibling of the /48 below the /40
    insert(beside, 48, 7);
    ASSERT_LE(tree.stats->total_node_allocated, 64u);

    std::vector<key> keys{first};
    for (size_t byte = 0; byte < 12; byte++)
        for (const u8 flip : {0x01, 0x40, 0x80}) {
            key other = first;
            other[byte] ^= flip;
            other[15] ^= u8(byte);
            keys.push_back(other);
        }
    keys.push_back(beside);
    keys.push_back(first);
    std::vector<mtrie_lookup_context_t> batch;
    for (const key& address : keys) batch.push_back({&tree, address.data()});
    mtrie_lookup_batch_v6(batch);
    for (size_t i = 0; i < batch.size(); i++)
        ASSERT_EQ(batch[i].best_so_far, mtrie_lookup_in_step(tree, keys[i].data())) << "lookup " << i;
}

// Lookups of a small tree's group start where its first led: over random trees of prefixes of every length
// under shared bytes, grown past the size of a small tree and cut back, two VRFs in a group and frames of
// 1 to 256, each lookup must find the longest prefix held that matches, with keys that share any number of
// leading bytes with their group's first and differ past a skip link's zero bytes.
TEST_F(Mtrie, SmallTreeIpv6BatchesFindTheLongestPrefixHeld) {
    std::mt19937 random{29};
    constexpr u8 values[] = {0, 0, 0, 0, 0, 0, 1, 0x41, 0x80, 0xFF};
    const auto any_byte = [&] { return values[random() % std::size(values)]; };
    key base{};
    for (u8& byte : base) byte = any_byte();
    base[0] = 0x20;
    // An address that shares its first bytes with `from`, and from there any bytes.
    const auto near = [&](const key& from) {
        key address = from;
        const size_t shared = random() % 17;
        for (size_t i = shared; i < 16; i++) address[i] = random() % 3 ? any_byte() : u8(random());
        if (shared < 16 && random() % 2) address[shared] = from[shared] ^ u8(1 << random() % 8);
        return address;
    };
    const auto cut = [](key address, u16 length) {
        for (int bit = length; bit < 128; bit++) address[bit / 8] &= ~(0x80 >> bit % 8);
        return prefix{address, length};
    };
    mtrie_control_st* trees[] = {mtrie_init(*pool, true, 128), mtrie_init(*pool, true, 128)};
    std::map<prefix, u32> held[2];
    const auto longest_match = [&](size_t tree, const key& address) -> u32 {
        for (int length = 128; length >= 0; length--)
            if (const auto found = held[tree].find(cut(address, length)); found != held[tree].end())
                return found->second;
        return 0;
    };
    const auto nodes_of = [](const mtrie_control_st& tree) {
        return tree.stats ? tree.stats->total_node_allocated : 1;
    };
    bool grow = true;
    bool was_small = false, was_large = false;
    u32 next_leaf = 1;
    for (int round = 0; round < 400; round++) {
        for (size_t t = 0; t < 2; t++) {
            const u32 nodes = nodes_of(*trees[t]);
            if (nodes > 90) grow = false;
            if (nodes < 30) grow = true;
            for (int change = 0; change < 3; change++) {
                if (held[t].empty() || random() % 4 < (grow ? 3 : 1)) {
                    const u16 length = random() % 4 ? u16(random() % 129) : u16(8 * (random() % 17));
                    const prefix network = cut(near(base), length);
                    const u32 leaf = held[t][network] = next_leaf++;
                    ASSERT_EQ(mtrie_insert_prefix(*trees[t], network.first.data(), length, leaf),
                              MTRIE_SUCCESS);
                } else {
                    const auto [address, length] =
                        held[t].extract(std::next(held[t].begin(), random() % held[t].size())).key();
                    ASSERT_EQ(mtrie_delete_prefix(*trees[t], address.data(), length), MTRIE_SUCCESS);
                }
            }
        }
        (nodes_of(*trees[0]) <= 64 ? was_small : was_large) = true;
        const size_t count = std::array<size_t, 9>{1, 2, 7, 63, 64, 65, 130, 200, 256}[round % 9];
        std::vector<key> keys;
        std::vector<size_t> tree_of;
        for (size_t i = 0; i < count; i++) {
            const bool from_held = random() % 3 == 0 && !held[0].empty();
            keys.push_back(from_held
                               ? near(std::next(held[0].begin(), random() % held[0].size())->first.first)
                               : near(i % 64 == 0 || random() % 4 == 0 ? base : keys[i - i % 64]));
            tree_of.push_back(round % 3 == 0 ? random() % 2 : (i % 29 == 28));
        }
        std::vector<mtrie_lookup_context_t> batch;
        for (size_t i = 0; i < count; i++) batch.push_back({trees[tree_of[i]], keys[i].data()});
        mtrie_lookup_batch_v6(batch);
        for (size_t i = 0; i < count; i++) {
            ASSERT_EQ(batch[i].best_so_far, longest_match(tree_of[i], keys[i]))
                << "round " << round << ", lookup " << i << " of " << count;
            ASSERT_EQ(batch[i].key, keys[i].data());
        }
    }
    EXPECT_TRUE(was_small && was_large);
}

// A lookup of a /24 that an earlier one of its batch and tree walked takes that one's leaf only where no
// node lies below the /24: every lookup must find what its own walk finds, for /24s holding longer prefixes
// and /24s without, a default route, two trees whose /24s are the same bits, and frames that meet their
// /24s in runs, in turn, or each once.
TEST_F(Mtrie, BatchesBy24FindWhatEachLookupsOwnWalkFinds) {
    const auto insert = [](mtrie_control_st& tree, u32 network, u16 length, u32 leaf) {
        const u32 key = __builtin_bswap32(network);
        ASSERT_EQ(mtrie_insert_prefix(tree, reinterpret_cast<const u8*>(&key), length, leaf), MTRIE_SUCCESS);
    };
    mtrie_control_st* trees[] = {mtrie_init(*pool, false, 32), mtrie_init(*pool, false, 32)};
    u32 leaf = 1;
    for (u32 n = 0; n < 16; n++) insert(*trees[0], 0xc6'12'00'00 | n << 8, 24, leaf++);  // 198.18.n.0/24
    insert(*trees[0], 0xc6'12'03'80, 25, leaf++);
    insert(*trees[0], 0xc6'12'05'07, 32, leaf++);
    insert(*trees[0], 0xc6'12'20'00, 27, leaf++);  // below a /24 that holds no route itself
    insert(*trees[0], 0x0a'00'00'00, 8, leaf++);
    insert(*trees[1], 0, 0, leaf++);
    insert(*trees[1], 0xc6'12'03'00, 24, leaf++);
    insert(*trees[1], 0xc6'12'05'00, 31, leaf++);

    // The /24s of the frames: of those, 3 and 5 hold longer prefixes in both trees, 0x20 in the first.
    const std::vector<u32> shallow{0xc6'12'00'00, 0xc6'12'01'00, 0xc6'12'0f'00, 0x0a'01'02'00, 0x0b'00'00'00};
    const std::vector<u32> deep{0xc6'12'03'00, 0xc6'12'05'00, 0xc6'12'20'00};
    std::vector<u32> all = shallow;
    all.insert(all.end(), deep.begin(), deep.end());
    for (u32 n = 0; n < 256; n++) all.push_back(0xc6'12'00'00 | n * 40503 % 65536 << 8);

    struct frame {
        const char* what;
        const std::vector<u32>& of_24s;
        bool runs;  // each /24 several times in a row, rather than in turn
        bool two_trees;
    };
    const frame frames[] = {{"shallow /24s in turn", shallow, false, false},
                            {"shallow /24s in runs", shallow, true, false},
                            {"deep /24s in turn", deep, false, false},
                            {"deep /24s in runs, two trees", deep, true, true},
                            {"all /24s in turn, two trees", all, false, true},
                            {"a new /24 nearly every packet", all, true, true}};
    size_t taken = 0;
    // Each /24 walked as it is met, or every lookup not yet known waiting for the batch.
    const auto check = [&](const frame& frame, size_t count, bool at_once = true) {
        std::vector<u32> keys(count);
        std::vector<std::optional<u32>> known(count);
        mtrie_walks_by_24 walks(at_once);
        const auto tree_of = [&](size_t i) -> mtrie_control_st& {
            return *trees[frame.two_trees && i % 3 == 1];
        };
        for (size_t i = 0; i < count; i++) {
            const size_t which = (frame.runs ? i / 7 : i) % frame.of_24s.size();
            keys[i] = __builtin_bswap32(frame.of_24s[which] | (i * 37 + 1) % 256);
            u32 leaf;
            if (walks.add(i, tree_of(i), reinterpret_cast<const u8*>(&keys[i]), leaf)) known[i] = leaf;
        }
        walks.walk(count);
        taken = walks.taken();
        for (size_t i = 0, waited = 0; i < count; i++)
            ASSERT_EQ(known[i] ? *known[i] : walks.waited_leaf(waited++),
                      mtrie_lookup_in_step_v4(tree_of(i), reinterpret_cast<const u8*>(&keys[i])))
                << frame.what << ", lookup " << i << " of " << count << (at_once ? "" : ", waiting");
    };
    for (const frame& frame : frames)
        for (const size_t count : {1, 2, 33, 65, 255, 256})
            for (const bool at_once : {true, false}) ASSERT_NO_FATAL_FAILURE(check(frame, count, at_once));
    // Few /24s that hold nothing longer are walked a few times a frame, not once a packet.
    ASSERT_NO_FATAL_FAILURE(check(frames[0], 256));
    EXPECT_GT(taken, 200u);

    // Between two frames the tree may change: a /24 whose walk ended above its last byte gains a longer
    // prefix, and one loses its own. The next batch sees only the new tree.
    insert(*trees[0], 0xc6'12'00'40, 26, leaf++);
    ASSERT_EQ(mtrie_delete_prefix(*trees[0], std::array<u8, 4>{0xc6, 0x12, 0x01, 0}.data(), 24),
              MTRIE_SUCCESS);
    for (const frame& frame : frames) ASSERT_NO_FATAL_FAILURE(check(frame, 256));
}

TEST_F(Mtrie, RefusesBadPrefixesAndReportsDamage) {
    auto& tree = *mtrie_init(*pool, false, 32);
    const u8 network[] = {10, 1, 128, 0}, host[] = {10, 1, 200, 3};
    EXPECT_EQ(mtrie_delete_prefix(tree, network, 0), MTRIE_LEAF_NOT_PRESENT_ON_DELETE);
    EXPECT_EQ(mtrie_insert_prefix(tree, network, 17, 0), MTRIE_LEAF_INDEX_INVALID);
    EXPECT_EQ(mtrie_insert_prefix(tree, network, 16, 1), MTRIE_INSANE_PREFIX);
    EXPECT_EQ(mtrie_insert_prefix(tree, host, 33, 1), MTRIE_INSANE_PREFIX);
    EXPECT_EQ(mtrie_insert_prefix(tree, network, 17, 1), MTRIE_SUCCESS);
    EXPECT_EQ(mtrie_delete_prefix(tree, host, 24), MTRIE_INSANE_PREFIX);
    EXPECT_EQ(mtrie_delete_prefix(tree, network, 18), MTRIE_LEAF_NOT_PRESENT_ON_DELETE);
    EXPECT_EQ(mtrie_delete_prefix(tree, network, 0), MTRIE_SUCCESS);

    const auto route = mtrie_address_lookup_exact(tree, host).value();
    EXPECT_THAT(std::span(route.key).first(4), testing::ElementsAreArray(network));
    EXPECT_EQ(route.prefix_len, 17);

    pool->take_page();
    EXPECT_EQ(mtrie_mem_pool_sanity_check(*pool), MTRIE_POOL_INVALID);
    tree.stats->leaf_inserts++;
    EXPECT_EQ(mtrie_walk(tree), MTRIE_CONTROL_INVALID);
    tree.root->num_next_node--;
    EXPECT_EQ(mtrie_walk(tree), MTRIE_NODE_INVALID);
    EXPECT_EQ(mtrie_del_all(tree), MTRIE_NODE_INVALID);
}

// Churn keeps to the pages it has touched, whatever the size of the pool, and a freed page waits until
// the reserve's number of pages were freed after it.
TEST_F(Mtrie, ReusesFreedPagesSoonButNeverAtOnce) {
    std::set<u32> handed_out;
    std::map<u32, u64> freed_at;
    u64 frees = 0;
    for (u32 round = 0; round < 2000; ++round) {
        std::vector<mtrie_node_st*> pages;
        for (u32 n = 0; n < 1 + round % 9; ++n) {
            mtrie_node_st& page = pool->take_page();
            const u32 index = pool->index_of(page);
            if (const auto freed = freed_at.find(index); freed != freed_at.end()) {
                ASSERT_GE(frees - freed->second, mtrie_page_queue::reserve) << "page " << index;
            }
            handed_out.insert(index);
            pages.push_back(&page);
        }
        for (const mtrie_node_st* page : pages)
            pool->give_back(*page), freed_at[pool->index_of(*page)] = frees++;
    }
    EXPECT_LE(handed_out.size(), 9 + mtrie_page_queue::reserve);
    EXPECT_EQ(pool->mem_page_queue.count, 1);
    EXPECT_EQ(pool->mem_page_queue.available(), 4096 - 1 - mtrie_page_queue::reserve);
}

TEST_F(Mtrie, WarnsAsPagesRunOutAndThenRefusesEveryInsert) {
    EXPECT_EQ(mtrie_init_mem_pool(block.first(block_for(64) - 1)), nullptr);
    EXPECT_EQ(mtrie_init_mem_pool(block.subspan(4)), nullptr);
    pool = mtrie_init_mem_pool(block.first(block_for(2000)));
    auto& tree = *mtrie_init(*pool, false, 32);

    std::map<u32, std::pair<int, int>> states;  // after an insert and after a remove, by free pages
    u8 network[4] = {};
    for (int i = 0; mtrie_insert_prefix(tree, network, 24, 1) == MTRIE_SUCCESS;
         network[0] = ++i >> 8, network[1] = i)
        states[pool->mem_page_queue.available()] = {mtrie_pool_oor_status(*pool, true),
                                                    mtrie_pool_oor_status(*pool, false)};

    using testing::Pair;
    EXPECT_EQ(states.begin()->first, 31u);
    EXPECT_THAT(states,
                testing::IsSupersetOf({Pair(180, Pair(0, 0)), Pair(160, Pair(0, 1)), Pair(159, Pair(1, 1)),
                                       Pair(60, Pair(1, 1)), Pair(40, Pair(1, 2)), Pair(39, Pair(2, 2))}));
    EXPECT_EQ(mtrie_insert_prefix(tree, network, 0, 1), MTRIE_NO_MEMORY);
    EXPECT_EQ(mtrie_mem_pool_sanity_check(*pool), MTRIE_SUCCESS);
}

}  // namespace
}  // namespace fwd
