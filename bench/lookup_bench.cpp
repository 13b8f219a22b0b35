// The lookup engines, each beside its DPDK counterpart on the same data. Only the ratio within a pair says
// anything. Both sides get transparent huge pages, and every pair is first checked to give the same answers.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/core.h>
#include <rte_acl.h>
#include <rte_eal.h>
#include <rte_fib.h>
#include <rte_fib6.h>
#include <rte_hash.h>
#include <rte_hash_crc.h>
#include <rte_malloc.h>

#include "base/pages.h"
#include "lookup/fib.h"
#include "lookup/hash/chain.h"
#include "lookup/hash/storage.h"
#include "lookup/tcam/tcam.h"
#include "tables/tcam/keys.h"
#include "tables/uidb/physical.h"

namespace fwd {
namespace {

constexpr size_t batch = 64;
constexpr size_t probes = 1 << 20;  // too many for the caches to hold what they touch

int dpdk_socket;
std::mt19937_64 random_bits(1);

void require(bool condition, std::string_view what) {
    if (condition) return;
    fmt::print(stderr, "lookup_bench: failed: {}\n", what);
    std::exit(1);
}

// An engine's `find(first, results)` looks up a batch of its probes.
template <class Engine>
void time_lookups(benchmark::State& state, Engine& engine, size_t probe_count = probes) {
    u64 results[batch];
    size_t first = 0;
    for (auto _ : state) {
        engine.find(first, results);
        benchmark::DoNotOptimize(results);
        first = (first + batch) & (probe_count - 1);
    }
    state.SetItemsProcessed(state.iterations() * batch);
}

void require_same_answers(auto& ours, auto& theirs, size_t probe_count = probes) {
    for (size_t first = 0; first < probe_count; first += batch) {
        u64 our_results[batch], their_results[batch];
        ours.find(first, our_results);
        theirs.find(first, their_results);
        require(std::ranges::equal(our_results, their_results), "the same answers");
    }
}

// Registers the lookups of a pair, which is built when the first of them runs.
template <class Pair, auto... Args>
void compare_lookups(const std::string& name, const char* counterpart, size_t probe_count = probes) {
    static constexpr auto pair = [](size_t checked) -> Pair& {
        static Pair built{Args...};
        static const bool same = (require_same_answers(built.ours, built.theirs, checked), true);
        benchmark::DoNotOptimize(same);
        return built;
    };
    benchmark::RegisterBenchmark((name + "/lookup/fwdplane").c_str(), [=](benchmark::State& state) {
        time_lookups(state, pair(probe_count).ours, probe_count);
    });
    benchmark::RegisterBenchmark((name + "/lookup/" + counterpart).c_str(), [=](benchmark::State& state) {
        time_lookups(state, pair(probe_count).theirs, probe_count);
    });
}

// An engine starts empty, and its `fill()` says how much it has inserted.
template <class Engine>
void time_inserts(benchmark::State& state) {
    size_t inserted = 0;
    Engine engine;
    for (auto _ : state) inserted += engine.fill();
    state.SetItemsProcessed(inserted);
}

template <class Ours, class Theirs>
struct filled_pair {
    Ours ours;
    Theirs theirs;
    size_t inserted = ours.fill() + theirs.fill();
};

template <class Ours, class Theirs>
void compare(const std::string& name, const char* counterpart) {
    benchmark::RegisterBenchmark((name + "/insert/fwdplane").c_str(), time_inserts<Ours>)->Iterations(1);
    benchmark::RegisterBenchmark((name + "/insert/" + counterpart).c_str(), time_inserts<Theirs>)
        ->Iterations(1);
    compare_lookups<filled_pair<Ours, Theirs>>(name, counterpart);
}

// ---- Prefixes

struct route {
    ipv6_addr_t address;  // IPv4 in the first four bytes
    u8 length;
    auto operator<=>(const route&) const = default;
};

// Routes in shuffled order, and addresses within them.
struct route_set {
    std::vector<route> routes;
    std::vector<ipv6_addr_t> addresses;

