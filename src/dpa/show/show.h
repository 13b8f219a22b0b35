// What the commands on the lookup engines print, for the agent's other users of it.
#pragma once

#include <optional>
#include <vector>

#include "host/cli.h"
#include "lookup/hash/storage.h"
#include "tables/print/print.h"

namespace fwd {

// Adds what one of print.h's routines writes into the buffer that it is given, if anything.
void print_decoded(cli_output& out, auto snprintf_into) {
    std::string buffer(entry_text_size, '\0');
    snprintf_into(std::span(buffer));
    if (buffer.front()) out.print("{}\n", buffer.c_str());
}

// The use of each hash table that the agent manages, in the catalogue's order.
struct hash_table_use {
    const table_row& table;
    const dpa_hash_stats_t& stats;
};
std::vector<hash_table_use> hash_tables_in_use();

// The prefix trees' pool of nodes, and what the trees of each kind take of it.
struct tree_pool_use {
    struct kind {
        std::string_view name;
        u32 nodes, prefixes;
    };
    u32 total_nodes, available_nodes;
    std::vector<kind> kinds;  // those that take any
};
std::optional<tree_pool_use> tree_pool_in_use();  // none before the pool is made

void dpa_print_indexq_descriptor(cli_output& out);
void dpa_print_bucket_chain(cli_output& out, bool is_host_infra);

}  // namespace fwd
