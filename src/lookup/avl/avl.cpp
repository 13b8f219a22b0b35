// The part of the tree that knows no keys. Each case is written once, for either side.
#include "lookup/avl/avl.h"

#include <algorithm>

namespace fwd::avl {
namespace {

// The child on that side takes the place of its parent.
void rotate(link& top, int side) {
    const link parent = top;
    top = parent->child(side);
    parent->child(side) = std::exchange(top->child(-side), parent);
    parent->balance -= side * (1 + std::max(side * top->balance, 0));
    top->balance -= side * (1 - std::min(side * parent->balance, 0));
}

void tilt(link& top, int side) {
    top->balance += side;
    if (top->balance != 2 * side) return;
    if (top->child(side)->balance == -side) rotate(top->child(side), -side);
    rotate(top, side);
}

// Takes the greatest node out of a subtree.
link avl_delete_replacement(link& top, bool& shorter) {
    if (!top->right) {
        shorter = true;
        return std::exchange(top, top->left);
    }
    const link greatest = avl_delete_replacement(top->right, shorter);
    shorter = shorter && shrank(top, RIGHT_HEAVY);
    return greatest;
}

}  // namespace

bool grew(link& top, int side) {
    tilt(top, side);
    return top->balance != BALANCED;
}

bool shrank(link& top, int side) {
    tilt(top, -side);
    return top->balance == BALANCED;
}

bool unlink(link& top) {
    avl2_node_type links = std::exchange(*top, {});
    if (!links.left || !links.right) {
        top = links.left ? links.left : links.right;
        return true;
    }
    bool shorter = false;
    top = avl_delete_replacement(links.left, shorter);
    *top = links;
    return shorter && shrank(top, LEFT_HEAVY);
}

link outermost(link top, int side) {
    while (top && top->child(side)) top = top->child(side);
    return top;
}

void show(link top, std::FILE* out) {
    if (!top) return;
    constexpr const char* names[] = {"Left heavy", "Balanced", "Right heavy", "Confused"};
    show(top->left, out);
    std::fprintf(out, "%8p %8p %8p %s\n", static_cast<void*>(top), static_cast<void*>(top->left),
                 static_cast<void*>(top->right), names[std::min<unsigned>(top->balance - LEFT_HEAVY, 3)]);
    show(top->right, out);
}

}  // namespace fwd::avl
