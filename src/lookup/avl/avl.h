// An intrusive AVL tree with unique keys, for one thread at a time. It never allocates: the caller's records
// derive from avl2_node_type and stay the caller's. A record's key must not change while it is in a tree.
//
//     struct interface : avl2_node_type { u32 sw_if_index; };
//     avl_tree_type<interface, &interface::sw_if_index> by_index;
//
// The key is a member, or the result of a function of the record, and is ordered by its own <=>.
#pragma once

#include <compare>
#include <cstdio>
#include <functional>
#include <utility>

#include "base/types.h"

namespace fwd {

// The height of the right subtree less that of the left. The two signs also name the sides of a node.
enum balance_type { LEFT_HEAVY = -1, BALANCED, RIGHT_HEAVY };

struct avl2_node_type {
    avl2_node_type* left = nullptr;
    avl2_node_type* right = nullptr;
    int balance = BALANCED;

    avl2_node_type*& child(int side) { return side < 0 ? left : right; }
};

template <std::derived_from<avl2_node_type> Record, auto Key>
struct avl_tree_type {
    avl2_node_type* root = nullptr;

    static Record* record(avl2_node_type* node) { return static_cast<Record*>(node); }
    static decltype(auto) key_of(avl2_node_type& node) { return std::invoke(Key, *record(&node)); }
    // On which side of the node the key belongs; 0 if it is the node's own.
    static int side_of(const auto& key, avl2_node_type& node) {
        const auto order = key <=> key_of(node);
        return (order > 0) - (order < 0);
    }
};

namespace avl {

using link = avl2_node_type*;

// The subtree on that side of `top` has become taller, or shorter. Each says whether top's own has too.
bool grew(link& top, int side);
bool shrank(link& top, int side);
// Takes the node at `top` out, and says whether the subtree has become shorter.
bool unlink(link& top);
link outermost(link top, int side);
void show(link top, std::FILE* out);

template <class Tree>
link insert(link& top, avl2_node_type& node, bool& taller) {
    if (!top) {
        taller = true;
        return top = &(node = {});
    }
    const int side = Tree::side_of(Tree::key_of(node), *top);
    const link inserted = side ? insert<Tree>(top->child(side), node, taller) : nullptr;
    taller = taller && grew(top, side);
    return inserted;
}

template <class Tree>
link remove(link& top, const auto& key, bool& shorter) {
    if (!top) return nullptr;
    const int side = Tree::side_of(key, *top);
    const link removed = side ? remove<Tree>(top->child(side), key, shorter) : top;
    shorter = side ? shorter && shrank(top, side) : unlink(top);
    return removed;
}

// The nearest node on that side of the key; with side 0, only the key's own node will do.
template <class Tree>
auto* nearest(const Tree& tree, const auto& key, int side, bool equal_match) {
    link best = nullptr;
    for (link node = tree.root; node;) {
        const int way = Tree::side_of(key, *node);
        if (way == 0 && equal_match) return Tree::record(node);
        if (way == -side) best = node;
        node = node->child(way ? way : side);
    }
    return Tree::record(best);
}

// In order, over the nodes from the first that is `wanted` on.
template <class Tree>
bool walk(link top, const auto& wanted, auto& proc) {
    if (!top) return true;
    if (wanted(*top) && !(walk<Tree>(top->left, wanted, proc) && proc(*Tree::record(top)))) return false;
    return walk<Tree>(top->right, wanted, proc);
}

}  // namespace avl

// Null, with nothing changed, if the key is taken.
template <class Record, auto Key>
Record* avl2_insert(avl_tree_type<Record, Key>& tree, Record& node) {
    bool taller = false;
    return tree.record(avl::insert<avl_tree_type<Record, Key>>(tree.root, node, taller));
}

// These return the tree's record, or null if there is none.
template <class Tree>
auto* avl2_delete(Tree& tree, const auto& key) {
    bool shorter = false;
    return tree.record(avl::remove<Tree>(tree.root, key, shorter));
}
auto* avl2_search(const auto& tree, const auto& key) { return avl::nearest(tree, key, BALANCED, true); }
auto* avl2_get_next(const auto& tree, const auto& key) { return avl::nearest(tree, key, RIGHT_HEAVY, false); }
auto* avl2_get_greater_equal(const auto& tree, const auto& key) {
    return avl::nearest(tree, key, RIGHT_HEAVY, true);
}
auto* avl2_get_prev(const auto& tree, const auto& key) { return avl::nearest(tree, key, LEFT_HEAVY, false); }
auto* avl2_get_first(const auto& tree) { return tree.record(avl::outermost(tree.root, LEFT_HEAVY)); }
auto* avl2_get_last(const auto& tree) { return tree.record(avl::outermost(tree.root, RIGHT_HEAVY)); }

// The walks call proc(record) in ascending order until it returns false, and then return false themselves.
template <class Tree>
bool avl2_walk(const Tree& tree, auto proc) {
    return avl::walk<Tree>(
        tree.root, [](auto&) { return true; }, proc);
}
template <class Tree>
bool avl2_walk_next(const Tree& tree, const auto& key, auto proc) {
    return avl::walk<Tree>(
        tree.root, [&](auto& node) { return Tree::side_of(key, node) < 0; }, proc);
}
template <class Tree>
bool avl2_walk_greater_equal(const Tree& tree, const auto& key, auto proc) {
    return avl::walk<Tree>(
        tree.root, [&](auto& node) { return Tree::side_of(key, node) <= 0; }, proc);
}

size_t avl2_get_size(const auto& tree) {
    size_t size = 0;
    avl2_walk(tree, [&](auto&) { return ++size > 0; });
    return size;
}

// Empties the tree, handing each record to dispose(record*) after its children.
template <class Tree>
void avl2_destroy(Tree& tree, const auto& dispose) {
    avl2_node_type* top = std::exchange(tree.root, nullptr);
    if (!top) return;
    for (Tree subtree : {Tree{top->left}, Tree{top->right}}) avl2_destroy(subtree, dispose);
    dispose(Tree::record(top));
}

void avl2_show(const auto& tree, std::FILE* out = stderr) {
    std::fputs("Node     Left     Right    Balance\n\n", out);
    avl::show(tree.root, out);
}

}  // namespace fwd
