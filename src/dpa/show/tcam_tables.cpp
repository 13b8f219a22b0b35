// "show dpa tcam linear", "simple" and "cut": what a group was compiled into.
#include "base/text.h"
#include "dpa/show/show.h"
#include "dpa/show/tcam.h"
#include "lookup/tcam/cut.h"

namespace fwd {

namespace {

// Eight bytes to a word, in memory order.
std::string hex_words(bytes_view bytes) {
    // The length must be a multiple of eight and not zero, since whole words are taken without a
    // check. 24 bytes give three words with single spaces between them and none at the end.
    std::string text = hex_text(bytes.first(8));
    while (!(bytes = bytes.subspan(8)).empty()) text += ' ' + hex_text(bytes.first(8));
    return text;
}

void print_result(cli_output& out, u32 tcam, u32 protocol, u32 result_index) {
    print_decoded(
        out, [&](auto text) { snprintf_tcam_result(tcam, protocol, text, tcam_result_bytes(result_index)); });
}

// The descriptor that "TCAM GROUP PROTOCOL" names.
struct table_choice {
    // The caller fills in the names and the group from the command line; resolve() then sets the
    // TCAM and the protocol.
    std::string tcam_name, protocol_name;
    u32 group_id = 0, protocol = 0;
    logical_tcam_id_e tcam{};

    // Checks the TCAM first, then the group against that TCAM's limit, then the protocol. Only
    // after it has succeeded may group() and entry() be called, as they dereference and index
    // without a check.
    maybe_error resolve(cli_output& out) {
        const auto id = tcam_named(out, tcam_name);
        if (!id) return failure("tcam_id out of range");
        const logical_tcam_row& row = logical_tcams[tcam = *id];
        if (group_id >= row.max_groups)
            return failure("group {} out of range (max {})", group_id, row.max_groups);
        // With a single protocol the word typed for it is not looked at, and protocol keeps its 0,
        // the only descriptor's index.
        if (row.protocols == 1) return {};
        const auto names = std::span(tcam_protocol_names, row.protocols);
        // The search covers only the protocols that this TCAM has. With two of them "ipv6" gives
        // 1, while "mpls" is not found and gives 2, which equals row.protocols and fails the test
        // below.
        protocol = std::ranges::find(names, upper_case(protocol_name)) - names.begin();
        if (protocol < row.protocols) return {};
        return failure("protocol {} ({}) out of range", protocol, upper_case(protocol_name));
    }

