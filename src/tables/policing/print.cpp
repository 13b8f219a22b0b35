// Policers and WRED.
#include "tables/policer/convert.h"
#include "tables/policer/static_policers.h"
#include "tables/policing/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

using policer = policer_read_response_type_st;

// Prints policers, queues, curve segments and profile offsets as text. A policer is shown twice:
// first its raw members, then the rates and limits that x86_pol_p2l works back from them. That
// conversion needs the units, which the entry does not supply, so the caller passes them in: the
// dynamic table uses Kbps, and the static table chooses by index. The table of rows at the end
// ties these functions to their table ids.
void print_decoded(entry_text& text, const policer& state, log_qos_rate_type_en units) {
    log_qos_pol_cfg_params_st cfg{};
    // Set before the conversion, and the same units choose below which member of rb is read; the
    // two must agree.
    cfg.rate_type = units;
    if (x86_pol_p2l(state, cfg) != OK_pushHW) return text.write("Could not format policer fields\n");

    if (units == HVX_QOS_RATE_PPS) {
        const auto pps = cfg.rb.pps;
        text.write("Decoded fields (rates in pps, burst limits in ms):\n");
        text.print("  committed rate {:10}   limit {:10}\n", i32(pps.cir_pps), u64{pps.cb_ms});
        text.print("  extended  rate {:10}   limit {:10}\n", i32(pps.eir_pps), u64{pps.eb_ms});
    } else {
        const auto kbps = cfg.rb.kbps;
        text.write("Decoded fields (rates in Kbps, burst limits in bytes):\n");
        // Rates are cast to a signed 32-bit number, so 0xffffffff shows as -1, while the limits
        // are widened and stay unsigned.
        text.print("  committed rate {:10}   limit {:10}   current {:10}\n", i32(kbps.cir_kbps),
                   u64{kbps.cb_bytes}, i32(cfg.debug.current_bucket));
        text.print("  extended  rate {:10}   limit {:10}   current {:10}\n", i32(kbps.eir_kbps),
                   u64{kbps.eb_bytes}, i32(cfg.debug.extended_bucket));
    }
}

// Policers and queues are plain structs, whose members do not know their names.
#define MEMBER(name) #name, out.entry.name

void snprintf_npu_policer(const lines<policer>& out, log_qos_rate_type_en units) {
    // For members that may need more room than number gives. The hexadecimal copy goes through
    // u64, so a negative value shows as its two's complement, -1 as sixteen f digits.
    const auto wide = [&](std::string_view label, auto value) {
        out.text.print("{:35}= {:11} ({:#x})\n", label, value, static_cast<u64>(value));
    };
    out.number(MEMBER(lock));
    out.number(MEMBER(single_rate));
    out.number(MEMBER(color_aware));
    out.number(MEMBER(scale));
    out.number(MEMBER(cir_tokens_per_period));
    out.number(MEMBER(pir_tokens_per_period));
    wide(MEMBER(current_limit));
    wide(MEMBER(current_bucket));
    wide(MEMBER(extended_limit));
    wide(MEMBER(extended_bucket));
    wide(MEMBER(last_update_time));
    // Comes last, so the raw members are already in the text when the conversion fails.
    print_decoded(out.text, out.entry, units);
}

void snprintf__WRED_STR(const lines<wred_q_tbl_result_st>& out) {
    out.number(MEMBER(iqlen));
    out.number(MEMBER(aqlen_i));
    out.number(MEMBER(aqlen_f));
    out.number(MEMBER(ve));
    out.number(MEMBER(ds));
    out.number(MEMBER(ua));
    out.number(MEMBER(dm));
    out.number(MEMBER(down_w));
    out.number(MEMBER(norm_w));
    out.number(MEMBER(q_th));
}

void snprintf__WRED_CURVE_STR(const lines<red_curve_resp_type>& out) { out.number(MEMBER(start_prob)); }

#undef MEMBER

void snprintf__STATIC_POLICER_STR(const lines<policer>& out, u32 index) {
    // Indexes below MAX_STATIC_POLICER count packets; from MAX_STATIC_POLICER on they count
    // kilobits.
    snprintf_npu_policer(out, index < MAX_STATIC_POLICER ? HVX_QOS_RATE_PPS : HVX_QOS_RATE_KBPS);
}

void snprintf__DYN_POLICER_STR(const lines<policer>& out) { snprintf_npu_policer(out, HVX_QOS_RATE_KBPS); }

void snprintf__WRED_OFFSET_STR(const lines<wred_offset_entry_st>& out) {
    using f = wred_offset_entry_st;
    // The line length must divide the 64 DSCP offsets, and the group length must divide both a
    // line and the 8 EXP offsets, or subspan would reach past the end.
    constexpr size_t line_bytes = 16, group_bytes = 4;
    const bytes_view all = out.entry.bytes;
    int part = 0;
    const auto print_part = [&](std::string_view name, bytes_view offsets) {
        std::string groups;
        for (size_t at = 0; at < offsets.size(); at += group_bytes)
            groups += (at ? "  " : "") + hex_text(offsets.subspan(at, group_bytes), " ");
        // The part number runs on over both arrays: the DSCP offsets fill parts 1 to 4 with 16
        // bytes each, and the EXP offsets are part 5.
        out.text.print(" part{} {:4} {}\n", ++part, name, groups);
    };
    for (size_t at = 0; at < f::dscp.count; at += line_bytes)
        print_part(f::dscp.name, all.subspan(f::dscp.byte + at, line_bytes));
    print_part(f::exp.name, all.subspan(f::exp.byte, f::exp.count));
}

// A table with a function of its own uses PRINTER; the others just list their fields, in the order
// in which they are printed.
constexpr printer_row rows[] = {
    PRINTER(STATIC_POLICER_STR),
    PRINTER(DYN_POLICER_STR),
    PRINTER(WRED_STR),
    PRINTER(WRED_OFFSET_STR),
    PRINTER(WRED_CURVE_STR),
    FIELDS(WRED_PROFILE_STR, f::segment_size, f::wred_index, f::min_threshold, f::first_segment,
           f::max_minus_min_threshold),
    FIELDS(EFD_CONFIG_STR, f::enabled, f::ip_prec, f::ip_op, f::mpls_exp, f::mpls_op, f::vlan_cos,
           f::vlan_op),
};

}  // namespace

constinit const printer_list policing_printers = rows;

}  // namespace fwd
