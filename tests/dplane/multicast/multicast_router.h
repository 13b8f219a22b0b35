// A router with multicast on all its ports, and one channel of either family to send on.
#pragma once

#include "controlplane/multicast.h"
#include "support/router.h"

namespace fwd {

using route_log_f = ipmc_node_res_t;
using ole_log_f = ipmc_ole_res_t;

// Gives the multicast tests a router whose four ports accept multicast, and the source, group and
// group MAC to send with. A test_channel is the test parameter: the fixture builds its packet and
// frame from it, and either() picks the constant for its family, so one test body serves IPv4 and
// IPv6. A suite derives from MulticastRouter and is instantiated through FOR_BOTH_FAMILIES.
struct test_channel {
    bool v6;
    std::string source, group, groups, other_source;
    mac_addr_t mac;

    cp_channel in_vrf(u16 vrf = 0) const { return {source, group, vrf}; }
    frame_bytes packet(const packet_options& options = {}) const { return ip_udp(source, group, options); }
};

inline const test_channel ipv4_channel{false,         "10.0.0.1", "232.129.1.1",
                                       "232.0.0.0/8", "10.0.0.9", {1, 0, 0x5e, 1, 1, 1}};
// IPv6 puts the low 32 bits of the group behind 33:33, here 1, 2, 3, 4.
inline const test_channel ipv6_channel{true,        "2001:db8::1", "ff0e::102:304",
                                       "ff0e::/16", "2001:db8::9", {0x33, 0x33, 1, 2, 3, 4}};

inline void PrintTo(const test_channel& channel, std::ostream* out) { *out << channel.group; }

inline frame_bytes to_group(const test_channel& channel, const frame_bytes& packet) {
    return ethernet(channel.mac, neighbour, channel.v6 ? ETHERTYPE_IPV6 : ETHERTYPE_IPV4, packet);
}

inline sent_frame copy_on(const cp_interface& out, const test_channel& channel, const frame_bytes& packet,
                          const std::vector<test_tag>& tags = {}) {
    return {out, leaving(out, packet, {.tags = tags, .peer = channel.mac})};
}

// These frames left, and there was one punt for that reason as well.
inline testing::Matcher<const outcome&> SentAndPunted(const std::vector<sent_frame>& frames,
                                                      hvx_punt_reason reason) {
    // The frames may come in any order, but there must be exactly one punt. Its bytes aren't
    // compared.
    return AllOf(testing::Field(&outcome::sent, testing::UnorderedElementsAreArray(frames)),
                 testing::Field(&outcome::punts, ElementsAre(testing::Property(&cp_punt::reason, reason))));
}

class MulticastRouter : public Router, public testing::WithParamInterface<test_channel> {
protected:
    explicit MulticastRouter(const router_options& options = {}) : Router(options) {
        // This body runs before the members of a derived suite are initialized, so routes built
        // there find multicast already enabled on the ports.
        for (cp_interface* interface : {&port0, &port1, &port2, &port3}) enable_multicast(*interface);
        cp.enable_punt(do_all);
        cp.enable_punt(do_all_but_fwd);
    }

    template <class T>
    static T either(T for_ipv4, T for_ipv6) {
        // Both arguments are evaluated whichever is returned, so neither should have side effects.
        return GetParam().v6 ? for_ipv6 : for_ipv4;
    }

    // From port0.
    cp_multicast_route route_to(const std::vector<ipmc_ole_res_t>& outgoing, u32 per_node = 80) {
        return add_multicast_route(cp, channel.in_vrf(), port0, outgoing, per_node);
    }
    ipmc_ole_res_t to(const cp_interface& out) { return outgoing_entry(cp, out); }
    cp_interface& vlan(const cp_interface& parent, u16 id) {
        return enable_multicast(cp.add_vlan(parent, id));
    }

    // Of a route or an outgoing entry, the packets on each of its first `pairs` counters.
    template <class Record>
    std::vector<u64> packets_on(const Record& record, u32 pairs) const {
        std::vector<u64> packets;
        for (u32 n = 0; n < pairs; ++n) packets.push_back(counted(record[Record::base_stats_ptr], n).packets);
        return packets;
    }

    // Writes the bidirectional or non-RPF set that holds just this interface.
    void set_only(hvy_tid_id_e sets, u32 mli, u16 uidb_index) {
        // One entry covers 128 interfaces. For index 200 the bit is 200 % 128 / 8 = byte 9, bit
        // 200 % 8 = 0, and the key carries 200 / 128 * 128 = 128. The set starts empty, so it
        // names no other interface.
        ipmc_nrpf_res_t set{};
        set.bytes[uidb_index % 128 / 8] = 1 << uidb_index % 8;
        const auto key = ipmc_nrpf_key_t{}
                             .set(ipmc_nrpf_key_t::mli, mli)
                             .set(ipmc_nrpf_key_t::uidb_index, uidb_index / 128 * 128);
        cp.send_entry(DPA_INSERT_HASH_TABLE_ENTRY, sets, bytes_of(key), bytes_of(set));
    }

    // Order matters from here on: packet is built from channel, and frame from both.
    const test_channel& channel = GetParam();
    const frame_bytes packet = channel.packet(), frame = to_group(channel, packet);
    const hvx_punt_reason do_all = either(PUNT_IPV4MC_DO_ALL, PUNT_IPV6MC_DO_ALL),
                          do_all_but_fwd = either(PUNT_IPV4MC_DO_ALL_BUT_FWD, PUNT_IPV6MC_DO_ALL_BUT_FWD);
};

#define FOR_BOTH_FAMILIES(suite)                                                   \
    INSTANTIATE_TEST_SUITE_P(, suite, testing::Values(ipv4_channel, ipv6_channel), \
                             [](const auto& which) { return which.param.v6 ? "IPv6" : "IPv4"; })

}  // namespace fwd
