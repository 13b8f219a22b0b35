/*
 * Checks an intrusive AVL tree against std::set under random inserts and deletes, and its ordered
 * walks against known strings. Records carry their own links, and in the random test each is
 * allocated by the test and deleted once the tree has refused it or given it back. Answers from
 * both sides become optionals, so that a null pointer and an end iterator compare equal.
 */
#include "lookup/avl/avl.h"

#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>

namespace fwd {
namespace {

struct item : avl2_node_type {
    int number;
    std::string name;
};

// Also checks every balance on the way.
int height(const avl2_node_type* node) {
    if (!node) return 0;
    const int left = height(node->left), right = height(node->right);
    EXPECT_EQ(node->balance, right - left);
    EXPECT_LE(std::abs(node->balance), 1);
    return 1 + std::max(left, right);
}

TEST(Avl, StaysBalancedAndAgreesWithASetUnderRandomChanges) {
    avl_tree_type<item, &item::number> tree;
    std::set<int> model;
    const auto number = [](const item* found) { return found ? std::optional(found->number) : std::nullopt; };
    const auto at = [&](auto place) { return place != model.end() ? std::optional(*place) : std::nullopt; };
    // Nothing comes before begin, and end stands for that. An empty model gives the same, as its
    // begin is its end.
    const auto before = [&](auto place) {
        return at(place == model.begin() ? model.end() : std::prev(place));
    };

    std::mt19937 random(1);
    for (int step = 0; step < 5000 && !HasFailure(); step++) {
        const int key = int(random() % 200) - 100;
        if (random() % 2) {
            auto* added = new item{{}, key};
            const bool is_new = model.insert(key).second;
            EXPECT_EQ(avl2_insert(tree, *added), is_new ? added : nullptr);
            // A duplicate key is refused, and the record still belongs to the test.
            if (!is_new) delete added;
        } else {
            const item* removed = avl2_delete(tree, key);
            EXPECT_EQ(number(removed), at(model.find(key)));
            model.erase(key);
            delete removed;
        }
        height(tree.root);

        const int probe = int(random() % 200) - 100;
        EXPECT_EQ(number(avl2_search(tree, probe)), at(model.find(probe)));
        // With 3 and 5 held, probe 5 gives none as next, 5 as greater or equal, and 3 as previous.
        EXPECT_EQ(number(avl2_get_next(tree, probe)), at(model.upper_bound(probe)));
        EXPECT_EQ(number(avl2_get_greater_equal(tree, probe)), at(model.lower_bound(probe)));
        EXPECT_EQ(number(avl2_get_prev(tree, probe)), before(model.lower_bound(probe)));
        EXPECT_EQ(number(avl2_get_first(tree)), at(model.begin()));
        EXPECT_EQ(number(avl2_get_last(tree)), before(model.end()));
        EXPECT_EQ(avl2_get_size(tree), model.size());
    }
    avl2_destroy(tree, [&](item* record) {
        model.erase(record->number);
        delete record;
    });
    EXPECT_THAT(model, testing::IsEmpty());
    EXPECT_EQ(avl2_get_first(tree), nullptr);
}

TEST(Avl, WalksFromAKeyUntilTheCallbackStops) {
    avl_tree_type<item, &item::name> tree;
    std::vector<item> items;
    for (const char* name : {"d", "b", "g", "a", "e", "h"}) items.push_back({.name = name});
    // Insert only once the vector is full: push_back may move the items, and the tree links them
    // by address.
    for (item& each : items) avl2_insert(tree, each);

    std::string seen;
    const auto until_g = [&](const item& each) { return (seen += each.name).back() != 'g'; };
    EXPECT_FALSE(avl2_walk(tree, until_g));
    EXPECT_FALSE(avl2_walk_next(tree, "b", until_g));
    EXPECT_FALSE(avl2_walk_greater_equal(tree, "b", until_g));
    // No item is named gg, so the walk starts at h, meets no g and runs to the end, hence true.
    EXPECT_TRUE(avl2_walk_next(tree, "gg", until_g));
    EXPECT_EQ(seen,
              "abdeg"
              "deg"
              "bdeg"
              "h");
}

}  // namespace
}  // namespace fwd
