// The use of the tables as telemetry: what "show dpa hash strid summary" and "show dpa fib summary" show,
// with the inserts that each hash table refused for want of room.
#include "dpa/show/show.h"
#include "host/telemetry.h"
#include "lookup/oor.h"

namespace fwd {

namespace {

void add_hash_tables(telemetry_dict& out) {
    for (const auto& [table, stats] : hash_tables_in_use()) {
        telemetry_dict row = out.dict(table.name);
        row.add("size", u64{table.max_entries});
        row.add("used", u64{stats.count});
        row.add("refused", stats.refused);
        row.add("oor", oor_status_name(stats.entry_oor));
    }
}

void add_tree_pool(telemetry_dict& out) {
    const std::optional<tree_pool_use> pool = tree_pool_in_use();
    if (!pool) return;
    out.add("size", u64{pool->total_nodes});
    out.add("used", u64{pool->total_nodes - pool->available_nodes});
    for (const auto& [name, nodes, prefixes] : pool->kinds) {
        telemetry_dict row = out.dict(name);
        row.add("nodes", u64{nodes});
        row.add("prefixes", u64{prefixes});
    }
}

const telemetry_endpoint tables_endpoint{
    "/fwdplane/tables",
    "Size, use and refused inserts of each hash table, and the use of the prefix trees' nodes",
    [](telemetry_dict& out, std::string_view) {
        telemetry_dict hash = out.dict("hash");
        add_hash_tables(hash);
        telemetry_dict trees = out.dict("trees");
        add_tree_pool(trees);
        return maybe_error{};
    }};

}  // namespace

}  // namespace fwd