    const group_info_t& group() const { return *find_group(tcam, group_id); }
    const classification_entry_t& entry() const { return group_descriptors(tcam, group_id)[protocol]; }
};

// ---- Linear tables

void print_slot(cli_output& out, const table_choice& choice, u32 index, bool detail) {
    // 32 bytes make four words on a line. The value and the mask are printed in turn for the same
    // offset, so that they can be compared by eye.
    constexpr size_t chunk = 32;
    const linear_slot slot(choice.entry(), index);
    out.line("VMR index {:3}  tcam_result_index {:06X}", index, slot.result());
    for (size_t at = 0; at < slot.value.size(); at += chunk) {
        // The last piece may be shorter: a value of 40 bytes prints 32 at offset 0 and 8 at offset
        // 32.
        const size_t length = std::min(chunk, slot.value.size() - at);
        out.line("Value [ {:2}]: {}", at, hex_words(slot.value.subspan(at, length)));
        out.line("Mask  [ {:2}]: {}", at, hex_words(slot.mask.subspan(at, length)));
    }
    if (detail)
        print_decoded(out, [&](auto text) {
            snprintf_tcam_value_mask(choice.tcam, choice.protocol, text, slot.value, slot.mask,
                                     slot.value.size());
        });
    // The slot holds only an index; the result's bytes are fetched through it from the result
    // table.
    out.line("Result     : {}", hex_words(tcam_result_bytes(slot.result())));
    if (detail) print_result(out, choice.tcam, choice.protocol, slot.result());
}

maybe_error dpa_show_tcam_linear(unformat_input_t& in, cli_output& out) {
    table_choice choice;
    // Signed, so that a negative number can be refused by the range check below.
    i32 first, count;
    if (!in.match(choice.tcam_name, choice.group_id, choice.protocol_name, first)) return in.unknown();
    if (!in.match(count)) count = 1;
    const bool detail = in.match("detail");
    if (const auto error = in.expect_end()) return error;
    if (auto error = choice.resolve(out)) return error;
    // An empty group is refused here, before its descriptor is consulted.
    if (choice.group().vmr.empty())
        return failure("tcam: {} group {} is not in use", logical_tcams[choice.tcam].name, choice.group_id);

    // Lines that were written since the last compile have no slot.
    const classification_entry_t& entry = choice.entry();
    // For a compiled group the bound is the number of result indexes, which can differ from the
    // number of lines now in the group.
    const i64 lines =
        entry.is_compiled() ? choice.group().tcam_result_indexes.size() : choice.group().vmr.size();
    // One past the last line wanted, in 64 bits because the sum of two large i32 values would
    // overflow. With 5 lines, first 4 and count 2 give end 6, and the error names index 5 with a
    // maximum of 4. A count of 0 passes and prints only the format.
    const i64 end = i64{first} + count;
    if (first < 0 || count < 0 || end > lines)
        return failure("vmr index {} out of range (max {})", end - 1, lines - 1);
    // The simple algorithm keeps its results in a table of another shape, which "show dpa tcam
    // simple" prints.
    if (entry.is_simple()) return failure("linear or cut algorithm not used on this entry");

    out.line("format {}  {}", get_tcam_format_name_linear(entry.format()),
             entry.cut_data.block_length ? "This entry is also used by the cut algorithm" : "");
    // A group holds up to some 150,000 lines, so they go out in pieces; the group is looked up again at
    // each, and the walk ends where it was freed, recompiled shorter or turned to another algorithm.
    out.in_pieces([choice, index = i64{first}, end, detail](cli_output& out) mutable {
        for (; index < end && !out.piece_full(); index++) {
            // The group has to be looked up and tested before choice.entry() is called, because
            // the descriptors of a group that has gone must not be read. The closure holds a copy
            // of the choice, which consists of names and numbers and no pointers into the group.
            const group_info_t* const group = find_group(choice.tcam, choice.group_id);
            if (!group || group->vmr.empty()) return false;
            const classification_entry_t& now = choice.entry();
            // The same bound as before the walk, worked out anew for each line, since a recompile
            // may have moved it below the index already reached.
            const i64 bound = now.is_compiled() ? group->tcam_result_indexes.size() : group->vmr.size();
            // Returning false ends the output without an error; what was printed before stays.
            if (index >= bound || now.is_simple() || now.format() == LINEAR_MISS) return false;
            print_slot(out, choice, u32(index), detail);
        }
        return index < end;
    });
    return {};
}

// ---- Simple tables

std::string position_text(u32 format, u32 position) {
    // The label depends on the format, as the same position means something different in each. The
    // blanks inside some labels keep the columns that follow in line.
    switch (format) {
    case SCE_QOS_GROUP: return fmt::format("QOS_GROUP {:02}", position);
    case SCE_PREC_EXP:
        // The table holds the IP precedences first and the MPLS EXP values after them, and the
        // remainder starts the count again. Position sce_3_bit_values + 1 thus reads as MPLS EXP
        // 1.
        return fmt::format("{} {}", position < sce_3_bit_values ? "IP PREC " : "MPLS EXP",
                           position % sce_3_bit_values);
    // The position after the last COS value is the one for untagged packets.
    case SCE_COS: return position < sce_3_bit_values ? fmt::format("COS {:4}", position) : "untagged";
    // The remaining formats are indexed by DSCP, with one more position at the end for packets
    // that are not IP.
    default: return position < sce_dscp_values ? fmt::format("IP DSCP {:02}", position) : "non-IP    ";
    }
}

void show_qos(cli_output& out, const classification_entry_t& entry, u32 position, u32 count, bool detail) {
    const auto row = [&](std::string_view label, u32 result) {
        out.line("{}  tcam_result_index 0x{:06X}  Result: {}", label, result,
                 hex_words(tcam_result_bytes(result)));
        // Results of the QoS TCAM are decoded as IPv4 whatever position they stand at.
        if (detail) print_result(out, TCAM_ID_QOS, TCAM_PROTO_IPV4, result);
    };
    // This is printed as ordinary output, so the command still succeeds.
    if (!entry.is_simple()) return out.line("This group does not use the simple algorithm");
    // This format has one result for everything, so the position and the count do not matter.
    if (entry.format() == SCE_CLASS_DEFAULT) return row("DEFAULT   ", entry.class_default_result());

    const std::span<const u32> results = sce_table_of(entry);
    // This relies on the order of the format values: those up to SCE_DSCP_V4_V6 are taken as the
    // DSCP tables. There an index beyond the DSCP values is drawn back to the non-IP position; in
    // the other formats one past the table prints no rows.
    if (entry.format() <= SCE_DSCP_V4_V6) position = std::min(position, sce_dscp_values);
    // The table's size bounds the walk, so a count that is too large simply stops at the last
    // position.
    for (; position < results.size() && count; position++, count--)
        row(position_text(entry.format(), position), results[position]);
}

maybe_error dpa_show_tcam_simple(unformat_input_t& in, cli_output& out) {
    std::string name;
    // By default the count covers all DSCP values and the non-IP position after them.
    u32 group, first = 0, count = sce_dscp_values + 1;
    if (!in.match(name, group)) return in.unknown();
    // An index alone asks for one position, while no index leaves the default count and shows the
    // table from its start.
    if (in.match(first) && !in.match(count)) count = 1;
    const bool detail = in.match("detail");
    if (const auto error = in.expect_end()) return error;
    const auto tcam = tcam_named(out, name);
    if (!tcam) return failure("tcam_id out of range");
    if (!find_group(*tcam, group)) return failure("group out of range");
    // Other TCAMs print nothing here and the command succeeds. Of the group's descriptors only the
    // first is used.
    if (tcam == TCAM_ID_QOS) show_qos(out, group_descriptors(*tcam, group).front(), first, count, detail);
    return {};
}

// ---- Cut blocks

void print_keyfields(cli_output& out, std::string_view prefix, const keyfield_row& fields) {
    for (u32 field = 0; field < MAX_KEYFIELD; field++)
        out.line("{}{:<7} = {:016x}", prefix, get_keyfield_name(field), fields[field]);
}

void print_last_cut(cli_output& out) {
    const cut_selection& last = last_cut_selection;
    out.line("The last cut was computed on the VMRs at {} {} {}", logical_tcams[last.logical_tcam_id].name,
             last.group_id, tcam_prot_id_to_prot_str(last.logical_tcam_id, last.protocol));
    out.line("The format of this group is {}", get_tcam_format_name_linear(last.format));
    out.line("The keyfields for this format are:");
    print_keyfields(out, "", keyfield_bitmaps(last.logical_tcam_id, last.protocol, last.format));
    out.line("The weight for each key byte was:");
    // The line breaks after every eighth weight, at i = 7, 15 and so on, so the last line is
    // closed only when the width is a multiple of eight.
    for (u32 i = 0; i < last.width; i++) out.print("{:08x}{}", last.weight[i], i % 8 == 7 ? '\n' : ' ');
    out.line("The selected cut bytes were {} {} {} {}", last.cut[0], last.cut[1], last.cut[2], last.cut[3]);
}

maybe_error dpa_show_tcam_cut(unformat_input_t& in, cli_output& out) {
    // "last" is tried first, since the form below would take it for the name of a TCAM.
    if (in.match("last")) {
        if (const auto error = in.expect_end()) return error;
        print_last_cut(out);
        return {};
    }
    table_choice choice;
    u32 cut;
    if (!in.match(choice.tcam_name, choice.group_id, choice.protocol_name, cut)) return in.unknown();
    if (const auto error = in.expect_end()) return error;
    if (auto error = choice.resolve(out)) return error;
    // The number indexes both the byte offsets and the blocks' lines further down, so it has to be
    // bounded before either is read.
    if (cut >= tcam_cuts) return failure("cut {} out of range (max {})", cut, tcam_cuts);
    if (choice.group().vmr.empty())
        return failure("tcam {} group {} is not in use", logical_tcams[choice.tcam].name, choice.group_id);
    const classification_entry_t& entry = choice.entry();
    // A block length of zero means that no cut blocks were built for this descriptor.
    if (!entry.cut_data.block_length) return failure("cut algorithm not used on this entry");

    out.line("This group has {} VMRs", choice.group().vmr.size());
    out.line("cut {} is at byte offset {} in the key", cut, entry.cut_data.byte_offset[cut]);
    for (u32 number = 0; const multicut_st& block : cut_blocks_of(entry)) {
        out.line("multicut block {}", number++);
        // The value starts again at 0 in each block and is printed as two hexadecimal digits,
        // followed by that line's words.
        for (u32 value = 0; const cut_line_st& line : block.blocks[cut]) {
            out.print("{:02x}", value++);
            for (const u64 word : line.bitvec) out.print(" {:016x}", word);
            out.print("\n");
        }
    }
    return {};
}

maybe_error dpa_show_tcam_cut_fields(unformat_input_t&, cli_output& out) {
    for (u32 tcam = 0; tcam < MAX_LOGICAL_TCAM_ID; tcam++)
        for (u32 protocol = 0; protocol < MAX_TCAM_PROTOCOL; protocol++)
            for (u32 format = 0; format < MAX_LINEAR_FORMAT; format++) {
                const keyfield_row fields = keyfield_bitmaps(tcam, protocol, format);
                // A row of zeros means that this combination has no key fields, and it is left
                // out. Most of the listing's length is decided here, as the loops try every TCAM,
                // protocol and format.
                if (fields == keyfield_row{}) continue;
                print_keyfields(out,
                                fmt::format("{:<8} {:<4} {:<18} ", logical_tcams[tcam].name,
                                            tcam_prot_id_to_prot_str(tcam, protocol),
                                            get_tcam_format_name_linear(format)),
                                fields);
                out.print("\n");
            }
    return {};
}

maybe_error no_cut_statistics(unformat_input_t&, cli_output& out) {
    // Both the "show" and the "clear" command end here; neither reads its input nor changes
    // anything.
    out.line("Only available for DEBUG images");
    return {};
}

const cli_command commands[] = {
    {"show dpa tcam linear",
     "show dpa tcam linear <table_name> <group_id> <protocol_id> <vmr-index> [<num-vmrs>] [detail]",
     dpa_show_tcam_linear},
    {"show dpa tcam simple", "show dpa tcam simple <tcam_name> <group> [<index>] [<num-vmrs>] [detail]",
     dpa_show_tcam_simple},
    {"show dpa tcam cut", "show dpa tcam cut <table_name> <group_id> <protocol_id> <cut 0-3> | last",
     dpa_show_tcam_cut},
    {"show dpa tcam cut fields", "show dpa tcam cut fields", dpa_show_tcam_cut_fields},
    {"show dpa tcam cut stat", "show dpa tcam cut stat", no_cut_statistics},
    {"clear dpa tcam cut stat", "clear dpa tcam cut stat", no_cut_statistics},
};

}  // namespace

}  // namespace fwd
