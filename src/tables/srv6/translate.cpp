// Translates the SRv6 segment lists and the global encapsulation.
#include "tables/srv6/logical.h"
#include "tables/srv6/tables.h"
#include "tables/translate/chain.h"

namespace fwd {
namespace {

trans_layer_rc hvx_xlate_srv6_sida_rslt(const srv6_sida_log_st& in, srv6_sid_array_fields_st& out,
                                        handle_resolver resolve) {
    using from = srv6_sida_log_st;
    using f = srv6_sid_array_fields_st;
    out.set(f::coherency, 1);
    for (unsigned i = 0; i < f::sid.count; i++) {
        const ipv6_addr_t sid = in[from::ipv6_seg_list[i]];
        out.set(f::sid[i], srv6_sid_entry_st::at(&sid[sizeof(srv6_srgb_st)]));
    }
    if (in[from::is_sr6a]) {
        out.set(f::srv6a_flag, 1);
        for (unsigned i = 0; i < f::sid.count; i++)
            out.set(f::srv6a::sid_valid[i], in[from::sr6a::sid_valid[i]]);
    } else {
        out.set(f::srv6i_flag, 1).set(f::srv6i_func, srv6_function_of(in[from::function_type]));
        out.set(f::srv6i::num_sid_valid, in[from::sr6i::num_sid_valid]);
        out.set(f::srv6i::chained, in[from::sr6i::is_chained]);
        out.set(f::policy_stats_ptr, resolve(DYN_STATS_STR, in[from::policy_stats]));
    }
    return OK_pushHW;
}

// Only entry 0 is in use.
trans_layer_rc hvx_xlate_srv6_glb_encap_key(const srv6_glb_encap_key_log_st& in, hvx_srv6_glb_encap_key&) {
    return in[srv6_glb_encap_key_log_st::srv6_glb_encap_idx] == 0 ? OK_pushHW : Not_OK;
}

trans_layer_rc hvx_xlate_srv6_glb_encap_rslt(const srv6_glb_encap_log_st& in, srv6_glb_encap_fields_st& out) {
    using from = srv6_glb_encap_log_st;
    using f = srv6_glb_encap_fields_st;
    const unsigned sources = in[from::srv6_num_src_addr];
    const unsigned locators = in[from::srv6_num_loc];
    const unsigned default_locator = in[from::srv6_default_loc_idx];
    if (sources > from::sa_array.count || locators > from::loc_array.count) return Not_OK;
    if (locators > 0 && default_locator >= locators) return Not_OK;

    out.set(f::coherency_always_1, 1);
    if (sources == 0 && locators == 0) return OK_pushHW;
    out.set(f::valid, 1).set(f::num_src_addr, sources).set(f::src_addr, in[from::sa_array[0]]);
    out.set(f::num_srgb, locators).set(f::default_srgb_idx, default_locator);
    for (unsigned i = 0; i < locators; i++)
        out.set(f::srgb[i], load_le<srv6_srgb_st>(in[from::loc_array[i]].data()));
    return OK_pushHW;
}

constexpr dispatch_row rows[] = {
    dispatch<srv6_tables, SRV6_SIDA_STR, hvx_handle_key_xlate, hvx_xlate_srv6_sida_rslt>,
    dispatch<srv6_tables, SRV6_GLB_ENCAP_STR, hvx_xlate_srv6_glb_encap_key, hvx_xlate_srv6_glb_encap_rslt>,
};

}  // namespace

dispatch_rows srv6_rows() { return rows; }

}  // namespace fwd
