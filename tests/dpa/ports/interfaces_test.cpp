// Interfaces, sub-interfaces and their names, and what the input node is told of them.
#include "dpa/ports/interfaces.h"

#include "dpa/ports/names.h"
#include "host/ethernet.h"
#include "support/router.h"

namespace fwd {
namespace {

using in_f = uidb_ing_l3_st;
using sub_request = dpa_insert_sub_interface_t;

// The tests change interfaces by control plane messages and then look at the outcome as the input
// node would: input_record() finds the record for a port and its VLAN ids, and taker() reduces it
// to who receives the frame. The helpers for sub-interfaces send plain requests, unlike
// cp.add_vlan(), so that a test can also send one that must be refused.
class Interfaces : public BareRouter {
protected:
    using BareRouter::BareRouter;

    // The record that the input node takes for a frame with these VLAN ids.
    const uidb_config_t& input_record(u32 port, std::vector<u16> ids = {}) {
        // Requests sent before must have taken effect, as the record is read straight from the
        // input node's memory.
        cp.sync();
        // The count is taken before the list is padded with zeros to two ids. It tells an untagged
        // frame from one with VLAN id 0, which have the same ids after that.
        ethernet_tags tags{.count = u8(ids.size())};
        ids.resize(2);
        tags.outer_vlan_id = ids[0], tags.inner_vlan_id = ids[1];
        return vekinput_main
            .uidb_config[ethernet_match_interface(port_maps.port_index_to_hw_if_index[port], tags)];
    }
    // Its UIDB index and port.
    using stamp = std::pair<u32, u32>;
    // What taker() gives when no interface takes the frame. An interface with UIDB index 0 on port
    // 0 would look the same.
    static constexpr stamp nobody{};
    stamp taker(u32 port, const std::vector<u16>& ids = {}) {
        const baf_hdr_ing_st& header = input_record(port, ids).baf_hdr;
        // The record holds the port twice, and the two must agree whatever the test is about.
        EXPECT_EQ(header[baf_f::logical_port], header[baf_f::baf_port]);
        return {header[baf_f::uidb_index], header[baf_f::baf_port]};
    }

    void bind(u32 port, u32 uidb) {
        cp.send(DPA_INSERT_INTERFACE, dpa_insert_interface_t{port, uidb, "bound"});
    }