    // Like the Internet's, the routes gather in allocations. `shares` weighs the prefix lengths.
    route_set(size_t count, const std::vector<route>& allocations, const std::map<u8, double>& shares) {
        std::vector<double> weights(129);
        for (const auto& [length, share] : shares) weights[length] = share;
        std::discrete_distribution<int> lengths(weights.begin(), weights.end());

        std::set<route> distinct;
        while (distinct.size() < count) {
            route next{within(allocations[random_bits() % allocations.size()]), u8(lengths(random_bits))};
            mtrie_prefix_sanitize(128, next.address.data(), next.length);
            distinct.insert(next);
        }
        routes.assign(distinct.begin(), distinct.end());
        std::ranges::shuffle(routes, random_bits);
        for (size_t i = 0; i < probes; i++) addresses.push_back(within(routes[random_bits() % count]));
    }

    static ipv6_addr_t within(route outer) {
        for (int byte = outer.length / 8; byte < 16; byte++)
            outer.address[byte] |= random_bits() & 0xFF >> std::max(outer.length - 8 * byte, 0);
        return outer.address;
    }
};

const route_set& ipv4_routes() {
    static const route_set set = [] {
        std::vector<route> allocations;
        for (u8 first = 1; first < 224; first++) allocations.push_back({{first}, 8});
        return route_set(1'000'000, allocations,
                         {{12, .1},
                          {14, .2},
                          {16, 1.5},
                          {17, 1},
                          {18, 1.5},
                          {19, 2.7},
                          {20, 4.5},
                          {21, 5.5},
                          {22, 12},
                          {23, 10},
                          {24, 61},
                          {32, .1}});
    }();
    return set;
}

const route_set& ipv6_routes() {
    static const route_set set = [] {
        constexpr u8 registries[] = {0x20, 0x24, 0x26, 0x28, 0x2A, 0x2C};
        std::vector<route> allocations;
        for (int i = 0; i < 30'000; i++) {
            const route registry{{registries[random_bits() % std::size(registries)]}, 13};
            allocations.push_back({route_set::within(registry), u8(i % 4 ? 40 : 32)});
            mtrie_prefix_sanitize(128, allocations.back().address.data(), allocations.back().length);
        }
        return route_set(200'000, allocations,
                         {{29, 3}, {32, 13}, {36, 4}, {40, 10}, {44, 10}, {46, 4}, {47, 4}, {48, 52}});
    }();
    return set;
}

// The addresses lie packed for both sides.
template <size_t Bytes>
std::vector<std::array<u8, Bytes>> packed(const route_set& set) {
    std::vector<std::array<u8, Bytes>> all;
    for (const ipv6_addr_t& address : set.addresses) all.push_back(load_le<std::array<u8, Bytes>>(&address));
    return all;
}

template <plu_table_id_e Table, const route_set& (*Routes)()>
struct our_fib {
    static constexpr size_t key_bytes = plu_tables[Table].prefix_len / 8;
    static inline u32 vrfs;
    const u32 vrf = vrfs++;
    const std::vector<std::array<u8, key_bytes>> addresses = packed<key_bytes>(Routes());

    ~our_fib() { vekfib_del_all(Table, vrf); }

    size_t fill() const {
        u32 leaf = 0;
        for (const route& each : Routes().routes)
            require(vekfib_insert(Table, ++leaf, vrf, each.length, each.address) == DPA_FIB_NO_ERROR,
                    "vekfib_insert");
        return leaf;
    }
    void find(size_t first, u64* results) const {
        mtrie_lookup_context_t lookups[batch];
        for (size_t i = 0; i < batch; i++)
            lookups[i] = {&vekfib_tree<Table>(vrf), addresses[first + i].data()};
        vekfib_lookup_batch<Table>(lookups);
        for (size_t i = 0; i < batch; i++) results[i] = lookups[i].best_so_far;
    }
};

std::string unique_name() {
    static int count;
    return fmt::format("bench{}", count++);
}

struct dpdk_fib {
    rte_fib_conf conf{
        .type = RTE_FIB_DIR24_8, .max_routes = 1 << 20, .dir24_8 = {RTE_FIB_DIR24_8_4B, 1 << 15}};
    const std::unique_ptr<rte_fib, void (*)(rte_fib*)> fib{
        rte_fib_create(unique_name().c_str(), dpdk_socket, &conf), rte_fib_free};
    std::vector<u32> addresses;

