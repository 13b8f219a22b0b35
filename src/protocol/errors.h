// DPA_ERROR, the answer to every request that fails.
#pragma once

#include <string_view>

#include "base/types.h"

namespace fwd {

// Name, number, and what it means; the arguments, where there are any, are in brackets.
#define DPA_ERROR_TYPES(X)                                                                \
    X(NOT_SERVED, 0, "message type not served, or body too short")                        \
    X(INVALID_REGION, 1, "no such region")                                                \
    X(INVALID_TABLE, 2, "table id not valid for the request [table id]")                  \
    X(HASH_REQUEST, 3, "hash insert or remove failed [table id]")                         \
    X(INVALID_PORT, 5, "no such port [port index]")                                       \
    X(INVALID_UIDB, 6, "interface-database index out of range [index]")                   \
    X(INVALID_INDEX, 7, "entry index or table kind rejected [entry index]")               \
    X(HASH_FULL, 8, "no room for the hash entry [table id]")                              \
    X(PORT_ATTRIBUTES, 13, "port attributes not available")                               \
    X(TCAM_WRITE, 15, "TCAM line write failed")                                           \
    X(TCAM_COMPILE, 16, "TCAM group compile failed")                                      \
    X(TCAM_READ, 17, "TCAM line read failed")                                             \
    X(START_PACKET_FLOW, 18, "from the control plane: start the test packet streams [0]") \
    X(NO_MAPPING, 19, "the table has no physical mapping")                                \
    X(NO_MAPPING_INFO, 20, "mapping information missing")                                 \
    X(TRANSLATION, 21, "logical-to-physical translation failed [table id]")               \
    X(READ_BACK, 22, "reading back the entry failed")                                     \
    X(DISPLAY_TOO_LONG, 23, "the entry's text is too long [length]")                      \
    X(DISPLAY_KEY, 24, "the display request lacks its key [body length]")                 \
    X(SUBINT_EXISTS, 25, "sub-interface insert refused [index]")                          \
    X(SUBINT_INVALID, 26, "sub-interface description not valid")                          \
    X(SUBINT_CREATE, 27, "sub-interface creation failed")                                 \
    X(DEFAULT_QUEUE, 28, "default queue configuration not sane")                          \
    X(TM_NODE, 29, "traffic-manager node configuration or removal failed")                \
    X(SUBINT_REMOVE, 30, "sub-interface removal refused [index]")                         \
    X(SUBINT_LIMIT, 31, "too many sub-interfaces [limit]")                                \
    X(TREE_INSERT, 32, "tree insert failed, or no such tree [dpa_fib_rc]")                \
    X(TREE_REMOVE, 33, "tree remove failed [dpa_fib_rc]")                                 \
    X(DISPLAY_TREE, 34, "prefix-tree display failed")                                     \
    X(DISPLAY_HASH, 35, "hash search display failed")

// Each number is written out because it travels in dpa_error_t and the list has gaps (4, 9 to 12,
// 14). INVALID_PORT is the fifth row, so counting from 0 would make it 4 instead of 5. A new row
// needs an unused number, but its place in the list does not matter.
enum dpa_error_e : u32 {
#define X(name, number, meaning) DPA_ERR_##name = number,
    DPA_ERROR_TYPES(X)
#undef X
};

// The cases come from the same list as the enumerators, so a new row brings its text with it, and
// two rows with one number fail to compile as duplicate cases. The view refers to a string literal
// and stays valid for the whole run.
constexpr std::string_view dpa_error_text(dpa_error_e error) {
    switch (error) {
// The bracketed part is returned as plain text: 5 gives "no such port [port index]", with no value
// filled in. The values themselves are in the words behind dpa_error_t.
#define X(name, number, meaning) \
    case DPA_ERR_##name: return meaning;
        DPA_ERROR_TYPES(X)
#undef X
    }
    // Reached by numbers that no row has, such as 4 or 36. The enum's fixed u32 type can hold
    // them, so a number taken from a message may be passed without a check beforehand.
    return "unknown error";
}

// The argument of TREE_INSERT when the pool of prefix trees has no room left (the agent's
// DPA_FIB_MTRIE_NO_MEMORY).
inline constexpr u32 tree_pool_full = 10;

// Followed by num_args of u32.
struct dpa_error_t {
    // With its argument, a full tree pool makes a body of 12 bytes: 32 here, 1 in num_args, then
    // the word 10.
    dpa_error_e error_type;
    // Counts words, not bytes: the arguments take num_args * 4 bytes, from offset 8 of the body.
    u32 num_args;
};

}  // namespace fwd
