// "show dpa qos interface": an interface's policies, their classes, and what each class has on it.
#include <utility>

#include "dpa/ports/names.h"
#include "dpa/qos/classes.h"
#include "lookup/hash/search.h"
#include "tables/intf_hash/physical.h"
#include "tables/policing/physical.h"
#include "tables/print/print.h"
#include "tables/uidb/egress.h"
#include "tables/uidb/ingress.h"

namespace fwd {
namespace {

using entry_f = qos_intf_fields_st;
using result_f = qos_fields_str;

template <str_numbers_en Table>
entry_of<Table> record_of(ifname_fields interface) {
    entry_of<Table> record;
    read_entry<Table>(interface.uidb_index, record);
    return record;
}

// Empty without a policy.
std::optional<u32> uidb_idx_to_qos_id(ifname_fields interface, bool egress) {
    // The id counts only if the enable bit is set, so the bit is tested first.
    const auto group_of = [](const auto& record, auto qos_en, auto qos_info) {
        return record[qos_en] ? std::optional<u32>(record[qos_info][qos_info_st::qos_id]) : std::nullopt;
    };
    // On egress the L2 and L3 forms have their own enable bits but share qos_info; on ingress each
    // form has both to itself. Reading by the wrong form would take other bits for the flag.
    if (egress) {
        const uidb_egr_st record = record_of<EGR_UIDB_STR>(interface);
        return record[uidb_egr_st::mode] ? group_of(record, egr_l2_f::qos_en, uidb_egr_st::qos_info)
                                         : group_of(record, egr_l3_f::qos_en, uidb_egr_st::qos_info);
    }
    const uidb_ing_st record = record_of<ING_UIDB_STR>(interface);
    return record[uidb_ing_st::l2_uidb] ? group_of(record, ing_l2_f::qos_en, ing_l2_f::qos_info)
                                        : group_of(record, ing_l3_f::qos_en, ing_l3_f::qos_info);
}

maybe_error show_summary(cli_output& out, ifname_fields interface, bool egress) {
    out.line("{}", egress ? "EGRESS" : "INGRESS");
    const std::optional<u32> group = uidb_idx_to_qos_id(interface, egress);
    if (!group) {
        out.print("\tThere is no QOS Policy assigned \n\n");
        return {};
    }
    out.print("uIDB index -- {}\nPort index -- {}\nGroup ID   -- {}\n\n", interface.uidb_index,
              interface.port_index, *group);
    return list_qos_classes(out, *group);
}

// ---- A class's entry

// For whichever satellite port.
const entry_f* find_dyn_hash(ifname_fields interface, u16 class_id, bool egress) {
    using f = h_qos_vek_hash_key_st;
    f key = f{}.set(f::class_id, class_id)
                .set(f::uidb_index, interface.uidb_index)
                .set(f::np_port, interface.port_index);
    // Exactly one of the two bits is set, which keeps the entries of the two directions apart.
    key.set(f::ctrl_ingress, !egress).set(f::ctrl_egress, egress);
    // The caller does not give the satellite port, so every value that the field can hold is
    // tried, 16 lookups for a width of 4, and the first entry found is taken.
    for (u32 satellite_port = 0; satellite_port < 1 << f::sat_icl_bundle_port.width; satellite_port++)
        if (const entry_f* const entry =
                hash_find<QOS_INTF_STR>(key.set(f::sat_icl_bundle_port, satellite_port)))
            return entry;
    return nullptr;
}

void print_cli_qos_hash_fields(cli_output& out, ifname_fields interface, u16 class_id, bool egress) {
    out.print("\n{}\n", egress ? "EGRESS" : "INGRESS");
    const entry_f* const entry = find_dyn_hash(interface, class_id, egress);
    if (!entry) return out.line("\tUnable to find hash entries in table QOS_INTF_STR");

    // Prints the value in decimal and hex: 26 becomes "26 (0x1a)".
    const auto line = [&](std::string_view name, u32 value) {
        out.line("   {0:<35} = {1} (0x{1:x})", name, value);
    };
    const auto fields = [&](auto... field) { (line(field.name, (*entry)[field]), ...); };
    out.print("\nKEY:\n");
    // The key is shown as it was looked up, so uidb_index is 0 here if show_ingress_entry has
    // replaced it.
    line("hash_tbl_id", catalogue[QOS_INTF_STR].hash.id);
    line("uidb_index", interface.uidb_index);
    line("class_id", class_id);
    line("port_index", interface.port_index);
    line("egress", egress);
    line("ingress", !egress);
    out.print("\nRESULT:\n");
    fields(entry_f::c_stat, entry_f::p_stat, entry_f::c_tb, entry_f::p_tb, entry_f::queue_en,
           entry_f::queue_id);
    out.print("\n");
}

void show_ingress_entry(cli_output& out, ifname_fields interface, u16 class_id) {
    const uidb_ing_st record = record_of<ING_UIDB_STR>(interface);
    if (record[uidb_ing_st::l2_uidb] ? record[ing_l2_f::inherit_qos_parent]
                                     : record[ing_l3_f::inherit_qos_parent]) {
        out.print(
            "\nThe inherit_qos_parent flag is enabled on ingress for interface.\n"
            "A uIDB index value of 0 will be used when finding ingress hash entries\n");
        // interface is a copy, so the egress entry that the command may show next is still looked
        // up by the real index.
        interface.uidb_index = 0;
    }
    print_cli_qos_hash_fields(out, interface, class_id, false);
}

// ---- Its WRED profiles

class profile_printer {
public:
    profile_printer(cli_output& out, const entry_f& entry) : out_(out), entry_(entry) {}

