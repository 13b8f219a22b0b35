// Table entries as text: for the control plane, and by "show dpa table". Both read while the workers
// run, so an entry that a worker changes meanwhile may show old and new fields together.
#include <algorithm>

#include <fmt/format.h>

#include "base/text.h"
#include "dpa/show/names.h"
#include "dpa/tables/handlers.h"
#include "host/cli.h"
#include "tables/mapping.h"
#include "tables/memory.h"
#include "tables/print/print.h"
#include "tables/translate/translate.h"

namespace fwd {

namespace {

constexpr size_t max_display_length = DPA_MAX_MSG_DATA_LEN - sizeof(dpa_res_hw_disp_entry_msg_t) - 1;

bool reply_with_text(dpa_msg_t& tx, std::string_view text) {
    text = text.substr(0, max_display_length);
    // The length sent counts one byte more than the text: 10 characters go out as 11, of which the
    // copy fills the first 10.
    tx.put(DPA_RES_HW_DISP_ENTRY, dpa_res_hw_disp_entry_msg_t{u32(text.size() + 1)});
    std::copy(text.begin(), text.end(), tx.extend(text.size() + 1).begin());
    return true;
}

// Only numbers and addresses that were formatted here go into the line.
bool reply_with_command(dpa_msg_t& tx, const std::string& line, dpa_error_e on_failure) {
    cli_output out;
    // cli_run returns true on failure, hence the error on that branch; what the command printed is
    // then dropped.
    return cli_run(line, out) ? dpa_error(tx, on_failure) : reply_with_text(tx, out.text);
}

bool display_multicast_tree(const dpa_req_hw_disp_entry_msg_t& request, bytes_view key, dpa_msg_t& tx) {
    const bool ipv4 = request.table_id == HVY_TID_IPM4;
    // A key shorter than the address is filled up with zeros. The IPv4 value needs its bytes
    // swapped for ipv4_text, while the IPv6 address is used as it comes.
    const std::string address =
        ipv4 ? ipv4_text(byteswap(zero_extended<u32>(key))) : ipv6_text(zero_extended<ipv6_addr_t>(key));
    // A vrf of 0 leaves the word out of the command.
    const std::string vrf = request.vrf_id ? fmt::format(" vrf {}", request.vrf_id) : "";
    // The command takes no key length: the family fixes it.
    return reply_with_command(tx, fmt::format("show dpa fib {}{} {}", ipv4 ? "ipm4" : "ipm6", vrf, address),
                              DPA_ERR_DISPLAY_TREE);
}

// The search takes the key as the table holds it, byte by byte: the logical key is translated first.
bool display_hash_entry(const table_row& table, bytes_view key, dpa_msg_t& tx) {
    // Sized for the largest hash entry; only the first key_size bytes, those the table uses, go
    // into the command.
    u8 physical_key[max_hash_entry_bytes] = {};
    if (hvx_l2p_key_xlate(table.struct_number, key, physical_key) == Not_OK)
        return dpa_error(tx, DPA_ERR_DISPLAY_HASH);
    return reply_with_command(
        tx, fmt::format("search dpa hash {} {} detail", table.name, hex_text({physical_key, table.key_size})),
        DPA_ERR_DISPLAY_HASH);
}

std::string unsupported(u32 table_id) { return fmt::format("Table type {} not supported.\n", table_id); }

void show_entry(cli_output& out, const table_row& table, u32 index, bytes_view entry) {
    out.print("Index: {} Size: {}", index, table.result_size);
    for (size_t i = 0; i < entry.size(); ++i) {
        // Sixteen bytes to a row, each row led by the address of its first byte, with a space
        // after every fourth byte: i = 16 starts the second row.
        if (i % 16 == 0) out.print("\n{}: ", static_cast<const void*>(&entry[i]));
        out.print("{:02x}{}", entry[i], i % 4 == 3 ? " " : "");
    }
    out.print("\n\n{}\n", struct_text(table.struct_number, entry, index));
}

maybe_error dpa_show_table(unformat_input_t& in, cli_output& out) {
    if (in.match("strid names")) {
        if (const auto error = in.expect_end()) return error;
        out.line("List of table names:");
        for (const table_row& table : catalogue)
            if (table.struct_type == TABLE) out.line("{:3} {}", u32{table.struct_number}, table.name);
        return {};
    }

    std::string name;
    u32 table_id = 0, first = 0, count = 1;
    const table_row* table = nullptr;
    // The form with a count is tried first. The shorter one would also match its beginning and
    // leave the count for expect_end to reject.
    if (in.match("strid", name, first, count) || in.match("strid", name, first)) {
        if (!(table = find_table(name))) return failure("unknown str_id table name {}", upper_case(name));
    } else if (in.match("hvytid", table_id, first, count) || in.match("hvytid", table_id, first)) {
        if (!(table = find_table(table_id))) return failure("unknown hvy_tid {}", table_id);
    } else {
        return in.unknown();
    }
    if (const auto error = in.expect_end()) return error;

    // Tables that are not direct get a bound of 0, so any index is already past the end.
    const u32 bound =
        table->struct_type == TABLE ? table_index_bound(table->struct_number, table_memory.lite) : 0;
    // Called again while it returns true, with index kept in the lambda between calls. The end is
    // summed in 64 bits: 4294967295 plus 2 would wrap to 1 in 32. With first 5, count 3 and bound
    // 7, entries 5 and 6 are shown and 7 stops the listing.
    out.in_pieces([table, index = u64{first}, end = u64{first} + count, bound](cli_output& out) mutable {
        for (; index < end && !out.piece_full(); ++index) {
            if (index >= bound) {
                out.line("\nStopping at max table index ({})", bound);
                return false;
            }
            show_entry(out, *table, index, table_entry_bytes(table->struct_number, index));
        }
        return index < end;
    });
    return {};
}

const cli_command show_table{"show dpa table",
                             "show dpa table {strid names | strid <name> <index> [<count>] | "
                             "hvytid <id> <index> [<count>]}",
                             dpa_show_table};

}  // namespace

bool dpa_handle_hw_disp_entry(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto request = rx.body<dpa_req_hw_disp_entry_msg_t>();
    const bytes_view key = rx.after<dpa_req_hw_disp_entry_msg_t>();
    const u32 id = request.table_id;
    if (id >= HVY_TID_MAX) return dpa_error(tx, DPA_ERR_INVALID_TABLE, {id});
    // The multicast trees are shown by a fib command and not through the mappings, so they branch
    // off before those are looked up.
    if (id == HVY_TID_IPM4 || id == HVY_TID_IPM6) return display_multicast_tree(request, key, tx);
    if (mappings_of(id).empty()) return reply_with_text(tx, unsupported(id));

    std::string text;
    for (const hvx_l2p_mapping_info_t& mapping : mappings_of(id)) {
        const table_row& table = table_of(mapping.attr_info.str_id);
        if (table.struct_type == L2BLOCK) continue;
        switch (mapping.attr_info.data_type) {
        // Adds nothing to the text, so a table with only this kind of mapping is answered with an
        // empty text.
        case HVX_DATA_ENTRY_TYPE_TCAM: break;
        case HVX_DATA_ENTRY_TYPE_STAT: text += "Table type not supported.\n"; break;
        case HVX_DATA_ENTRY_TYPE_TABLE: {
            // The key is the entry's index in four bytes. The stated length and the bytes that
            // came are both checked before load_le reads them.
            if (request.key_len != sizeof(u32) || key.size() < request.key_len)
                return dpa_error(tx, DPA_ERR_DISPLAY_KEY, {u32(rx.data.size())});
            const u32 index = load_le<u32>(key.data());
            const bytes_view entry = table_entry_bytes(table.struct_number, index);
            if (table.struct_type != TABLE || entry.empty())
                return dpa_error(tx, DPA_ERR_INVALID_INDEX, {index});
            text += struct_text(table.struct_number, entry, index);
            break;
        }
        case HVX_DATA_ENTRY_TYPE_HASH:
            // Only these two hash tables can be searched from here. The reply comes from the
            // search alone, and text gathered from earlier mappings is dropped.
            if (id == HVY_TID_IPM4_OLE || id == HVY_TID_IPM6_OLE)
                return display_hash_entry(table, clipped(key, 0, request.key_len), tx);
            [[fallthrough]];
        case HVX_DATA_ENTRY_TYPE_PLU: return reply_with_text(tx, text + unsupported(id));
        }
        // A text that has grown too long is refused here with its length; reply_with_text would
        // cut it without notice.
        if (text.size() > max_display_length)
            return dpa_error(tx, DPA_ERR_DISPLAY_TOO_LONG, {u32(text.size())});
    }
    return reply_with_text(tx, text);
}

}  // namespace fwd
