// Replication nodes, and the copies of a point-to-multipoint label path.
#include "tables/print/printers.h"
#include "tables/replication/physical.h"

namespace fwd {

namespace {

void print_node_head(const lines<repnode_st>& out, std::string_view key) {
    using f = repnode_st;
    out(f::next, as(key, f::key), f::base_offset, f::highwater_mark, f::client_id);
}

void print_l3_node(const lines<repnode_st>& node, std::string_view key) {
    const auto out = node.heading(spaced_result_heading);
    print_node_head(out, key);
    for (unsigned i = 0; i < repnode_st::bitmask.count; ++i)
        out.number("bitmask[" + std::to_string(i) + ']', out[repnode_st::bitmask[i]]);
}

void snprintf__REPNODE_IPM4_STR(const lines<repnode_st>& out) { print_l3_node(out, "key.mli"); }
void snprintf__REPNODE_P2MP_STR(const lines<repnode_st>& out) { print_l3_node(out, "key.feature_key"); }

void snprintf__REPNODE_L2MC_STR(const lines<repnode_st>& out) {
    print_node_head(out, "bd_id");
    out.text.write("bitmask:\n");
    for (unsigned i = 0; i < repnode_st::bitmask.count; ++i)
        out.text.print("  bitmask[{0}]: {1:10} ({1:#x})\n", i, out[repnode_st::bitmask[i]]);
}

void snprintf__P2MP_MPLS_OLE_STR(const lines<p2mp_ole_st>& out) {
    using f = p2mp_ole_st;
    out(f::rldi_ole, f::p2mp_backup_drop, f::p2mp_imp_null, f::raw_hash);
    out.text.write(out[f::rldi_ole] ? "olist_type = LFA\n" : "olist_type = MPLS\n");
    out[f::rldi_ole] ? out(f::rldi_ptr) : out(f::nrldi_ptr);
}

constexpr printer_row rows[] = {
    PRINTER(REPNODE_IPM4_STR),
    PRINTED_BY(REPNODE_IPM6_STR, snprintf__REPNODE_IPM4_STR),
    PRINTER(REPNODE_P2MP_STR),
    PRINTER(REPNODE_L2MC_STR),
    PRINTED_BY(REPNODE_L2FL_STR, snprintf__REPNODE_L2MC_STR),
    PRINTER(P2MP_MPLS_OLE_STR),
};

}  // namespace

constinit const printer_list replication_printers = rows;

}  // namespace fwd
