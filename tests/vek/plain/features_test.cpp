// Each feature of the entries that a plain packet's way reads switches the plain way off. From a plain way,
// every bit of the leaf, the transmit adjacency, the egress interface and its port is turned over in turn,
// and the plain way and the two stage nodes must come to the same frames, punts and counts. Where the plain
// way then leaves a packet to the two nodes, the bit must lie in a field listed below as one that declines
// or leads elsewhere; a bit of a field that declines must make it leave one; and a bit of no listed field,
// or of one that needs no predicate, must leave it taking them all. So a field that turns a feature on,
// once added to a record, fails here: without a predicate the two ways part, and with one the plain way
// declines where no line says it may, until the field is listed.
#include <bitset>
#include <cstring>

#include <fmt/format.h>

#include "controlplane/classifiers.h"
#include "lookup/tcam/classify.h"
#include "support/both_ways.h"
#include "support/router.h"
#include "tables/acl/physical.h"
#include "tables/adjacency/physical.h"
#include "tables/intf_hash/logical.h"
#include "tables/leaf/physical.h"
#include "tables/memory.h"
#include "tables/policer/records.h"
#include "tables/port/physical.h"
#include "tables/qos/physical.h"
#include "tables/uidb/egress.h"
#include "tables/uidb/ingress.h"

