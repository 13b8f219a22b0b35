// "show dpa hash" and "search dpa hash": the entries of the hash tables.
#include "base/text.h"
#include "dpa/show/names.h"
#include "dpa/show/show.h"
#include "lookup/hash/search.h"
#include "lookup/hash/storage.h"

namespace fwd {

namespace {

// With a space after every eighth byte.
std::string grouped_hex(bytes_view bytes) {
    std::string text;
    // Fewer than eight bytes are left for the final append, possibly none. 18 bytes give two
    // groups of sixteen digits, each followed by a space, and then four digits; 16 bytes end in a
    // space.
    for (; bytes.size() >= 8; bytes = bytes.subspan(8)) text += hex_text(bytes.first(8)) + ' ';
    return text + hex_text(bytes);
}

void print_hash_table_entry(cli_output& out, const table_row& table, memaddr_t address, u32 index,
                            bool detail) {
    const bytes_view entry = table_bytes(memory_map::main, address, table.entry_size);
    // An entry whose bytes cannot be had is passed over without a message, though the caller's
    // walk still counts it.
    if (entry.empty()) return;
    // The key shown is everything ahead of the result, so it begins with the byte that
    // first_byte() reads. Its length comes from the result's offset; table.key_size is only
    // printed.
    const bytes_view key = entry.first(table.hash.phys_result_offset);
    const bytes_view result = entry.subspan(key.size(), table.result_size);
    out.print("Entry index: {}, Address {}, Key size {} (bytes), Entry size {} (bytes)\n\tKey {}\n", index,
              static_cast<const void*>(entry.data()), table.key_size, entry.size(), grouped_hex(key));
    // The key's decoder is given the whole entry, the result's decoder below only the result
    // bytes.
    if (detail) print_decoded(out, [&](auto text) { snprintf_key_struct(table.struct_number, text, entry); });
    out.line("\tRes {}", grouped_hex(result));
    if (detail)
        print_decoded(out,
                      [&](auto text) { snprintf_struct(table.struct_number, text, result, no_entry_index); });
}

// An address without memory behind it reads as 0, which show_reserved() takes for an empty slot
// and show_dynamic() for an id that is looked up like any other.
u8 first_byte(memaddr_t entry) {
    const u8* const byte = hash_memory<u8>(entry);
    return byte ? *byte : 0;
}

struct entry_range {
    u32 start = 0, count = 1;
    bool detail = false;
};

// An entry's index is its slot.
void show_reserved(cli_output& out, const table_row& table, entry_range range) {
    // The slot and the remaining count are kept in the closure, so a later piece resumes where the
    // last one stopped. The table is held by reference and must outlive the output; the callers
    // pass rows of the catalogue.
    out.in_pieces([&table, range, slot = range.start](cli_output& out) mutable {
        for (; slot < table.max_entries && range.count && !out.piece_full(); slot++) {
            const memaddr_t entry = table.vbase + slot * table.entry_size;
            // Empty slots do not use up the count. With start 10, count 2 and slot 11 empty, slots
            // 10 and 12 are printed and the walk ends at 13.
            if (!first_byte(entry)) continue;
            print_hash_table_entry(out, table, entry, slot, range.detail);
            range.count--;
        }
        // This is the loop's condition without the test for a full piece: true as long as there
        // may be more to print.
        return slot < table.max_entries && range.count;
    });
}

// The table's entries are numbered as they lie in the heap, between those of other tables. The walk goes
// on from where a piece ended: an entry written in between may be missed, or shown in part.
void show_dynamic(cli_output& out, const table_row& table, const dpa_dyn_region_info_t& heap,
                  entry_range range) {
    // The walk ends at this running number, not at an address. The cap at the table's entry count
    // spares a walk through the rest of the heap once the last entry is found. The sum is made in
    // 64 bits because start 5 and count 4294967295 would wrap to 4 in 32.
    const u64 wanted =
        std::min<u64>(u64{range.start} + range.count, host_hash_table_stats[table.struct_number].count);
    // The heap's size is counted in units of hash_heap_unit, the addresses in bytes.
    const memaddr_t end = heap.base_mmap + heap.size * hash_heap_unit;
    out.in_pieces(
        [&table, range, wanted, end, entry = table.vbase, number = u32{0}](cli_output& out) mutable {
            while (entry < end && number < wanted && !out.piece_full()) {
                const u8 id = first_byte(entry);
                // The number goes up only for this table's entries, as the id is tested first, and
                // it has already moved on when the entry is printed, hence the minus one. With
                // start 2 and count 1, two matches pass unprinted, the third prints as index 2,
                // and number 3 ends the walk.
                if (id == table.hash.id && number++ >= range.start)
                    print_hash_table_entry(out, table, entry, number - 1, range.detail);
                // The step is the size of whatever entry lies here, whichever table owns it. The
                // minimum of one unit keeps the walk moving where the id has a size of zero.
                entry += std::max(host_hash_table_id_entry_size[id], hash_heap_unit);
            }
            return entry < end && number < wanted;
        });
}

maybe_error show_entries(cli_output& out, const table_row& table, std::string_view name, entry_range range) {
    if (table.struct_type != HASH) return failure("table {} is not a hash table", name);
    // Only the start is checked, since both walks stop by themselves when the count asks for too
    // much. In a dynamic table a start beyond the entries present prints nothing and still
    // succeeds.
    if (range.start >= table.max_entries)
        return failure("index {} is out of range (max {})", range.start, table.max_entries);
    if (const dpa_dyn_region_info_t* const heap = hash_heap_of(table))
        show_dynamic(out, table, *heap, range);
    else
        show_reserved(out, table, range);
    return {};
}

maybe_error show_names(cli_output& out) {
    out.line("List of hash names:");
    // This lists every hash table in the catalogue, whereas the summary is limited to those that
    // is_agent_managed_hash() accepts.
    for (const table_row& table : catalogue)
        if (table.struct_type == HASH) out.line("{:3} {}", u32(table.struct_number), table.name);
    return {};
}

maybe_error show_summary(cli_output& out) {
    out.line("Host Hash Structure\n                  Struct TableId  D/S OOR NumEntry");
    for (const auto& [table, stats] : hash_tables_in_use()) {
        out.line("{:3} {:>20} {:7} {:>3}   {}  {}", u32(table.struct_number), table.name, table.hash.id,
                 table.table_type == SSP_TBL_DYNAMIC ? "D" : "S", oor_status_name(stats.entry_oor).front(),
                 stats.count);
    }
    return {};
}

maybe_error dpa_show_hash(unformat_input_t& in, cli_output& out) {
    // The fixed words are tried before the form with a table name, which could otherwise take
    // "names" or "summary" for a table.
    if (in.match("strid names")) {
        if (const auto error = in.expect_end()) return error;
        return show_names(out);
    }
    if (in.match("strid summary")) {
        if (const auto error = in.expect_end()) return error;
        return show_summary(out);
    }

    std::string name;
    entry_range range;
    if (in.match("strid", name, range.start)) {
        if (!in.match(range.count)) range.count = 1;
        range.detail = in.match("detail");
        if (const auto error = in.expect_end()) return error;
        const table_row* const table = find_table(name);
        return table ? show_entries(out, *table, name, range) : failure("unknown str_id table name {}", name);
    }
    // The count is required in this form, while the one by name falls back to a single entry.
    if (u32 tid; in.match("hvytid", tid, range.start, range.count)) {
        range.detail = in.match("detail");
        if (const auto error = in.expect_end()) return error;
        const table_row* const table = find_table(tid);
        return table ? show_entries(out, *table, table->name, range) : failure("unknown hvy_tid {}", tid);
    }
    return failure("unknown input2 `{}'", in.rest());
}

maybe_error dpa_search_hash_debug(unformat_input_t& in, cli_output& out) {
    std::string name, key_text;
    if (!in.match(name, key_text)) return failure("unknown input2 `{}'", in.rest());
    const bool detail = in.match("detail");
    if (const auto error = in.expect_end()) return error;
    const table_row* const table = find_table(name);
    if (!table) return failure("unknown table name {}", name);
    if (table->struct_type != HASH) return failure("table {} is not a hash table", name);
    if (table->hash.dplane_managed)
        return failure("search in dplane managed hash not yet supported (table {})", name);

    std::vector<u8> key(table->key_size);
    // Two digits make a byte, so a 16-byte key uses at most the first 32 digits and the rest of
    // the text is dropped. The vector starts out as zeros.
    string_to_bytes_array(key, key_text.substr(0, 2 * key.size()));
    const hash_manage_context_st search = hash_lookup(*table, key);
    if (!search.is_match) return failure("no search results in table {}", name);
    // The index printed here is the one that the lookup reports; no walk has counted it.
    print_hash_table_entry(out, *table, search.entry_addr, search.bucket_entry_index, detail);
    return {};
}

const cli_command commands[] = {
    {"show dpa hash",
     "Show DPA hash table contents:  show dpa hash (names | summary | <tablename> <index> [<count>] [detail] "
     ")",
     dpa_show_hash},
    {"search dpa hash", "search DPA hash table contents:  search dpa hash <tablename> <phys key> [detail] )",
     dpa_search_hash_debug},
};

}  // namespace

// The rows refer to the catalogue and to the statistics array instead of copying them, so the
// counts are those at the time of reading. The telemetry endpoint uses the same list.
std::vector<hash_table_use> hash_tables_in_use() {
    std::vector<hash_table_use> tables;
    for (const table_row& table : catalogue)
        if (is_agent_managed_hash(table))
            tables.push_back({table, host_hash_table_stats[table.struct_number]});
    return tables;
}

}  // namespace fwd
