// "show dpa fib" and "test dpa fib": the prefix trees.
#include "lookup/fib.h"

#include <algorithm>
#include <memory>

#include "base/endian.h"
#include "base/text.h"
#include "dpa/show/show.h"
#include "host/cli.h"
#include "lookup/mtrie/walk.h"

namespace fwd {

namespace {

// A prefix, an address (of no length) or neither.
struct fib_query {
    std::array<u8, mtrie_max_key_bytes> key{};
    std::optional<u16> length;
    bool given = false;

    bool take_ip4_prefix(unformat_input_t& in) {
        return in.match([&](std::string_view word) {
            const size_t slash = std::min(word.find('/'), word.size() - 1);
            u16 bits;
            if (!parse_integer(word.substr(slash + 1), bits) || bits > 32) return false;
            if (!unformat_ip4_address{std::span(key).first<4>()}(word.substr(0, slash))) return false;
            length = bits;
            return true;
        });
    }
    bool take_ip4(unformat_input_t& in) {
        return take_ip4_prefix(in) || in.match(unformat_ip4_address{std::span(key).first<4>()});
    }
    bool take_ip6(unformat_input_t& in) { return in.match(unformat_ip6_address{std::span(key).first<16>()}); }
};

std::vector<mtrie_route> find_routes(const mtrie_control_st& tree, const fib_query& query) {
    std::vector<mtrie_route> routes;
    if (!query.given) {
        mtrie_walk(tree, {.leaf = [&](const mtrie_route& route) { routes.push_back(route); }});
    } else if (!query.length) {
        if (const auto route = mtrie_address_lookup_exact(tree, query.key.data())) routes.push_back(*route);
    } else if (const auto leaf = mtrie_lookup_exact(tree, query.key.data(), *query.length)) {
        routes.push_back({query.key, *query.length, leaf});
    }
    std::ranges::sort(routes, {},
                      [](const mtrie_route& route) { return std::tie(route.key, route.prefix_len); });
    return routes;
}

void list_routes(cli_output& out, const mtrie_control_st& tree, const fib_query& query) {
    const bool v4 = tree.key_size == 32;
    const int width = v4 ? 20 : 44;
    out.line("{:<{}} {:^10}", "Prefix", width, "leaf_index");
    // The routes as they were when asked; their text, which is longer, in pieces.
    const auto routes = std::make_shared<const std::vector<mtrie_route>>(find_routes(tree, query));
    out.in_pieces([=, next = size_t{0}](cli_output& out) mutable {
        for (; next < routes->size() && !out.piece_full(); ++next) {
            const mtrie_route& route = (*routes)[next];
            const std::string address = v4 ? ipv4_text(load_be<u32>(route.key.data()))
                                           : ipv6_text(load_le<ipv6_addr_t>(route.key.data()));
            out.line("{0:<{1}} {2}(0x{2:x})", fmt::format("{}/{}", address, route.prefix_len), width,
                     route.leaf);
        }
        return next < routes->size();
    });
}

void summarize_tree(cli_output& out, const mtrie_control_st& tree) {
    if (tree.default_leaf)
        out.line("Default prefix {}/0 -> leaf:{}", tree.key_size == 32 ? "0.0.0.0" : "::", tree.default_leaf);
    const mtrie_control_stats_st& stats = *tree.stats;
    out.print(
        "Total number of prefix:        {}\nAllocated nodes:               {}\n"
        "Leaf inserts/deletes/replaces: {}/{}/{}\n\n",
        stats.prefixes(), stats.total_node_allocated, stats.leaf_inserts, stats.leaf_deletes,
        stats.leaf_replaces);
}

void summarize_pool(cli_output& out) {
    const tree_pool_use pool = *tree_pool_in_use();
    const auto share = [&](u32 nodes) {
        return fmt::format("{:6} ({:6.2f} %)", nodes, 100.0f * nodes / pool.total_nodes);
    };
    out.print("\nTotal Nodes In Memory Pool:    {:6}\n", pool.total_nodes);
    for (const auto& [name, nodes, prefixes] : pool.kinds)
        out.print("Table {}\n     Nodes Allocated:    {}\n      Total prefixes:    {:6}\n", name,
                  share(nodes), prefixes);
    out.print("Total Nodes Allocated:   {}\nNodes Available:         {}\n\n",
              share(pool.total_nodes - pool.available_nodes), share(pool.available_nodes));
}

maybe_error show_dpa_fib(unformat_input_t& in, cli_output& out) {
    // Of several, the first here counts.
    constexpr std::pair<const char*, plu_table_id_e> families[] = {{"ipv4", IPV4_TABLE_ID},
                                                                   {"ipv6", IPV6_TABLE_ID},
                                                                   {"ipm4", IPV4_MCAST_TABLE_ID},
                                                                   {"ipm6", IPV6_MCAST_TABLE_ID}};
    if (!mtrie_mem_pool) return failure("Fib memory pool not initialized");

    const auto* family = std::end(families);
    bool summary = false;
    u32 vrf = 0;
    fib_query query;
    for (;;) {
        const auto* const named =
            std::ranges::find_if(families, [&](auto& row) { return in.match(row.first); });
        family = std::min(family, named);
        if (named != std::end(families) || in.match("vrf", vrf)) continue;
        if (in.match("brief") || in.match("summary") || in.match("sum"))
            summary = true;
        else if (family != std::end(families) &&
                 (plu_tables[family->second].prefix_len == 32 ? query.take_ip4(in) : query.take_ip6(in)))
            query.given = true;
        else
            break;
    }
    while (!in.at_end()) in.word();  // a word it does not know ends the command, and those before it count

    if (family == std::end(families)) {
        if (!summary) return failure("ipv4, ipv6, ipm4 or ipm6 must be specified");
        summarize_pool(out);
    } else if (const mtrie_control_st* const tree =
                   vekfib_find_tree(plu_tables[family->second].trees_of, vrf);
               tree && tree->stats && tree->stats->prefixes()) {
        out.print("\nVRF id: {}\n", vrf);
        summary ? summarize_tree(out, *tree) : list_routes(out, *tree, query);
    }
    return {};
}

template <bool Insert>
maybe_error test_dpa_fib(unformat_input_t& in, cli_output& out) {
    fib_query prefix;
    if (!prefix.take_ip4_prefix(in)) return in.unknown();
    if (const auto error = in.expect_end()) return error;
    const u32 result = Insert ? vekfib_insert(IPV4_TABLE_ID, 1, 0, *prefix.length, prefix.key)
                              : vekfib_remove(IPV4_TABLE_ID, 0, *prefix.length, prefix.key);
    out.line("{} returns {}", Insert ? "insert" : "remove",
             result ? std::to_string(result) : "DPA_FIB_NO_ERROR");
    return {};
}

const cli_command commands[] = {
    {"show dpa fib",
     "Show DPA routing table: show dpa fib <ipv4|ipv6|ipm4|ipm6|summary> [vrf <vrf-id>] [prefix|address]",
     show_dpa_fib},
    {"test dpa fib insert", "Insert a prefix into the ipv4 global fib: test dpa fib insert <prefix>/len",
     test_dpa_fib<true>},
    {"test dpa fib remove", "Remove a prefix from the ipv4 global fib: test dpa fib remove <prefix>/len",
     test_dpa_fib<false>},
};

}  // namespace

std::optional<tree_pool_use> tree_pool_in_use() {
    if (!mtrie_mem_pool) return std::nullopt;
    const mtrie_page_queue& pages = mtrie_mem_pool->mem_page_queue;
    tree_pool_use pool{pages.total_pages, pages.available(), {}};
    for (const mtrie_plu_table_st& table : plu_tables) {
        u32 nodes = 0, prefixes = 0;
        for (const mtrie_control_st& tree : std::span(mtrie_mem_pool->mtrie_control)
                                                .subspan(table.table_start_index, table.max_num_of_mtries)) {
            if (!tree.stats) continue;
            nodes += tree.stats->total_node_allocated;
            prefixes += tree.stats->prefixes();
        }
        if (nodes) pool.kinds.push_back({table.name, nodes, prefixes});
    }
    return pool;
}

}  // namespace fwd