    // A request for a VLAN whose ingress record is written.
    sub_request vlan(u32 port, u32 uidb, u16 id, std::string_view name = "vlan") {
        // An index beyond the table gets no record but still goes into the request, so that tests
        // can have it refused. The request is returned unsent, for the caller to alter.
        if (uidb < max_uidbs) cp.write<HVY_TID_ING_UIDB>(uidb, {});
        sub_request request{.parent_port_index = port,
                            .uidb_index = uidb,
                            .outer_vlan_id = id,
                            .num_tags = 1,
                            .exact_match = 1};
        set_field_text(request.ifname, name);
        return request;
    }
    // A VLAN on several ports at once under one UIDB index. The members must fit in
    // request.bundle_ports, as the copy does not check.
    sub_request bundle_vlan(u32 uidb, u16 id, const std::vector<u8>& members) {
        sub_request request = vlan(0, uidb, id, "bundle.vlan");
        request.bundle_uidb_index = 99;
        request.bundle_port_count = members.size();
        std::copy(members.begin(), members.end(), request.bundle_ports);
        return request;
    }
    void insert(const sub_request& request) { cp.send(DPA_INSERT_SUB_INTERFACE, request); }
    // Without a member the whole sub-interface goes, on whichever ports it is. The flag is needed
    // because 0 is a member port too, and the value alone could not say which is meant.
    void remove(u32 uidb, std::optional<u32> member = {}) {
        cp.send(DPA_REMOVE_SUB_INTERFACE,
                dpa_remove_sub_interface_t{uidb, member.has_value(), member.value_or(0)});
    }
    static auto Refused(dpa_error_e error, std::vector<u32> args = {}) {
        return ElementsAre(cp_refusal{error, args});
    }
};

TEST_F(Interfaces, GetTheirRecordWhetherItIsWrittenBeforeOrAfterTheBinding) {
    const auto layer3 = in_f{}
                            .set(in_f::table_id, 3)
                            .set(in_f::ipv4_en_bit, 1)
                            .set(in_f::ipv6_rpf_check_bit, 1)
                            .set(in_f::ipv4_snf_samp_en_bit, 1);
    const auto layer2 = uidb_ing_l2_st{}.set(uidb_ing_l2_st::l2_uidb, 1).set(uidb_ing_l2_st::bd_lkup_bit, 1);
    // Ports 0 and 2 are bound before their records are written, and ports 1 and 3 after. Each pair
    // below has one of both kinds and must come out alike.
    bind(0, 10), bind(2, 12);
    for (const u32 uidb : {10, 11}) cp.write<HVY_TID_ING_UIDB>(uidb, layer3);
    for (const u32 uidb : {12, 13}) cp.write(HVY_TID_ING_UIDB, uidb, bytes_of(layer2));
    bind(1, 11), bind(3, 13);

    for (const u32 port : {0, 1}) {
        const uidb_config_t& record = input_record(port);
        EXPECT_EQ(taker(port), stamp(10 + port, port));
        EXPECT_EQ(record.baf_hdr[baf_f::word0], 0x1200'0200);  // fast_ext_req, ipv4_en, configured
        // The one table id gives both VRFs, while the reverse path check was set for IPv6 alone.
        EXPECT_EQ(std::tuple(record.v4_vrf, record.v6_vrf, record.v4_rpf_enable, record.v6_rpf_enable),
                  std::tuple(3, 3, 0, 1));
        // A layer 3 interface leaves a tagged frame alone when no sub-interface has its VLAN. A
        // layer 2 interface, as below, takes it whatever its tags.
        EXPECT_EQ(taker(port, {7}), nobody);
    }
    for (const u32 port : {2, 3}) {
        EXPECT_EQ(input_record(port).baf_hdr[baf_f::word0], 0x00a0'0200);  // l2_uidb, vpls, configured
        EXPECT_EQ(taker(port, {7, 8}), stamp(10 + port, port));
    }

    // Port 3 turns from layer 2 to layer 3 while bound, and from then on no longer takes tagged
    // frames.
    cp.write<HVY_TID_ING_UIDB>(13, layer3);
    EXPECT_EQ(taker(3, {7}), nobody);
    cp.send(DPA_REMOVE_INTERFACE, dpa_remove_interface_t{13});
    // Removal ends the mapping from the UIDB index to the interface, but the port's record still
    // names index 13.
    EXPECT_EQ(taker(3), stamp(13, 3));
    EXPECT_EQ(port_maps.uidb_index_to_sw_if_index[13], 0);
}

TEST_F(Interfaces, RefuseWhatCannotBeAndChangeNothing) {
    allow_log_errors("sub-i/f create failed");
    allow_log_errors("Failed to remove bundle vlan");
    // The state that must survive: UIDB index 1 on port 0, and VLAN 100 on it with index 2.
    bind(0, 1);
    insert(vlan(0, 2, 100));
    // Makes a case from a request that is sound but for the one change, so the refusal can have no
    // other cause. The request is built with the table of cases and kept by copy until its turn.
    const auto changed = [&](auto change) {
        sub_request request = vlan(0, 3, 101);
        change(request);
        return [this, request] { insert(request); };
    };
    // Port 200 lies beyond the port table and 199 within it but without a port, which a VLAN
    // request answers with a different error. Index 1 exists but is no sub-interface, so it cannot
    // be removed as one.
    const std::pair<std::function<void()>, cp_refusal> cases[] = {
        {[&] { bind(200, 1); }, {DPA_ERR_INVALID_PORT, {200}}},
        {[&] { bind(199, 1); }, {DPA_ERR_INVALID_PORT, {199}}},
        {[&] { bind(0, 65536); }, {DPA_ERR_INVALID_UIDB, {65536}}},
        {[&] { cp.send(DPA_REMOVE_INTERFACE, u32{65536}); }, {DPA_ERR_INVALID_UIDB, {65536}}},
        {[&] { insert(vlan(200, 3, 101)); }, {DPA_ERR_INVALID_PORT, {200}}},
        {[&] { insert(vlan(199, 3, 101)); }, {DPA_ERR_SUBINT_INVALID}},
        {[&] { insert(vlan(0, 65536, 101)); }, {DPA_ERR_INVALID_UIDB, {65536}}},
        {[&] { insert(vlan(0, 2, 101)); }, {DPA_ERR_SUBINT_EXISTS, {2}}},
        {[&] { insert(vlan(0, 3, 100)); }, {DPA_ERR_SUBINT_CREATE}},
        {changed([](auto& r) { r.num_tags = 3; }), {DPA_ERR_SUBINT_INVALID}},
        {changed([](auto& r) { r.num_tag_ranges = 10; }), {DPA_ERR_SUBINT_INVALID}},
        {[&] { remove(65536); }, {DPA_ERR_INVALID_UIDB, {65536}}},
        {[&] { remove(3); }, {DPA_ERR_SUBINT_REMOVE, {3}}},
        {[&] { remove(1); }, {DPA_ERR_SUBINT_REMOVE, {1}}},
        {[&] { insert(bundle_vlan(4, 101, std::vector<u8>(64))); }, {DPA_ERR_SUBINT_CREATE, {64}}},
    };
    for (const auto& [request, refusal] : cases) {
        request();
        // Looked at after each request, so that a refusal is matched with the case that caused it
        // and a second one would show.
        EXPECT_THAT(cp.refusals(), ElementsAre(refusal));
    }
    // Only VLAN 100 is left, and none of the refused requests has claimed VLAN 101.
    EXPECT_EQ(dpa_input_main.subint_active, 1);
    EXPECT_EQ(taker(0, {100}), stamp(2, 0));
    EXPECT_EQ(taker(0, {101}), nobody);
}

TEST_F(Interfaces, VlansTakeTheirTagsUntilTheyAreRemoved) {
    const cp_interface& parent = cp.add_interface(cp.port(1));
    const cp_interface& single = cp.add_vlan(parent, 100);
    const cp_interface& stacked = cp.add_vlan(parent, {100, 200}, {.vrf = 5});
    // A tag with VLAN id 0 carries only a priority and names no VLAN. Without an interface of its
    // own, such a frame belongs to the parent, as the end of this test shows.
    const cp_interface& priority = cp.add_vlan(parent, 0);
    // The highest UIDB index, with a range of ids. Once there is a range, the outer id 9 of the
    // request counts for nothing: 310, the last of the range, is taken and 9 is not.
    sub_request range = vlan(1, 65535, 9);
    range.num_tag_ranges = 1, range.tag_ranges[0] = {300, 310};
    insert(range);

    EXPECT_EQ(taker(1, {100}), stamp(single.uidb_index, 1));
    EXPECT_EQ(taker(1, {100, 200}), stamp(stacked.uidb_index, 1));
    EXPECT_EQ(input_record(1, {100, 200}).v4_vrf, 5);
    EXPECT_EQ(taker(1, {0}), stamp(priority.uidb_index, 1));
    EXPECT_EQ(taker(1, {310}), stamp(65535, 1));
    EXPECT_EQ(taker(1, {9}), nobody);

    cp.remove_vlan(single);
    cp.remove_vlan(priority);
    // With its interface gone, VLAN 100 has no taker, while VLAN 0 falls back to the parent.
    EXPECT_EQ(taker(1, {100}), nobody);
    EXPECT_EQ(taker(1, {0}), stamp(parent.uidb_index, 1));
}

TEST_F(Interfaces, EndWhereTheInputNodeHasNoMoreRecords) {
    allow_log_errors("no input record");
    const u32 room = max_sw_interfaces - vnet_hw_interface_count();
    // The loop runs once more than there is room, so exactly the last request must be refused.
    // Inner ids go from 1 to 4000 and then the outer id steps on, which keeps each pair unique:
    // index 4001 has the ids 2 and 2.
    for (u32 uidb = 0; uidb <= room; ++uidb) {
        insert({.uidb_index = uidb,
                .outer_vlan_id = u16(1 + uidb / 4000),
                .inner_vlan_id = u16(1 + uidb % 4000),
                .num_tags = 2});
    }
    EXPECT_THAT(cp.refusals(), Refused(DPA_ERR_SUBINT_CREATE));
    EXPECT_EQ(dpa_input_main.subint_active, room);
    EXPECT_EQ(vnet_get_sw_interface(max_sw_interfaces), nullptr);
}

// The agent's own configuration limits it to one sub-interface.
struct OneSubInterface : Interfaces {
    OneSubInterface() : Interfaces({.agent = "subint 1"}) {}
};

TEST_F(OneSubInterface, IsAllThereCanBeAtATime) {
    allow_log_errors("maximum 1 sub-i/fs");
    insert(vlan(0, 1, 100));
    insert(vlan(0, 2, 101));
    EXPECT_THAT(cp.refusals(), Refused(DPA_ERR_SUBINT_LIMIT, {1}));
    // Removing the first frees its place, and the request that was refused now goes through.
    remove(1);
    insert(vlan(0, 2, 101));
    EXPECT_EQ(taker(0, {101}), stamp(2, 0));
}

TEST_F(Interfaces, ABundlesVlanHasAnInterfaceOnEachMember) {
    allow_log_errors("create");
    // Port 250 does not exist and is refused, but members 0 and 1 are made all the same. The next
    // request fails on member 1, which is there already, and still adds member 2. The loop below
    // finds them all.
    insert(bundle_vlan(5, 100, {0, 250, 1}));
    EXPECT_THAT(cp.refusals(), Refused(DPA_ERR_SUBINT_INVALID));
    insert(bundle_vlan(5, 100, {1, 2}));  // loses no member
    EXPECT_THAT(cp.refusals(), Refused(DPA_ERR_SUBINT_CREATE));
    // A request for a single port with the same UIDB index adds that port as one more member.
    insert(vlan(3, 5, 100, "bundle.vlan"));
    // Written once, after the members were made, the record must reach the input records of all
    // four ports.
    cp.write<HVY_TID_ING_UIDB>(5, in_f{}.set(in_f::table_id, 7).set(in_f::bundle_int, 1));
    for (const u32 port : {0, 1, 2, 3}) {
        EXPECT_EQ(taker(port, {100}), stamp(5, port));
        EXPECT_EQ(input_record(port, {100}).v4_vrf, 7);
    }
    EXPECT_FALSE(get_ifname_map_fields("bundle.vlan"));

    // Takes away one member and leaves the others. The removal without a member, further down,
    // takes the remaining three at once.
    remove(5, 0);
    EXPECT_EQ(taker(0, {100}), nobody);
    EXPECT_THAT(run("show dpa interface bundle.vlan"),
                AllOf(HasSubstr("bundle.vlan 1 "), Not(HasSubstr("vlan 0"))));
    remove(5);
    EXPECT_EQ(taker(3, {100}), nobody);
    EXPECT_EQ(dpa_input_main.subint_active, 0);

    // The name goes with the whole, also when no member is left to carry it.
    insert(bundle_vlan(6, 100, {0}));
    remove(6, 0), remove(6);
    EXPECT_EQ(run_failing("show dpa interface bundle.vlan"), "Interface bundle.vlan not found");
}

TEST_F(Interfaces, MemberPortsReceiveAsTheirBundle) {
    // The bundle has no port of its own. Its members point to it by its UIDB index.
    cp_interface& bundle = cp.add_unbound_interface().set(in_f::bundle_int, 1);
    for (const u32 port : {1, 2})
        cp.add_interface(cp.port(port)).set(in_f::bundle_parent_uidb, bundle.uidb_index);
    cp_interface& outsider = cp.add_interface(cp.port(3));
    // The UIDB index is the bundle's, while the port stays the one on which the frame came.
    EXPECT_EQ(taker(1), stamp(bundle.uidb_index, 1));

    // A later change of the bundle must reach its members, although their own entries are not
    // written again.
    bundle.set(in_f::table_id, 9);
    EXPECT_EQ(input_record(2).v6_vrf, 9);
    // The bundle becomes a layer 2 interface, so its members now take tagged frames as well.
    bundle.set(uidb_ing_l2_st::bundle_int, 1);
    EXPECT_EQ(taker(2, {44}), stamp(bundle.uidb_index, 2));
    EXPECT_EQ(taker(3), stamp(outsider.uidb_index, 3));
}

TEST_F(Interfaces, APortsEntrySetsItsAddressAndMarks) {
    using port_f = uidb_global_ingress_log_st;
    allow_log_errors("Setting mac address for port");
    cp_interface& interface = cp.add_interface(wired_port(0));
    const port_config_t& config = vekinput_main.port_config[interface.port->index];
    // The lowest bit of the first byte marks a group address, which no port can have as its own.
    const mac_addr_t address{2, 0, 0, 0, 0, 9}, group{1, 0, 0, 0, 0, 9};
    // The first address is taken. The empty one and the group address after it are refused, and
    // the port keeps what it had.
    for (const mac_addr_t& written : {address, mac_addr_t{}, group}) {
        interface.set(port_f::my_mac, written);
        cp.sync();
        EXPECT_EQ(config.mac_address, address);
    }
    EXPECT_EQ(dpa_port_interface(interface.port->index)->hw_address, address);

    interface.set(port_f::port_efm_loopback, 1);
    // An entry for an index without a port must leave the real port's settings as they are.
    cp.write<HVY_TID_GLOBAL_INGRESS_UIDB>(2047, port_f{}.set(port_f::my_mac, address));  // no such port
    cp.sync();
    // The mask is that of a 64-bit word, and portbits holds the upper half of it, hence the shift.
    EXPECT_EQ(config.portbits, baf_f::port_bits_force_l2_ctrl_vector.mask() >> 32);
}

TEST_F(Interfaces, AreFoundByTheFirstFortySevenCharactersOfTheirName) {
    const std::string stem(47, 'x');
    const cp_interface& port = cp.add_interface(cp.port(2), {.name = "Te0/0/2"});
    const cp_interface& first = cp.add_vlan(port, 1, {.name = stem + "1"});
    // Cut to 47 characters, this name is the same as that of the first VLAN. Removing it must not
    // take away the entry that the first still needs.
    cp.remove_vlan(cp.add_vlan(port, 2, {.name = stem + "2"}));
    cp.sync();

    // Differs only in the 48th character, which is not compared, so the first VLAN is found.
    const auto found = get_ifname_map_fields(stem + "3");
    ASSERT_TRUE(found);
    EXPECT_EQ(stamp(found->uidb_index, found->port_index), stamp(first.uidb_index, 2));
    EXPECT_THAT(run("show dpa interface"), testing::ContainsRegex("Name.*\nTe0/0/2 .*\n" + stem + " .*\n$"));
    EXPECT_THAT(run("show dpa port"),
                AllOf(HasSubstr("\nTe0/0/2 is "), HasSubstr("Port index: 2"), Not(HasSubstr(stem))));
    EXPECT_EQ(run("show dpa port " + stem), stem + " is a subinterface, not a port\n");
    EXPECT_EQ(run_failing("show dpa port nowhere"), "Port nowhere not found");
    EXPECT_EQ(run("show dpa port 2"), run("show dpa port Te0/0/2"));  // by its port index too
    EXPECT_EQ(run_failing("show dpa port 3"), "Port 3 not found");    // which has no interface yet

    dpa_insert_interface_t endless{.port_index = 3, .uidb_index = 50};
    // The field is full and has no terminating zero, so the reader has to stop by itself. It keeps
    // 127 characters.
    std::fill_n(endless.ifname, sizeof endless.ifname, 'y');
    cp.send(DPA_INSERT_INTERFACE, endless);
    cp.sync();
    EXPECT_EQ(dpa_port_interface(3)->name, std::string(127, 'y'));
}

}  // namespace
}  // namespace fwd