namespace fwd {
namespace {

// What turning over a bit of a field does to the plain way, the two ways agreeing.
enum class plain_after : u8 {
    declines,            // the packets that it touches take the two nodes
    needs_no_predicate,  // the plain way takes them still: the general path leaves them alone too
    leads_elsewhere,     // either: a value that a predicate compares, or an index of another entry
};

template <size_t Size>
struct listed_field {
    std::string_view name;
    std::bitset<8 * Size> bits;
    plain_after after;
};

// The bits of `field` in its record, as setting it to all ones finds them.
template <class Record, class Field>
listed_field<Record::size> listed(Field field, plain_after after) {
    using type = typename Field::type;
    type ones{};
    if constexpr (std::is_arithmetic_v<type> || std::is_enum_v<type>)
        ones = static_cast<type>(~u64{0});
    else
        std::memset(&ones, 0xff, sizeof ones);
    Record record{};
    record.set(field, ones);
    std::bitset<8 * Record::size> bits;
    for (size_t bit = 0; bit < bits.size(); ++bit) bits[bit] = record.bytes[bit / 8] >> bit % 8 & 1;
    return {field.name, bits, after};
}

using fields_of_entry = std::vector<listed_field<32>>;

constexpr auto declines = plain_after::declines, needs_no_predicate = plain_after::needs_no_predicate,
               leads_elsewhere = plain_after::leads_elsewhere;

// A single path folded into the leaf.
fields_of_entry leaf_fields() {
    using r = ip_ufib_leaf_st;
    return {
        listed<r>(r::dc_rte, needs_no_predicate),
        listed<r>(r::nh_id_valid, declines),
        listed<r>(r::srv6_func_valid, declines),
        listed<r>(r::rx_drop, declines),
        listed<r>(r::rx_punt, declines),
        listed<r>(r::rp_destined, declines),
        listed<r>(r::rx_adj_null0, declines),
        listed<r>(r::any_label_valid, needs_no_predicate),
        listed<r>(r::vrf_fallb_or_srv6_vrfid, declines),
        listed<r>(r::default_rte, leads_elsewhere),
        listed<r>(r::ifib_lookup, declines),
        listed<r>(r::fwd, needs_no_predicate),
        listed<r>(r::fast_switch, declines),
        listed<r>(r::non_recursive, leads_elsewhere),
        listed<r>(r::recursive, declines),
        listed<r>(r::r_no_labels, declines),
        listed<r>(r::ecmp_size, leads_elsewhere),
        listed<r>(r::fast_switch::tx_adj_ptr, leads_elsewhere),
        listed<r>(r::fast_switch::nhindex, leads_elsewhere),
    };
}

fields_of_entry adjacency_fields() {
    using r = txadj_fields_st;
    return {
        listed<r>(r::uidb_index, leads_elsewhere), listed<r>(r::lisp_adj, needs_no_predicate),
        listed<r>(r::gre_adj, declines),           listed<r>(r::pwhe, declines),
        listed<r>(r::tx_drop, declines),           listed<r>(r::tx_punt, declines),
        listed<r>(r::tx_adj_null0, declines),      listed<r>(r::pppoe_adj, declines),
        listed<r>(r::invalid, declines),           listed<r>(r::nhindex, needs_no_predicate),
        listed<r>(r::ipinip_adj, declines),        listed<r>(r::iptunl_adj, needs_no_predicate),
        listed<r>(r::l3_mtu, leads_elsewhere),
    };
}

fields_of_entry interface_fields() {
    using r = uidb_egr_st;
    using l3 = r::l3;
    return {
        listed<r>(r::line_status_up, declines),
        listed<r>(r::mode, needs_no_predicate),
        listed<r>(r::port_id, leads_elsewhere),
        listed<r>(l3::ext_req, declines),
        listed<r>(l3::bundle_int, declines),
        listed<r>(l3::ipv4_feature_codepoint, declines),
        listed<r>(l3::ipv6_feature_codepoint, declines),
    };
}

fields_of_entry port_fields() {
    using r = egress_port_st;
    return {
        listed<r>(r::egr_mac_acc, declines),
        listed<r>(r::satellite_port_flag, declines),
        listed<r>(r::egr_def_qid, leads_elsewhere),
    };
}

// Where an entry lies, from the route, its path and the interface out.
using entry_index = u32 (*)(const cp_route&, const cp_path&, const cp_interface&);

// A quarter of an entry, from `first_bit` on: each on its own keeps a test within its time.
struct swept_part {
    const char* name;
    u32 table;
    entry_index index;
    fields_of_entry (*fields)();
    size_t first_bit;
};

constexpr entry_index of_leaf = [](const cp_route& route, const cp_path&, const cp_interface&) {
    return route.index;
};
constexpr entry_index of_adjacency = [](const cp_route&, const cp_path& path, const cp_interface&) {
    return path.tx.index;
};
constexpr entry_index of_interface = [](const cp_route&, const cp_path&, const cp_interface& out) {
    return out.uidb_index;
};
constexpr entry_index of_port = [](const cp_route&, const cp_path&, const cp_interface& out) {
    return u32((*table_entry<EGR_UIDB_STR>(out.uidb_index))[uidb_egr_st::port_id]);
};

const swept_part swept_parts[] = {
    {"leaf", IP_LEAF_STR, of_leaf, leaf_fields, 0},
    {"leaf", IP_LEAF_STR, of_leaf, leaf_fields, 64},
    {"leaf", IP_LEAF_STR, of_leaf, leaf_fields, 128},
    {"leaf", IP_LEAF_STR, of_leaf, leaf_fields, 192},
    {"adjacency", TX_ADJ_STR, of_adjacency, adjacency_fields, 0},
    {"adjacency", TX_ADJ_STR, of_adjacency, adjacency_fields, 64},
    {"adjacency", TX_ADJ_STR, of_adjacency, adjacency_fields, 128},
    {"adjacency", TX_ADJ_STR, of_adjacency, adjacency_fields, 192},
    {"interface", EGR_UIDB_STR, of_interface, interface_fields, 0},
    {"interface", EGR_UIDB_STR, of_interface, interface_fields, 64},
    {"interface", EGR_UIDB_STR, of_interface, interface_fields, 128},
    {"interface", EGR_UIDB_STR, of_interface, interface_fields, 192},
    {"port", EGR_PORT_STR, of_port, port_fields, 0},
    {"port", EGR_PORT_STR, of_port, port_fields, 64},
    {"port", EGR_PORT_STR, of_port, port_fields, 128},
    {"port", EGR_PORT_STR, of_port, port_fields, 192},
};

class PlainFeatures : public Router, public testing::WithParamInterface<swept_part> {};

TEST_P(PlainFeatures, EachSwitchesThePlainWayOff) {
    const swept_part& swept = GetParam();
    const cp_path out = cp.path(port1, neighbour);
    const cp_route v4 = cp.route("10.1.0.0/16", out);
    cp.route("2001:db8:1::/48", out);
    const std::vector<frame_bytes> frame{arriving(port0, ip_udp("10.0.0.2", "10.1.0.2")),
                                         arriving(port0, ip_udp("2001:db8::2", "2001:db8:1::2"))};
    const auto send_frame = [&] { return std::vector{send(port0, frame)}; };

    // What the plain way takes of the frame, which it sends on without "vek-egress".
    const auto taken = [](const forwarded& seen) {
        return i64(seen.sent.size()) - i64(seen.egress_node_packets);
    };
    const i64 all = taken(forwarded_by(way::plain, send_frame));
    ASSERT_EQ(all, i64(frame.size()));
    const bytes_span entry = table_entry_bytes(swept.table, swept.index(v4, out, port1));
    ASSERT_EQ(entry.size(), 32U);
    const fields_of_entry fields = swept.fields();
    for (size_t bit = swept.first_bit; bit < swept.first_bit + 64; ++bit) {
        entry[bit / 8] ^= u8(1U << bit % 8);
        const forwarded plain = forwarded_by(way::plain, send_frame);
        const forwarded two_nodes = forwarded_by(way::two_nodes, send_frame);
        entry[bit / 8] ^= u8(1U << bit % 8);

        std::string named = "no field";
        bool may_decline = false, must_decline = false;
        for (const listed_field<32>& field : fields)
            if (field.bits[bit]) {
                named = field.name;
                may_decline |= field.after != plain_after::needs_no_predicate;
                must_decline |= field.after == plain_after::declines;
            }
        SCOPED_TRACE(fmt::format("bit {} of the {} ({})", bit, swept.name, named));
        expect_same(plain, two_nodes);
        const bool declined = taken(plain) < all;
        if (must_decline) {
            EXPECT_TRUE(declined) << "the plain way takes what it should leave";
        }
        if (!may_decline) {
            EXPECT_FALSE(declined) << "the plain way declines where no field is listed as one that may";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, PlainFeatures, testing::ValuesIn(swept_parts), [](const auto& info) {
    return fmt::format("{}_from_bit_{}", info.param.name, info.param.first_bit);
});

// An access list on the receiving interface, whose line for the packet only counts it, leaves it to the plain
// way. From there every bit of that line and of the interface's record is turned over in turn, and the plain
// way and the two stage nodes must come to the same frames, punts and counts. Which of them takes a packet
// is not told apart here: past an ingress that took the full way, the plain way sends it on without
// "vek-egress" too.
struct list_part {
    const char* name;
    bool of_line;  // else of the receiving interface
    size_t first_bit;
};

const list_part list_parts[] = {
    {"line", true, 0},       {"line", true, 64},       {"line", true, 128},       {"line", true, 192},
    {"interface", false, 0}, {"interface", false, 64}, {"interface", false, 128}, {"interface", false, 192},
};

// The line's result, which the list's TCAM keeps among those of every TCAM, found by a value in a field that
// only a line that redirects reads.
bytes_span result_of_line_marked(u16 marker) {
    for (u32 index = 1; index < tcam_result_index_mask; ++index) {
        const bytes_span result = tcam_result_bytes(index);
        const acl_str& line = *reinterpret_cast<const acl_str*>(result.data());
        if (line[acl_str::valid] && line[acl_str::vrf_id] == marker) return result;
    }
    return {};
}

class PlainAccessList : public Router, public testing::WithParamInterface<list_part> {};

TEST_P(PlainAccessList, EachBitComesToTheSameBothWays) {
    const list_part& swept = GetParam();
    constexpr u16 marker = 0x5a1;
    const cp_path out = cp.path(port1, neighbour);
    cp.route("10.1.0.0/16", out);
    cp.route("2001:db8:1::/48", out);
    cp.enable_punt(PUNT_ACL_LOG);
    cp.enable_punt(PUNT_ACL_DENY);
    cp.write_tcam(TCAM_ID_IPV4_ACL, 8,
                  {tcam_match().to("10.1.3.0/24").then(acl_deny(cp)),
                   tcam_match().then(acl_permit(cp).set(acl_rule_result::vrf_id, marker))});
    apply_acl(port0, direction::in, TCAM_ID_IPV4_ACL, 8);
    // Permitted, of a TCP flow and a UDP one; denied; and of the other family, which the list leaves alone.
    const std::vector<frame_bytes> frame{
        arriving(port0, ip_udp("10.0.0.2", "10.1.0.2")),
        arriving(port0, ip_tcp("10.0.0.3", "10.1.2.2")),
        arriving(port0, ip_udp("10.0.0.2", "10.1.3.2")),
        arriving(port0, ip_udp("2001:db8::2", "2001:db8:1::2")),
    };
    const auto send_frame = [&] { return std::vector{send(port0, frame)}; };

    const forwarded unchanged = forwarded_by(way::plain, send_frame);
    ASSERT_EQ(unchanged.sent.size(), 3U);
    ASSERT_EQ(unchanged.egress_node_packets, 0U) << "the permitted packets are to go by the plain way";
    const bytes_span entry =
        swept.of_line ? result_of_line_marked(marker) : table_entry_bytes(ING_UIDB_STR, port0.uidb_index);
    ASSERT_EQ(entry.size(), 32U);
    for (size_t bit = swept.first_bit; bit < swept.first_bit + 64; ++bit) {
        entry[bit / 8] ^= u8(1U << bit % 8);
        const forwarded plain = forwarded_by(way::plain, send_frame);
        const forwarded two_nodes = forwarded_by(way::two_nodes, send_frame);
        entry[bit / 8] ^= u8(1U << bit % 8);
        SCOPED_TRACE(fmt::format("bit {} of the {}", bit, swept.name));
        expect_same(plain, two_nodes);
    }
}

INSTANTIATE_TEST_SUITE_P(Records, PlainAccessList, testing::ValuesIn(list_parts), [](const auto& info) {
    return fmt::format("{}_from_bit_{}", info.param.name, info.param.first_bit);
});

// A QoS policy and a reverse-path check on the receiving interface, whose class for the packet polices it and
// marks each colour its own way but drops none, leave it to the plain way. From there every bit of the
// class's result and of the interface's record is turned over in turn, and the plain way and the two stage
// nodes must come to the same frames, punts and counts, and leave the policer the same tokens.
const list_part class_parts[] = {
    {"class", true, 0},      {"class", true, 64},      {"class", true, 128},      {"class", true, 192},
    {"interface", false, 0}, {"interface", false, 64}, {"interface", false, 128}, {"interface", false, 192},
};

// The class's result among those of every TCAM, found by its class.
bytes_span result_of_class(u16 class_id) {
    for (u32 index = 1; index < tcam_result_index_mask; ++index) {
        const bytes_span result = tcam_result_bytes(index);
        const auto& of = *reinterpret_cast<const qos_fields_str*>(result.data());
        if (of[qos_fields_str::class_id] == class_id && of[qos_fields_str::c_police]) return result;
    }
    return {};
}

class PlainQos : public Router, public testing::WithParamInterface<list_part> {};

TEST_P(PlainQos, EachBitComesToTheSameBothWays) {
    using class_f = qos_rule_result;
    const list_part& swept = GetParam();
    constexpr u16 class_id = 0x5a1;
    const cp_path out = cp.path(port1, neighbour);
    cp.route("10.1.0.0/16", out);
    cp.route("2001:db8:1::/48", out);
    cp.route("10.0.0.0/16", cp.path(port0, neighbour));
    const hvx_lptr_t policer = add_policer(cp, 8, 1000, 16, 2000);
    cp.write_tcam(TCAM_ID_QOS, 6,
                  {tcam_match().then(marking(marking(marking(qos_class_result(class_id), QOS_OPCODE_DSCP, 46),
                                                     QOS_OPCODE_DSCP, 26, colour::exceed),
                                             QOS_OPCODE_DSCP, 12, colour::violate)
                                         .set(class_f::flags_policer, 1))});
    apply_qos(port0, direction::in, 6);
    bind_qos_class(cp, port0, direction::in, class_id,
                   qos_class_entry(cp).set(hvx_qos_hash_result_log_st::token_bucket, policer));
    port0.set(uidb_ing_l3_st::ipv4_rpf_check_bit, 1);
    // Of a UDP flow and a TCP one, long enough that the policer sees each colour; one from a source without a
    // route; and one of the other family, whose interface has neither feature.
    std::vector<frame_bytes> frame;
    for (u16 n = 0; n < 6; ++n)
        frame.push_back(arriving(port0, ip_udp("10.0.0.2", "10.1.0.2", {.payload = counting_bytes(300)})));
    frame.push_back(arriving(port0, ip_tcp("10.0.0.3", "10.1.2.2")));
    frame.push_back(arriving(port0, ip_udp("192.0.2.9", "10.1.3.2")));
    frame.push_back(arriving(port0, ip_udp("2001:db8::2", "2001:db8:1::2")));
    std::pair<i64, i64> tokens;
    const auto send_frame = [&] {
        advance(10);
        std::vector results{send(port0, frame)};
        const auto* const held =
            table_entry<DYN_POLICER_STR, policer_read_response_type_st>(policer[hvx_lptr_t::index]);
        tokens = {held->current_bucket, held->extended_bucket};
        return results;
    };

    const forwarded unchanged = forwarded_by(way::plain, send_frame);
    ASSERT_EQ(unchanged.sent.size(), 8U);
    ASSERT_EQ(unchanged.egress_node_packets, 0U) << "the packets that pass are to go by the plain way";
    const bytes_span entry =
        swept.of_line ? result_of_class(class_id) : table_entry_bytes(ING_UIDB_STR, port0.uidb_index);
    ASSERT_EQ(entry.size(), 32U);
    for (size_t bit = swept.first_bit; bit < swept.first_bit + 64; ++bit) {
        entry[bit / 8] ^= u8(1U << bit % 8);
        const forwarded plain = forwarded_by(way::plain, send_frame);
        const std::pair<i64, i64> plain_tokens = tokens;
        const forwarded two_nodes = forwarded_by(way::two_nodes, send_frame);
        entry[bit / 8] ^= u8(1U << bit % 8);
        SCOPED_TRACE(fmt::format("bit {} of the {}", bit, swept.name));
        expect_same(plain, two_nodes);
        EXPECT_EQ(plain_tokens, tokens) << "the policer's tokens";
    }
}

INSTANTIATE_TEST_SUITE_P(Records, PlainQos, testing::ValuesIn(class_parts), [](const auto& info) {
    return fmt::format("{}_from_bit_{}", info.param.name, info.param.first_bit);
});

}  // namespace
}  // namespace fwd
