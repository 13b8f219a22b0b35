// "show dpa tcam logical", "physical" and "attributes": the groups, and their lines as they were written.
#include "dpa/show/tcam.h"
#include "lookup/tcam/formats.h"
#include "tables/tcam/vmr.h"

namespace fwd {

namespace {

// A command's words narrow it from all TCAMs to one, and then to one group.
struct group_choice {
    std::optional<logical_tcam_id_e> tcam;
    // Set only together with tcam, as take() reads the number after a valid name. check() and the
    // commands rely on this when they dereference tcam.
    std::optional<u32> group;

    // Without a name both choices stay empty, which stands for all groups of all TCAMs. Words
    // beyond the group are left in the input for the caller, which must end with expect_end().
    maybe_error take(unformat_input_t& in, cli_output& out) {
        std::string name;
        if (!in.match(name)) return {};
        // tcam_named() has already printed the list of known names when it gives nothing, so the
        // error can be brief.
        if (!(tcam = tcam_named(out, name))) return failure("TCAM unknown");
        if (u32 number; in.match(number)) group = number;
        return {};
    }

    // Needed before the chosen group is dereferenced. Without a group there is nothing to check,
    // since for_each() keeps within each TCAM's max_groups.
    maybe_error check() const {
        return group && !find_group(*tcam, *group) ? failure("Group id out of range") : maybe_error{};
    }

