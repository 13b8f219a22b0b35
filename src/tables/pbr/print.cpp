// Policy-based routing: the result of a TCAM line, with its actions. No table of its own prints.
#include "tables/pbr/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

// Only next hops and service headers are shown.
void print_pbr_action(const lines<pbr_action_st>& action) {
    using f = pbr_action_st;
    const bool next_hop = action[f::cmd] == PBR_ACTION_NEXT_HOP;
    if (!next_hop && action[f::cmd] != PBR_ACTION_NSH) return;

    const auto out = action.heading(next_hop ? "NH ACTION:\n" : "NSH ENCAP:\n");
    out(f::cmd, f::set_id, f::extra_0, f::extra_1);
    if (!next_hop) {
        out.number(f::nsh::spi.name, byteswap(out[f::nsh::spi]) >> 8);
        out(f::nsh::si);
        const auto context = out[f::nsh::mdata];
        const u8* word = context.data();
        for (const char* label : {"m1", "m2", "m3", "m4"}) {
            out.number(label, load_be<u32>(word));
            word += sizeof(u32);
        }
    } else if (out[f::set_nexthop::is_ipv6]) {
        out(as("next_hop", f::set_nexthop::next_hop_ipv6));
    } else {
        out(dotted{f::set_nexthop::next_hop});
    }
}

}  // namespace

void print_pbr_tcam_result(entry_text& text, bytes_view data) {
    using f = pbr_str;
    const lines<f> out(text, data);
    out(f::valid, f::qos_action, f::more_tcam, f::more_hash, f::ipsec, f::dir, f::deny, f::hash_lkp, f::punt,
        f::derive_intf_stats, f::pbts, f::cnt, f::fwd_class_id, as("id", f::stats), as("value", f::class_id));

    bytes_view rest = out.entry.ref(f::actions);
    for (unsigned i = 0; i < out[f::cnt]; ++i) {
        const auto action = pbr_action_st::from_bytes(rest);
        if (action.length() == 0 || action.length() > rest.size()) break;
        print_pbr_action(out.of(action));
        rest = rest.subspan(action.length());
    }
}

}  // namespace fwd
