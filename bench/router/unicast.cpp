// The rows of plain IPv4 and IPv6 routing.
#include <algorithm>
#include <memory>
#include <random>

#include "scenario.h"

namespace fwd {

namespace {

// Builds repeatable routing tables, loads them through the control plane and derives from the same
// table both the frames to offer and the next hop each should take. Prefixes and addresses of both
// versions are held as 64 left-aligned bits, so one sorted vector and one lookup serve IPv4 and
// IPv6. It also defines the frame builders and the routed-frame check that the other rows share.
constexpr mac_addr_t station{0x02, 0, 0, 0, 0, 0xaa};
constexpr u16 full_table_next_hops = 2048;

// The first 64 bits of an address of either version.
struct prefix {
    u64 bits;
    u8 length;
    u16 next_hop;

    // Orders by bits, then length. The next hop is left out, so the same prefix drawn with two
    // next hops counts as a duplicate.
    auto key() const { return std::pair(bits, length); }
};

// Takes lengths 1 to 64; 0 would shift by the full width, which is undefined.
constexpr u64 mask_of(u8 length) { return ~u64{0} << (64 - length); }

struct length_share {
    u8 length;
    double share;
};

// Thousandths of the Internet's tables.
constexpr length_share ipv4_lengths[] = {{12, 0.5}, {14, 4},  {16, 14},  {17, 9},   {18, 14},  {19, 26},
                                         {20, 46},  {21, 54}, {22, 118}, {23, 103}, {24, 610}, {28, 1.5}};
constexpr length_share ipv6_lengths[] = {{29, 30},  {32, 130}, {36, 40}, {40, 110},
                                         {44, 120}, {46, 70},  {48, 500}};

// IPv6 prefixes lie in some 40,000 providers' /32s, which lie in a few of the registries' blocks.
u64 ipv6_place(std::mt19937_64& random) {
    // The odd multiplier maps the 40,000 numbers to distinct values below 2^20, scattering the
    // providers without making two of them one.
    const u64 provider = random() % 40'000 * 0x9e3779b9 % (1 << 20);
    // The random part covers bits 38 to 47 of the address, so a provider has up to 1024 different
    // /48s but just one /32 and one /36.
    return (0x2400'0000 + (provider << 2)) << 32 | (random() & 0x03ff'0000);
}

// IPv4 prefixes are spread evenly over the unicast space, which is harder on the caches than a real table.
class routing_table {
public:
    // Of the prefixes drawn, only those that `keep` accepts.
    routing_table(bool is_v6, size_t count, bool (*keep)(const prefix&) = nullptr) : is_v6_(is_v6) {
        // The fixed seed gives the same table on each run, so that runs can be compared.
        std::mt19937_64 random(1);
        // Removing duplicates can leave the table short, so each pass draws only what is missing,
        // then sorts and removes again until the count holds.
        while (prefixes_.size() < count) {
            for (size_t n = prefixes_.size(); n < count;)
                if (const prefix drawn = draw(random); !keep || keep(drawn)) prefixes_.push_back(drawn), ++n;
            std::ranges::sort(prefixes_, {}, &prefix::key);
            prefixes_.erase(std::ranges::unique(prefixes_, {}, &prefix::key).begin(), prefixes_.end());
        }
    }