    dpdk_fib() {
        for (const ipv6_addr_t& address : ipv4_routes().addresses)
            addresses.push_back(load_be<u32>(&address));
    }
    size_t fill() const {
        u32 leaf = 0;
        for (const route& each : ipv4_routes().routes)
            require(rte_fib_add(fib.get(), load_be<u32>(&each.address), each.length, ++leaf) == 0,
                    "rte_fib_add");
        return leaf;
    }
    void find(size_t first, u64* results) {
        rte_fib_lookup_bulk(fib.get(), &addresses[first], results, batch);
    }
};

struct dpdk_fib6 {
    rte_fib6_conf conf{.type = RTE_FIB6_TRIE, .max_routes = 1 << 18, .trie = {RTE_FIB6_TRIE_4B, 640'000}};
    const std::unique_ptr<rte_fib6, void (*)(rte_fib6*)> fib{
        rte_fib6_create(unique_name().c_str(), dpdk_socket, &conf), rte_fib6_free};
    std::vector<ipv6_addr_t> addresses = ipv6_routes().addresses;

    size_t fill() const {
        u32 leaf = 0;
        for (const route& each : ipv6_routes().routes)
            require(rte_fib6_add(fib.get(), each.address.data(), each.length, ++leaf) == 0, "rte_fib6_add");
        return leaf;
    }
    void find(size_t first, u64* results) {
        rte_fib6_lookup_bulk(fib.get(), reinterpret_cast<u8(*)[16]>(&addresses[first]), results, batch);
    }
};

// ---- Exact matches

// A million keys of 16-byte entries fill the larger heap.
constexpr str_numbers_en hash_table = IFH2UIDB_STR;
constexpr u32 hash_keys = 1'000'000;
using hash_key = key_of<hash_table>;

hash_key key_number(u32 number) { return hash_key::from_bytes(bytes_of(number * 2654435761u)); }

const std::vector<hash_key>& hash_probes() {
    static const auto keys = [] {
        std::vector<hash_key> all(probes);
        std::ranges::generate(all, [] { return key_number(random_bits() % hash_keys); });
        return all;
    }();
    return keys;
}

struct our_hash {
    static constexpr table_row table = catalogue[hash_table];
    const std::vector<hash_key>& keys = hash_probes();

    our_hash() {
        std::ranges::fill(table_bytes(memory_map::main, host_hash_infra.buckets,
                                      sizeof_table_str(HASH_HOST_BUCKET_STR, false)),
                          0);
        dpa_init_hash();
    }
    static size_t fill() {
        for (u32 number = 0; number < hash_keys; number++) {
            const hash_key key = key_number(number);
            const auto search = hash_lookup(table, key.bytes);
            const memaddr_t address = alloc_hash_entrie(hash_table).value();
            u8* entry = hash_memory<u8>(address, table.entry_size);
            entry[0] = table.hash.id;
            store_le<hash_key>(entry + 1, key);
            store_le<u64>(entry + table.hash.phys_result_offset, number);
            require(hash_insert(search, address, host_hash_infra.bucket_index_q).inserted, "hash_insert");
        }
        return hash_keys;
    }
    void find(size_t first, u64* results) const {
        hash_manage_context_st searches[batch];
        for (size_t i = 0; i < batch; i++) searches[i] = hash_search_part_1<hash_table>(keys[first + i]);
        for (const auto& search : searches) hash_search_part_2<hash_table>(search);
        for (size_t i = 0; i < batch; i++)
            results[i] = load_le<u64>(hash_search_part_3<hash_table>(searches[i], keys[first + i]));
    }
};

struct dpdk_hash {
    const std::string name = unique_name();
    const rte_hash_parameters parameters{.name = name.c_str(),
                                         .entries = 1 << 21,
                                         .key_len = sizeof(hash_key),
                                         .hash_func = rte_hash_crc,
                                         .socket_id = dpdk_socket};
    const std::unique_ptr<rte_hash, void (*)(rte_hash*)> hash{rte_hash_create(&parameters), rte_hash_free};
    const std::vector<hash_key>& keys = hash_probes();

    size_t fill() const {
        for (size_t number = 0; number < hash_keys; number++)
            require(rte_hash_add_key_data(hash.get(), key_number(number).bytes,
                                          reinterpret_cast<void*>(number)) == 0,
                    "rte_hash_add_key_data");
        return hash_keys;
    }
    void find(size_t first, u64* results) const {
        const void* pointers[batch];
        void* data[batch];
        u64 hits;
        for (size_t i = 0; i < batch; i++) pointers[i] = &keys[first + i];
        rte_hash_lookup_bulk_data(hash.get(), pointers, batch, &hits, data);
        std::memcpy(results, data, sizeof data);
    }
};

// ---- Access lists

using acl_key = acl_ipv4_lookup_key_st;
constexpr size_t acl_probes = 1 << 16;
constexpr u8 udp = 17;

// Lines of UDP from one prefix to another, most to one port. Packets match any of them alike.
struct access_list {
    struct line {
        u32 source, destination;
        u8 source_length, destination_length;
        u16 port;  // 0: any
    };
    std::vector<line> lines;
    std::vector<acl_key> keys;

    static u32 mask(u8 length) { return ~u64{0} << (32 - length); }

    explicit access_list(size_t count) : lines(count), keys(acl_probes) {
        for (line& each : lines) {
            each.source_length = 8 * (1 + random_bits() % 4);
            each.destination_length = 16 + 4 * (random_bits() % 5);
            each.source = random_bits() & mask(each.source_length);
            each.destination = random_bits() & mask(each.destination_length);
            each.port = random_bits() % 4 ? 1 + random_bits() % 1023 : 0;
        }
        for (acl_key& key : keys) {
            const line& hit = lines[random_bits() % count];
            key.set(acl_key::src_addr, hit.source | (random_bits() & ~mask(hit.source_length)));
            key.set(acl_key::dest_addr, hit.destination | (random_bits() & ~mask(hit.destination_length)));
            key.set(acl_key::l4_ports / l4_ports_st::dest, hit.port ? hit.port : random_bits());
            key.set(acl_key::prot_tcp_flags / prot_tcp_flags_st::protocol, udp);
        }
    }
};

struct our_acl {
    static inline u32 groups = common_acl_group;
    const u32 group = ++groups;
    const access_list& list;
    u32 first_index;

    explicit our_acl(const access_list& source) : list(source) {
        std::vector<superkey_vmr_t> lines;
        for (const auto& each : list.lines) {
            superkey_vmr_t& line = lines.emplace_back();
            const auto match = [&](auto field, u32 value, u32 mask) {
                line.set(line.value / field, value).set(line.mask / field, mask);
            };
            match(superkey_t::src_ipv4, each.source, list.mask(each.source_length));
            match(superkey_t::dst_ipv4, each.destination, list.mask(each.destination_length));
            match(superkey_t::dst_port, each.port, each.port ? 0xFFFF : 0);
            match(superkey_t::prot_flags, udp, 0xFF);
            match(superkey_t::tcp_proto, 0, 1);
        }
        require(write_line(TCAM_ID_IPV4_ACL, group, lines.size(), 0, lines.size(), lines) &&
                    compile_group(TCAM_ID_IPV4_ACL, group),
                "compile_group");
        first_index = find_group(TCAM_ID_IPV4_ACL, group)->tcam_result_indexes.front();
    }
    void find(size_t first, u64* results) const {
        for (size_t i = 0; i < batch; i++)
            results[i] = search_linear(classification_entry<TCAM_ID_IPV4_ACL>(group), list.keys[first + i]) -
                         first_index + 1;
    }
};

struct dpdk_acl {
    static constexpr u32 fields = 5;
    RTE_ACL_RULE_DEF(rule, fields);
    const access_list& list;
    rte_acl_ctx* context;

    explicit dpdk_acl(const access_list& source) : list(source) {
        const std::string name = unique_name();
        const rte_acl_param parameters{name.c_str(), dpdk_socket, RTE_ACL_RULE_SZ(fields),
                                       u32(list.lines.size())};
        context = rte_acl_create(&parameters);
        for (u32 number = 1; const auto& each : list.lines) {
            const rule added{{1, RTE_ACL_MAX_PRIORITY - i32(number), number},
                             {{{.u8 = udp}, {.u8 = 0xFF}},
                              {{.u32 = each.source}, {.u32 = each.source_length}},
                              {{.u32 = each.destination}, {.u32 = each.destination_length}},
                              {},
                              {{.u16 = each.port}, {.u16 = u16(each.port ? 0xFFFF : 0)}}}};
            require(rte_acl_add_rules(context, reinterpret_cast<const rte_acl_rule*>(&added), 1) == 0,
                    "rte_acl_add_rules");
            number++;
        }
        const rte_acl_config config{
            1,
            fields,
            {{RTE_ACL_FIELD_TYPE_BITMASK, 1, 0, 0, acl_key::prot_tcp_flags.byte},
             {RTE_ACL_FIELD_TYPE_MASK, 4, 1, 1, acl_key::src_addr.byte},
             {RTE_ACL_FIELD_TYPE_MASK, 4, 2, 2, acl_key::dest_addr.byte},
             {RTE_ACL_FIELD_TYPE_BITMASK, 2, 3, 3, (acl_key::l4_ports / l4_ports_st::src).byte},
             {RTE_ACL_FIELD_TYPE_BITMASK, 2, 4, 3, (acl_key::l4_ports / l4_ports_st::dest).byte}}};
        require(rte_acl_build(context, &config) == 0, "rte_acl_build");
    }
    void find(size_t first, u64* results) const {
        const u8* pointers[batch];
        u32 numbers[batch];
        for (size_t i = 0; i < batch; i++) pointers[i] = list.keys[first + i].bytes;
        rte_acl_classify(context, pointers, numbers, batch, 1);
        std::ranges::copy(numbers, results);
    }
};

struct acl_pair {
    size_t lines;
    access_list list{lines};
    our_acl ours{list};
    dpdk_acl theirs{list};
};

// ---- Start-up

// Touched beforehand, so that neither side's inserts pay for page faults.
bytes_span resident_pages(size_t size) {
    const bytes_span block = map_pages(size);
    std::ranges::fill(block, 0);
    return block;
}

// DPDK's own memory without huge pages would be of small pages, so its tables go into a heap like ours.
void start_dpdk() {
    const char* args[] = {"lookup_bench",   "--no-huge", "--no-shconf", "--no-pci",
                          "--no-telemetry", "-m",        "64",          "--log-level=error"};
    require(rte_eal_init(std::size(args), const_cast<char**>(args)) >= 0, "rte_eal_init");
    const bytes_span block = resident_pages(size_t{3} << 30);
    require(rte_malloc_heap_create("tables") == 0 &&
                rte_malloc_heap_memory_add("tables", block.data(), block.size(), nullptr, 0, 2 << 20) == 0,
            "a heap for DPDK");
    dpdk_socket = rte_malloc_heap_get_socket("tables");
}

}  // namespace
}  // namespace fwd

int main(int argc, char** argv) {
    using namespace fwd;
    benchmark::Initialize(&argc, argv);
    start_dpdk();
    require(vekfib_init(resident_pages(vekfib_pool_bytes(0))) == 0, "vekfib_init");
    table_memory.mmap_memory = resident_pages(get_ucode_mem_size(false));
    sw_tcam_init();

    compare<our_fib<IPV4_TABLE_ID, ipv4_routes>, dpdk_fib>("ipv4", "rte_fib");
    compare<our_fib<IPV6_TABLE_ID, ipv6_routes>, dpdk_fib6>("ipv6", "rte_fib6");
    compare<our_hash, dpdk_hash>("hash", "rte_hash");
    compare_lookups<acl_pair, 10u>("acl10", "rte_acl", acl_probes);
    compare_lookups<acl_pair, 1000u>("acl1000", "rte_acl", acl_probes);
    compare_lookups<acl_pair, 10000u>("acl10000", "rte_acl", acl_probes);
    benchmark::RunSpecifiedBenchmarks();
}