    // The profile of each value that has its own.
    profile_printer& by(std::string_view mark, const auto& record, auto offsets) {
        // Offset 0 means that the value has no profile of its own. With offsets 0, 2, 0 only value
        // 1 is printed, from profile_table_ptr + 2, and the other two are left to one DEFAULT.
        for (u32 value = 0; value < offsets.count; value++) {
            if (const u32 offset = record[offsets[value]])
                print(mark, value, offset);
            else
                needs_default_ = true;
        }
        return *this;
    }
    void and_the_rest() {
        // Resets the flag as it reads it, so that a second chain on the same printer, as for EXP
        // after PREC, decides afresh whether to print the default.
        if (std::exchange(needs_default_, false)) print_default();
    }
    void print_default() { print("DEFAULT", 0, 0); }

private:
    void print(std::string_view mark, u32 value, u32 offset) {
        // Offsets count from the entry's own base: base 640 and offset 3 give profile 643, offset
        // 0 the default at 640. An index without an entry prints nothing.
        const u32 index = entry_[entry_f::profile_table_ptr] + offset;
        if (const auto* const profile = table_entry<WRED_PROFILE_STR>(index))
            out_.print("{} {}:\n{}\n", mark, value, struct_text(WRED_PROFILE_STR, profile->bytes, index));
    }