    // Of those that have lines.
    void for_each(auto visit) const {
        // Every group is looked up and then filtered. An unset choice falls back to the loop's own
        // value and so matches everything. With only the TCAM chosen, all its groups that have
        // lines are visited.
        for (u32 t = 0; t < MAX_LOGICAL_TCAM_ID; t++)
            for (u32 g = 0; g < logical_tcams[t].max_groups; g++)
                if (const size_t lines = find_group(t, g)->vmr.size();
                    lines && tcam.value_or(logical_tcam_id_e(t)) == t && group.value_or(g) == g)
                    visit(t, g, lines);
    }
};

maybe_error dpa_show_tcam_logical(unformat_input_t& in, cli_output& out) {
    group_choice choice;
    if (auto error = choice.take(in, out)) return error;
    u32 index = 0;
    // The index is read only after a group was given. This form does not go through check(), as a
    // null from find_vmr() already gives its error.
    const bool one = choice.group && in.match(index);
    if (const auto error = in.expect_end()) return error;
    if (one) {
        const superkey_vmr_t* const vmr = find_vmr(*choice.tcam, *choice.group, index);
        if (!vmr) return failure("Entry not found");
        for (const std::string& line : vmr_lines(*vmr)) out.line("{}", line);
        return {};
    }
    if (auto error = choice.check()) return error;
    out.line("{:<10} {:>5} {:>5}", "Tcam", "Group", "VMRs");
    choice.for_each([&](u32 tcam, u32 group, size_t lines) {
        out.line("{:<10} {:5} {:5}", logical_tcams[tcam].name, group, lines);
    });
    return {};
}

// The algorithm and the format.
std::pair<std::string_view, std::string_view> describe(const classification_entry_t& entry) {
    // The order matters: a descriptor that is not compiled is sorted out before its format is
    // read, and is_simple() then decides which of the two sets of format names applies.
    if (!entry.is_compiled()) return {"uncompiled", "uncompiled"};
    if (entry.is_simple()) return {"simple", get_tcam_format_name_sce(entry.format())};
    // Cut and linear entries share the linear formats; a block length other than zero is what
    // marks the cut.
    return {entry.cut_data.block_length ? "cut" : "linear", get_tcam_format_name_linear(entry.format())};
}

maybe_error dpa_show_tcam_physical(unformat_input_t& in, cli_output& out) {
    group_choice choice;
    if (auto error = choice.take(in, out)) return error;
    if (const auto error = in.expect_end()) return error;
    if (auto error = choice.check()) return error;
    // This comes after check(), which has made sure that the group exists. Without it an empty
    // group would print just the heading, because for_each() skips it.
    if (choice.group && find_group(*choice.tcam, *choice.group)->vmr.empty())
        return failure("No entries in group");

    // The heading and the rows go through one format string, so the columns stay in line. Each
    // alignment is spelled out because text and numbers would otherwise align differently.
    const auto row = [&](const auto&... column) {
        out.line("{:<10}  {:>5}  {:>5}  {:>8}  {:>10}  {:>20}", column...);
    };
    row("Tcam", "Group", "VMRs", "Protocol", "Algorithm", "Format");
    choice.for_each([&](u32 tcam, u32 group, size_t lines) {
        // A descriptor's place in the group is its protocol number, so this must advance once per
        // descriptor. The number of lines belongs to the group and is repeated on each row.
        u32 protocol = 0;
        for (const classification_entry_t& entry : group_descriptors(tcam, group)) {
            const auto [algorithm, format] = describe(entry);
            row(logical_tcams[tcam].name, group, lines, tcam_prot_id_to_prot_str(tcam, protocol++), algorithm,
                format);
        }
    });
    return {};
}

maybe_error dpa_show_tcam_attributes(unformat_input_t&, cli_output& out) {
    out.line("{:<10}  {:>32}  {:>10}  {:>8}  {:>19}", "Tcam", "Description", "Max groups", "Max VMRs",
             "protocols per group");
    // The id runs alongside the rows because tcam_database is indexed by the same position as
    // logical_tcams; it must advance exactly once per row.
    for (u32 id = 0; const logical_tcam_row& tcam : logical_tcams)
        out.line("{:<10}  {:>32}  {:10}  {:8}  {:13}", tcam.name, tcam.description, tcam.max_groups,
                 tcam_database[id++].max_VMRs, tcam.protocols);
    return {};
}

const cli_command commands[] = {
    {"show dpa tcam logical", "show dpa tcam logical [<tcam_name>] [<group_id>] [<vmr-index>]",
     dpa_show_tcam_logical},
    {"show dpa tcam physical", "show dpa tcam physical [<tcam_name>] [<group_id>]", dpa_show_tcam_physical},
    {"show dpa tcam attributes", "show dpa tcam attributes", dpa_show_tcam_attributes},
};

}  // namespace

std::optional<logical_tcam_id_e> tcam_named(cli_output& out, const std::string& name) {
    // Only the typed name is raised to upper case, so the names in the table have to be in upper
    // case to be found.
    const auto* const found = std::ranges::find(logical_tcams, upper_case(name), &logical_tcam_row::name);
    // A row that allows no groups counts as unknown. For the others the position in the table is
    // the id.
    if (found != std::end(logical_tcams) && found->max_groups)
        return logical_tcam_id_e(found - logical_tcams);

    std::string list = "Unknown tcam entered. Known tcam entries are:\n";
    for (const logical_tcam_row& tcam : logical_tcams) list += fmt::format("  {}\n", tcam.name);
    // At most 255 characters of the list are printed.
    out.line("{}", list.substr(0, 255));
    return std::nullopt;
}

std::string_view tcam_prot_id_to_prot_str(u32 tcam, u32 protocol) {
    // The TCAMs named here and below have a fixed protocol, which replaces the number passed in.
    // For the others the number is used as it is.
    if (tcam == TCAM_ID_IPV4_ACL || tcam == TCAM_ID_IPV4_LI) protocol = TCAM_PROTO_IPV4;
    if (tcam == TCAM_ID_IPV6_ACL || tcam == TCAM_ID_IPV6_LI) protocol = TCAM_PROTO_IPV6;
    if (tcam == TCAM_ID_L2_ACL) protocol = TCAM_PROTO_L2;
    // Numbers past the last protocol all end at the name that stands at MAX_TCAM_PROTOCOL, so the
    // index stays bounded.
    return tcam_protocol_names[std::min<u32>(protocol, MAX_TCAM_PROTOCOL)];
}

}  // namespace fwd
