#include "tables/initial.h"

#include <cstdio>
#include <cstdlib>

#include "base/endian.h"
#include "tables/adjacency/physical.h"
#include "tables/catalogue.h"
#include "tables/leaf/physical.h"
#include "tables/policer/static_policers.h"
#include "tables/policer/wred.h"

namespace fwd {
namespace {

template <class T>
std::vector<u8> image_of(const T& contents) {
    return {bytes_of(contents).begin(), bytes_of(contents).end()};
}

std::vector<u8> idle_queue() {
    wred_q_tbl_result_st queue{};
    x86_wrc_l2p({}, queue);
    return image_of(queue);
}

std::vector<u8> static_policers(const policer_context& context) {
    std::array<policer_read_response_type_st, catalogue[STATIC_POLICER_STR].max_entries> all{};
    if (x86_qos_static_policers_init(velderon_static_policer_init_parameters, all.data(), context) !=
        OK_pushHW) {
        std::fprintf(stderr, "\nError: Failure to initialize the static policer\n");
        std::fprintf(stderr, "%s: %d %s -- assertion failed\n", __FILE__, __LINE__, "0");
        std::abort();
    }
    return image_of(all);
}

std::vector<u8> red_curves() {
    std::array<red_curve_resp_type, RED_CURVE_SEGMENTS> curves{};
    x86_qos_red_curve_data_init(curves);
    return image_of(curves);
}

// A leaf of no forwarding type.
std::vector<u8> unused_label() {
    using leaf = label_ufib_leaf_fields_st;
    return image_of(leaf{}.set(leaf::vpn_key, 0x100));
}

std::vector<u8> unused_next_hop() {
    using adjacency = txadj_fields_st;
    return image_of(adjacency{}.set(adjacency::invalid, 1).set(adjacency::nhindex, 1)[adjacency::part1]);
}

}  // namespace

std::vector<u8> table_init_data(str_numbers_en number, const policer_context& context) {
    switch (number) {
    case WRED_STR: return idle_queue();
    case STATIC_POLICER_STR: return static_policers(context);
    case WRED_CURVE_STR: return red_curves();
    case MPLS_LEAF_STR: return unused_label();
    case NHINDEX_STR: return unused_next_hop();
    default: return {};
    }
}

}  // namespace fwd