    // This and the entry are references, so the printer must not outlive what they refer to.
    cli_output& out_;
    const entry_f& entry_;
    bool needs_default_ = false;
};

// A class goes by one mark; only that of IP packets may have the EXP beside it.
maybe_error print_wred_profiles(cli_output& out, const result_f& result, const entry_f& entry) {
    using maps = entry_f::wred_offset_array;
    const bool exp = result[result_f::wred_exp], dscp = result[result_f::wred_dscp],
               prec = result[result_f::wred_prec], dei = result[result_f::wred_dei],
               dc = result[result_f::wred_dc], cos = result[result_f::wred_cos],
               def = result[result_f::wred_default];
    const int marks = dscp + prec + dei + dc + cos;
    // DSCP with EXP passes, as does EXP or the default alone. DSCP with PREC fails for two marks,
    // COS with EXP because EXP goes only with DSCP or PREC, and no bit at all for leaving nothing
    // to print.
    if (marks > 1 || (exp && (dei || dc || cos)) || !(marks || exp || def)) {
        // wred_en can be written as 1, since show_wred comes here only if it is set.
        out.print(
            "wred_en   = 1\nwred_cos  = {:d}\nwred_exp  = {:d}\nwred_dscp = {:d}\nwred_def  = {:d}\n"
            "wred_dei  = {:d}\nwred_prec = {:d}\nwred_dc   = {:d}\n",
            cos, exp, dscp, def, dei, prec, dc);
        return failure("wred enable bits configured incorrectly");
    }

    profile_printer profiles(out, entry);
    if (dscp) {
        using f = wred_offset_entry_st;
        // DSCP offsets are in a table of their own that the entry points to; those of the other
        // marks are in the entry itself. The EXP offsets come from the same table here, and one
        // DEFAULT serves both lists.
        f table;
        read_entry<WRED_OFFSET_STR>(entry[entry_f::wred_offset_ptr::offset_table_ptr], table);
        profiles.by("DSCP", table, f::dscp).by("EXP", table, f::exp).and_the_rest();
        return {};
    }
    // With DSCP dealt with and at most one mark allowed, COS is what remains if none of the three
    // is set.
    if (marks)
        profiles.by(prec  ? "PREC"
                    : dei ? "DEI"
                    : dc  ? "DC"
                          : "COS",
                    entry, maps::other_offsets)
            .and_the_rest();
    if (exp) profiles.by("EXP", entry, maps::exp_offsets).and_the_rest();
    // Only the default bit can have led here.
    if (!marks && !exp) profiles.print_default();
    return {};
}

maybe_error show_wred(cli_output& out, ifname_fields interface, u16 class_id) {
    const std::optional<u32> group = uidb_idx_to_qos_id(interface, true);
    // An interface without a policy and a class that the policy lacks give the same message.
    const result_f* const result = group ? tcam_qos_class_id_for_group_id(*group, class_id) : nullptr;
    if (!result) return failure("Tcam Entry for class id {} not found", class_id);
    const entry_f* const entry = find_dyn_hash(interface, class_id, true);
    if (!entry) return failure("Hash Entry for class id {} not found", class_id);
    if (!(*result)[result_f::wred_en]) return failure("wred profile not configured for this class id");
    return print_wred_profiles(out, *result, *entry);
}

// ---- The command

maybe_error show_dpa_qos_interface(unformat_input_t& in, cli_output& out) {
    std::string name;
    u16 class_id = 0;
    if (!in.match(name)) return in.unknown();
    const bool one_class = in.match("class-id", class_id);
    const bool input = in.match("input"), output = !input && in.match("output");
    // A wred without its class-id and output is left unread here, so that it ends in one of the
    // two errors below.
    const bool wred = one_class && output && in.match("wred");
    if (output && !one_class && in.match("wred"))
        return failure("wred shows the profiles of one class: give class-id ID before output wred");
    if (!in.at_end()) return in.unknown();

    const std::optional<ifname_fields> interface = get_ifname_map_fields(name);
    if (!interface) return failure("Could not find interface: {}", name);
    if (wred) return show_wred(out, *interface, class_id);
    if (one_class) {
        // Naming neither direction means both, hence the tests for the other one.
        if (!output) show_ingress_entry(out, *interface, class_id);
        if (!input) print_cli_qos_hash_fields(out, *interface, class_id, true);
        return {};
    }
    maybe_error error;
    if (!output) error = show_summary(out, *interface, false);
    if (!input) error = show_summary(out, *interface, true);
    return error;
}

const cli_command command{"show dpa qos interface",
                          "show dpa qos interface <if_name> [class-id <class_id>] [input | output [wred]]",
                          show_dpa_qos_interface};

}  // namespace
}  // namespace fwd
