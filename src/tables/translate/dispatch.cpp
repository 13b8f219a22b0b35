// Gathers the families' rows into one table, and dispatches on it.
#include "tables/catalogue.h"
#include "tables/family_list.h"
#include "tables/translate/frame.h"

// Each family defines `dispatch_rows FAMILY_rows()`.

namespace fwd {

// The family list is expanded twice, here to declare the row functions and in row_of to call them,
// so a family added to the list needs no other change in this file.
#define DECLARE(family) dispatch_rows family##_rows();
FWD_TABLE_FAMILIES(DECLARE)

namespace {

trans_layer_rc dummy_xlate_func(bytes_view, bytes_span, handle_resolver) { return Not_OK; }

const dispatch_row& row_of(u32 number) {
    static constexpr dispatch_row empty{UNDEF_STR, dummy_xlate_func, dummy_xlate_func};
    // Built once, on the first call. Filling with the empty row first makes numbers that no family
    // claims refuse both key and result; if two rows share a number, the later one stays.
    static const auto by_number = [] {
        std::array<dispatch_row, HVX_MAX_STRUCTURES> all;
        all.fill(empty);
#define ROWS(family) family##_rows(),
        for (const dispatch_rows family : {FWD_TABLE_FAMILIES(ROWS)})
            for (const dispatch_row& row : family) all[row.number] = row;
        return all;
    }();
    return number < by_number.size() ? by_number[number] : empty;
}

// The pools of the hash infrastructure have no keys; only the host's buckets are ever sent as entries.
bool takes_hash_entries(const table_row& row) {
    return row.hash.hash_fn_type != HASH_INVALID_FUNC || row.struct_number == HASH_HOST_DYN_BUCKET_STR;
}

}  // namespace

trans_layer_rc hvx_l2p_key_xlate(u32 str_id, bytes_view src, bytes_span dst, handle_resolver resolve) {
    return row_of(str_id).key(src, dst, resolve);
}

trans_layer_rc hvx_l2p_result_xlate(u32 str_id, bytes_view src, bytes_span dst, handle_resolver resolve) {
    return row_of(str_id).result(src, dst, resolve);
}

trans_layer_rc hvx_l2p_hash_xlate(u32 str_id, bytes_view logical_key, bytes_view logical_result,
                                  bytes_span dst, handle_resolver resolve) {
    const table_row& row = table_of(str_id);
    const u32 offset = row.hash.phys_result_offset;
    // The offset must lie inside dst, which also guarantees a byte for the id.
    if (!takes_hash_entries(row) || dst.size() <= offset) return Not_OK;

    std::fill_n(dst.begin(), offset, 0);
    dst[0] = row.hash.id;
    const trans_layer_rc rc = hvx_l2p_key_xlate(str_id, logical_key, dst.subspan(1), resolve);
    // The result is written after the key, so it wins where a key's record reaches past the
    // offset. If the result is refused, the id and key stay in dst.
    return rc == OK_pushHW ? hvx_l2p_result_xlate(str_id, logical_result, dst.subspan(offset), resolve) : rc;
}

}  // namespace fwd