    // Gives 198.18.n.0/24 or 2001:db8:n::/48, with n as the next hop too. They are added in
    // ascending order, as the lookup needs a sorted vector.
    static routing_table sixteen(bool is_v6) {
        routing_table table(is_v6, 0);
        for (u16 n = 0; n < 16; ++n)
            table.prefixes_.push_back(is_v6 ? prefix{0x2001'0db8'0000'0000 | u64{n} << 16, 48, n}
                                            : prefix{0xc612'0000'0000'0000 | u64{n} << 40, 24, n});
        return table;
    }

    size_t size() const { return prefixes_.size(); }

    // Multiplying by a large prime visits every prefix, in no order that a cache could use.
    const prefix& shuffled(u32 n) const { return prefixes_[n * u64{2654435761} % size()]; }

    // Fills the bits below the prefix from a hash of n, so frames that share a prefix still differ
    // in address. With the sixteen IPv4 routes, frame 0 goes to 198.18.0.185. The last mask drops
    // what lies beyond 32 bits for IPv4.
    u64 destination(u32 n) const {
        const u64 address = shuffled(n).bits | ((n + 1) * 0x9e3779b97f4a7c15 & ~mask_of(shuffled(n).length));
        return address & mask_of(is_v6_ ? 64 : 32);
    }

    // Tries each length from 48, the longest in either table, down to the first prefix present.
    // The loop ends only on a match, so the address must be covered by the table, as those from
    // destination() are.
    u16 longest_match(u64 address) const {
        for (u8 length = 48;; --length) {
            const auto wanted = std::pair(address & mask_of(length), length);
            const auto found = std::ranges::lower_bound(prefixes_, wanted, {}, &prefix::key);
            if (found != prefixes_.end() && found->key() == wanted) return found->next_hop;
        }
    }

    cp_prefix as_prefix(u64 bits, u8 length) const {
        ipv6_addr_t address{};
        store_be<u64>(address.data(), bits);
        return is_v6_ ? cp_prefix(address, length) : cp_prefix(be32(bits >> 32), length);
    }

private:
    prefix draw(std::mt19937_64& random) const {
        const std::span<const length_share> lengths =
            is_v6_ ? std::span<const length_share>(ipv6_lengths) : ipv4_lengths;
        // Subtracts the shares in turn until the draw falls below zero. A draw of 10 for IPv4 goes
        // to 9.5, then 5.5, then below zero at the third row, a /16.
        double left = std::uniform_real_distribution(0.0, 1000.0)(random);
        const auto chosen =
            std::ranges::find_if(lengths, [&](length_share row) { return (left -= row.share) < 0; });
        // Rounding could leave the draw at zero or above after the last row, which then takes it.
        const u8 length = chosen == lengths.end() ? lengths.back().length : chosen->length;
        // For IPv4 the first octet is 1 to 223, which keeps clear of multicast, and the other draw
        // fills the bits below it.
        const u64 bits = is_v6_ ? ipv6_place(random) : (1 + random() % 223) << 56 | random() >> 8;
        return {bits & mask_of(length), length, u16(random() % full_table_next_hops)};
    }

    bool is_v6_;
    std::vector<prefix> prefixes_;  // sorted
};

// The port that the nth next hop lies behind: the next hops take the outputs in turn.
const cp_interface& output_of(const bench_router& router, u16 next_hop) {
    return *router.outs[next_hop % router.outs.size()];
}

// Each next hop has one leaf, which leads through a group of one path; its prefixes share that leaf.
void load(control_plane& cp, const routing_table& table, const std::function<const cp_interface&(u16)>& via) {
    std::vector<cp_route> leaves;
    // The index in `leaves` is the next hop's number. The table of sixteen uses numbers 0 to 15,
    // so it needs no more leaves than it has prefixes.
    for (u16 n = 0; n < std::min<size_t>(table.size(), full_table_next_hops); ++n) {
        const cp_path path = cp.path(via(n), next_hop_mac(n));
        leaves.push_back(cp.add<HVY_TID_IP_LEAF>(cp.leaf_over({path.load_entry()})));
    }
    for (u32 n = 0; n < table.size(); ++n) {
        const prefix& next = table.shuffled(n);
        cp.route(table.as_prefix(next.bits, next.length), leaves[next.next_hop]);
    }
}

traffic route(bench_router& router, routing_table routes) {
    // The functions returned below outlive this call and may be copied; sharing the table keeps it
    // alive without copying a million prefixes.
    const auto table = std::make_shared<const routing_table>(std::move(routes));
    // The table is already built when this runs, so the load time leaves out the drawing and
    // sorting.
    router.loading_starts = std::chrono::steady_clock::now();
    load(router.cp, *table, [&](u16 next_hop) -> const cp_interface& { return output_of(router, next_hop); });

    const auto frame = [table, &in = router.in](u32 n) {
        // Only the address is used from here, so the length given does not matter.
        const cp_prefix host = table->as_prefix(table->destination(n), 0);
        return host.is_v6 ? udp_frame(in, host.address) : udp_frame(in, load_le<be32>(host.address.data()));
    };
    // At least 1024 different frames, so a small table still sees many addresses: 64 for each of
    // the sixteen routes.
    return {u32(std::max<size_t>(table->size(), 1024)), frame, [=, &router](u32 n, bytes_view sent) {
                // The prefix that the address was made from may contain a longer one that also
                // covers it, so the expected next hop has to be looked up.
                const u16 next_hop = table->longest_match(table->destination(n));
                return is_routed(frame(n), output_of(router, next_hop), next_hop_mac(next_hop), sent);
            }};
}

// `udp_at` is where the UDP header starts; its length field counts from there to the end of the
// frame, such as 64 - 34 = 30 for plain IPv4.
bench_frame frame_to(const cp_interface& in, ether_type_e type, size_t udp_at) {
    bench_frame frame{};
    header_at<ether_hdr>(frame.data()) = {in.port->mac, station, be16(type)};
    header_at<udp_hdr_st>(&frame[udp_at]) = {be16(1024), be16(9), be16(frame.size() - udp_at)};
    return frame;
}

// Traffic for the sixteen routes, while a million others load around them: some cover theirs, and none
// is more specific. The others lead back out of `in`, where a frame that took one would show.
traffic forward_while_loading(bench_router& router) {
    constexpr u64 sixteen = 0xc612'0000'0000'0000, sixteen_mask = mask_of(20);  // 198.18.0.0/20
    const auto others = std::make_shared<const routing_table>(false, 1'000'000, [](const prefix& drawn) {
        return drawn.length < 24 || (drawn.bits & sixteen_mask) != sixteen;
    });
    traffic steady = route_sixteen_ipv4(router);
    steady.while_forwarding = [others, &router] {
        const cp_path back = router.cp.path(router.in, next_hop_mac(0));
        // These covers are added explicitly, as the random draw does not ensure them.
        for (const char* const cover : {"198.0.0.0/8", "198.18.0.0/16", "198.18.0.0/20"})
            router.cp.route(cover, back);
        load(router.cp, *others, [&](u16) -> const cp_interface& { return router.in; });
    };
    return steady;
}

// The larger tables are built inside the functions, so only the row that is run pays for its own.
const scenario rows[] = {
    {"ipv4", route_sixteen_ipv4},
    {"ipv4-1m", [](bench_router& router) { return route(router, routing_table(false, 1'000'000)); }},
    {"ipv4-1m-loading", forward_while_loading},
    {"ipv6", [](bench_router& router) { return route(router, routing_table::sixteen(true)); }},
    {"ipv6-200k", [](bench_router& router) { return route(router, routing_table(true, 200'000)); }},
    {"ipv6-1m", [](bench_router& router) { return route(router, routing_table(true, 1'000'000)); }},
};

}  // namespace

traffic route_sixteen_ipv4(bench_router& router) { return route(router, routing_table::sixteen(false)); }

bench_frame udp_frame(const cp_interface& in, ipv4_addr_t destination, size_t l2_extra) {
    // The extra bytes stay zero and the type stays IPv4; a caller that asks for them fills in
    // both. Four bytes of label reduce the IP length from 50 to 46.
    const size_t ip_at = sizeof(ether_hdr) + l2_extra;
    bench_frame frame = frame_to(in, ETHERTYPE_IPV4, ip_at + sizeof(ipv4_hdr_st));
    auto& ip = header_at<ipv4_hdr_st>(&frame[ip_at]);
    ip = {.version_ihl = ipv4_hdr_st::no_options,
          .total_length = be16(frame.size() - ip_at),
          .ttl = 64,
          .protocol = IP_PROTO_UDP,
          .src = be32(0xc6130001),
          .dst = destination};
    ip.compute_checksum();
    return frame;
}

bench_frame udp_frame(const cp_interface& in, const ipv6_addr_t& destination) {
    constexpr size_t udp_at = sizeof(ether_hdr) + sizeof(ipv6_hdr_st);
    bench_frame frame = frame_to(in, ETHERTYPE_IPV6, udp_at);
    header_at<ipv6_hdr_st>(&frame[sizeof(ether_hdr)]) = {
        be32(6U << 28), be16(frame.size() - udp_at), IP_PROTO_UDP, 64, {0x20, 0x01, 0x00, 0x02, 1},
        destination};
    return frame;
}

// Turns its own copy of the offered frame into the expected one: new MACs, TTL one lower and, for
// IPv4, a new checksum.
bool is_routed(bench_frame frame, const cp_interface& out, const mac_addr_t& next_hop, bytes_view sent) {
    auto& eth = header_at<ether_hdr>(frame.data());
    eth.dst = next_hop;
    eth.src = out.port->mac;
    if (eth.type.value() == ETHERTYPE_IPV6) {
        --header_at<ipv6_hdr_st>(&frame[sizeof eth]).ttl;
    } else {
        auto& ip = header_at<ipv4_hdr_st>(&frame[sizeof eth]);
        --ip.ttl;
        ip.compute_checksum();
    }
    // The frame's number is left out because `sent` comes without it; a difference in length also
    // fails.
    return std::ranges::equal(sent, bytes_view(frame).first(frame.size() - frame_number_bytes));
}

}  // namespace fwd
