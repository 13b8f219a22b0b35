// Port discovery, link state and optics.
#include "dpa/ports/ports.h"

#include <numeric>

#include "base/text.h"
#include "host/detail/port.h"
#include "support/router.h"
#include "tables/memory.h"
#include "tables/port/physical.h"

namespace fwd {
namespace {

using Ports = BareRouter;

// The first words of each message of that type that has come.
std::vector<std::vector<u32>> announced(control_plane& cp, dpa_msg_e type) {
    std::vector<std::vector<u32>> all;
    for (const cp_message& message : cp.take(type)) {
        // Only whole words are copied, and bytes left over at the end are ignored. The words come
        // out in the byte order of this machine.
        auto& words = all.emplace_back(message.data.size() / 4);
        std::memcpy(words.data(), message.data.data(), 4 * words.size());
    }
    return all;
}
using words = std::vector<u32>;

TEST_F(Ports, AreReportedAndCanForwardFromTheStart) {
    const cp_message report = cp.request(DPA_REQ_PORT_ATTRIBUTES);
    // 8 bytes with two counts, and then 152 bytes for each of the 8 simulated ports.
    ASSERT_EQ(report.data.size(), 8 + 152 * 8);
    EXPECT_EQ(hex_text(bytes_view(report.data).first(8)), "0800000008000000");
    // Link, index, type, reserved bytes and 10 Gb/s of the second simulated port.
    EXPECT_EQ(hex_text(bytes_view(report.data).subspan(8 + 152 + 6, 18)),
              "01010000000000000000"
              "00e40b5402000000");

    const cp_port& port = wired_port(1);
    const egress_port_st& egress = *table_entry<EGR_PORT_STR>(port.index);
    EXPECT_EQ(egress[egress_port_st::if_mac], port.mac);
    // The default queues lie 8 apart, so that of port 1 is queue 8.
    EXPECT_EQ(egress[egress_port_st::egr_def_qid], 8 * port.index);
    EXPECT_EQ(vekinput_main.port_config[port.index].mac_address, port.mac);
    EXPECT_EQ(vekinput_main.port_config[port.index].portbits, 0x6000);
}

TEST_F(Ports, SortBySpeedAndAddressAndEndAtTwoHundred) {
    // With the device's rate at 0, the speed can only come from the name.
    const auto add = [](const std::string& name) {
        vnet_hw_interface_t& hw = vnet_create_loopback_interface();
        vnet_rename_interface(hw.hw_if_index, name);
        hw.max_rate_bits_per_sec = 0;
    };
    // Added from the highest bus to the lowest, so that the order found below cannot be the order
    // of creation. With the three faster ports and the 8 that exist already, this makes 201.
    for (int bus = 190; bus > 0; --bus) add(fmt::format("GigabitEthernet{}/0/0", bus));
    for (const char* name :
         {"TenGigabitEthernet4/0/1", "TenGigabitEthernet4/0/0", "HundredGigabitEthernet9/0/0"})
        add(name);
    dpa_port_table_fixup();

    const auto report = cp.request(DPA_REQ_PORT_ATTRIBUTES).body<dpa_res_port_attributes_t>();
    EXPECT_EQ(report.num_ports, 200);
    EXPECT_EQ(report.num_ports_found, 201);
    // The 8 ports from the start keep indices 0 to 7, and the new ones follow with the fastest
    // first. The three faster ones take 8 to 10 and buses 1 to 189 take 11 to 199, which leaves
    // bus 190 without a place.
    EXPECT_EQ(cp.port(8).description, "HundredGigabitEthernet9/0/0");
    EXPECT_EQ(cp.port(8).speed, 100'000'000'000);
    EXPECT_EQ(cp.port(9).description, "TenGigabitEthernet4/0/0");
    EXPECT_EQ(cp.port(199).description, "GigabitEthernet189/0/0");

    // The port that found no place has no index to report, so a change of its link is not
    // announced.
    run("test dpa link up GigabitEthernet190/0/0");
    advance(0);
    EXPECT_THAT(cp.take(DPA_LINK_STATE), IsEmpty());
    // Bus, slot and function fill the lower three bytes, here 04, 00 and 01. An address that lacks
    // a part gives the key 0.
    EXPECT_EQ(extract_sort_key("TenGigabitEthernet4/0/1"), 0x03040001);
    EXPECT_EQ(extract_sort_key("TenGigabitEthernet4/0"), 0);
}

TEST_F(Ports, TellTheSpeedThatVirtspeedSetsAndShowIt) {
    // The setting is in Gb/s and works on ports of virtual machines: 40 makes 40,000,000,000. With
    // 0 or 1 the device's own speed stands, as it does for AF_PACKET ports. The last case has
    // neither a usable setting nor a device speed, and goes by the name.
    const struct {
        dpa_port_type_e type;
        u64 device;
        const char* name;
        u32 virtspeed;
        u64 told;
    } cases[] = {
        {DPA_PORT_VIRTIO, 10'000'000'000, "net_virtio0", 40, 40'000'000'000},
        {DPA_PORT_VMXNET3, 0, "eth1", 100, 100'000'000'000},
        {DPA_PORT_E1000EM, 1'000'000'000, "eth2", 10, 10'000'000'000},
        {DPA_PORT_VIRTIO, 10'000'000'000, "net_virtio0", 1, 10'000'000'000},
        {DPA_PORT_VIRTIO, 10'000'000'000, "net_virtio0", 0, 10'000'000'000},
        {DPA_PORT_AF_PACKET, 10'000'000'000, "net_af_packet0", 40, 10'000'000'000},
        {DPA_PORT_IXGBE, 0, "TenGigabitEthernet4/0/0", 40, 10'000'000'000},
    };
    for (const auto& [type, device, name, virtspeed, told] : cases) {
        plane_settings.virt_speed = virtspeed;
        EXPECT_EQ(dpa_port_speed(type, device, name), told) << name << " " << virtspeed;
    }
    // The setting is shared by the whole process, so it must be cleared before the checks that
    // follow.
    plane_settings.virt_speed = 0;

    // What the control plane is told stands beside the device's own speed, where the two differ.
    vnet_hw_interface_t& hw = vnet_create_loopback_interface();
    vnet_rename_interface(hw.hw_if_index, "HundredGigabitEthernet9/0/0");
    hw.max_rate_bits_per_sec = 0;
    EXPECT_THAT(run("show interfaces HundredGigabitEthernet9/0/0"),
                HasSubstr("driver loopback, 0 Mb/s, reported as 100000 Mb/s\n"));
    EXPECT_THAT(run("show interfaces " + wired_port(0).description), testing::Not(HasSubstr("reported as")));

    // A virtual machine's port shows the speed that virtspeed tells, and its own without it.
    const u32 hw_if_index = dpa_port_interface(wired_port(0).index)->hw_if_index;
    port& virtio = ports()[hw_if_index];
    // The driver's name is changed in the live port to make it pass for a virtual one, and kept so
    // that it can be put back at the end.
    const std::string driver = std::exchange(virtio.driver, "net_virtio");
    plane_settings.virt_speed = 40;
    EXPECT_THAT(run(fmt::format("show interfaces {}", hw_if_index)),
                HasSubstr("driver net_virtio, 10000 Mb/s, reported as 40000 Mb/s\n"));
    plane_settings.virt_speed = 0;
    EXPECT_THAT(run(fmt::format("show interfaces {}", hw_if_index)), testing::Not(HasSubstr("reported as")));
    virtio.driver = driver;
}

TEST_F(Ports, ReportTheLatestLinkStateLowestPortFirst) {
    // Port 3 goes down and up again before the loop has turned. Only its last state is announced,
    // and port 1 comes first although it changed later.
    for (const auto& [change, port] : {std::pair{"down", 3}, {"down", 1}, {"up", 3}})
        run(fmt::format("test dpa link {} {}", change, cp.port(port).description));
    advance(0);
    EXPECT_THAT(announced(cp, DPA_LINK_STATE), ElementsAre(words{1, 0}, words{3, 1}));
    EXPECT_THAT(
        run_failing("test dpa link up nowhere"),
        testing::StartsWith("there is no port `nowhere'; give the name or the port index of one of: "));
    EXPECT_EQ(run_failing("test dpa link sideways 1"), "unknown input `sideways 1'");

    // A port by its index, as the optics' commands take it too.
    run("test dpa link down 2");
    advance(0);
    EXPECT_THAT(announced(cp, DPA_LINK_STATE), ElementsAre(words{2, 0}));
}

TEST_F(Ports, FollowTheirAdministrativeState) {
    const cp_port& port = wired_port(0);
    for (const bool up : {true, false}) {
        cp.set_admin_state(port, up);
        // Must be passed over without an announcement, which the exact list at the end checks.
        cp.send(DPA_REQ_INTF_ADMIN_CHANGE, dpa_req_intf_admin_change_msg_t{199, 1});  // no such port
        // The link follows after some time, so each try first moves the clock on and then looks.
        cp.wait_until("the link", [&] { return advance(0.05), port.link_up == up; });
    }
    EXPECT_THAT(announced(cp, DPA_LINK_STATE), ElementsAre(words{port.index, 1}, words{port.index, 0}));
}

// Four simulated ports, and port 4 with a device.
class Optics : public BareRouter {
protected:
    Optics() : BareRouter({.ports = 1}) { advance(0.01), advance(0.01); }

    // What one poll of all modules announces. It takes a turn of the loop for each byte read.
    std::vector<words> poll_with_modules(std::string_view state) {
        // Drops what was announced before, so that the result is this poll's alone.
        cp.take(DPA_SFP_OIR);
        run(fmt::format("test dpa sfp state {}", state));
        // Makes the next poll due. The 600 turns after it are enough for the 512 bytes of a
        // module.
        advance(5);
        for (int i = 0; i < 600; ++i) advance(0);
        return announced(cp, DPA_SFP_OIR);
    }
};

TEST_F(Optics, AreAnnouncedAtTheStartAndWhenTheyComeAndGo) {
    using testing::_;
    using testing::Each;
    // At the start each port is announced once, from the highest index to the lowest.
    EXPECT_THAT(announced(cp, DPA_SFP_OIR),
                ElementsAre(words{4, 0, 0}, words{3, 0, 0}, words{2, 0, 0}, words{1, 0, 0}, words{0, 0, 0}));
    // The default state is what the start has already announced, so a further poll has nothing to
    // tell.
    EXPECT_THAT(poll_with_modules("default"), IsEmpty());
    // The last word says whether the module is there. It is 1 here and goes back to 0 when the
    // modules are taken away.
    EXPECT_THAT(poll_with_modules("present"), AllOf(SizeIs(5), Each(ElementsAre(_, 1, 1))));
    EXPECT_THAT(run("show dpa sfp"),
                HasSubstr("port 4  sff type 2  512 bytes of SFP data:\n0x000: 00 01 02"));
    EXPECT_THAT(poll_with_modules("not present"), AllOf(SizeIs(5), Each(ElementsAre(_, 1, 0))));

    // A link suggests a module, but reading it shows that nothing has changed.
    cp.set_admin_state(cp.port(4), true);
    cp.wait_until("the link", [&] { return advance(0.05), cp.port(4).link_up; });
    EXPECT_THAT(poll_with_modules("not present"), IsEmpty());
}

TEST_F(Optics, AreReadOnRequest) {
    poll_with_modules("present");
    const cp_message module = cp.request(DPA_REQ_SFP, dpa_req_sfp_msg_t{1});
    frame_bytes contents(512);
    // The bytes count up and wrap at 256, so both halves of the 512 would be the same. The second
    // 128 bytes are expected as zeros in this answer.
    std::iota(contents.begin(), contents.end(), 0);
    std::fill_n(contents.begin() + 128, 128, 0);
    // Five words stand before the contents. The last is their length, 0x200 or 512, lowest byte
    // first.
    EXPECT_EQ(module.data, from_hex("01000000 01000000 01000000 02000000 00020000") + contents);

    // A port that does not exist gets an answer too: its index, 0xc7, and otherwise zeros, without
    // contents.
    EXPECT_EQ(cp.request(DPA_REQ_SFP, dpa_req_sfp_msg_t{199}).data, from_hex("c7") + frame_bytes(19));

    run("test dpa sfp state unknown");  // the refresh fails
    // After a failed refresh the length is 0 and no bytes follow, so old contents are not passed
    // off as current.
    EXPECT_EQ(cp.request(DPA_REQ_SFP, dpa_req_sfp_msg_t{1}).data,
              from_hex("01000000 01000000 01000000 02000000 00000000"));
}

TEST_F(Optics, CanBeReadByHand) {
    EXPECT_THAT(run("test dpa sfp read"), HasSubstr("is not an i40e device"));
    run("test dpa sfp state present");
    EXPECT_THAT(run("test dpa sfp read"), HasSubstr("eeprom read successfully"));
    // A read by hand shows the bytes from 0x080 on, which are zeros in the answer to a request.
    EXPECT_THAT(run("show dpa sfp"), HasSubstr("0x080: 80 81"));

    run("test dpa sfp req 0 4");
    // One answer for each port named, of 20 bytes in front and 512 of contents.
    EXPECT_EQ(cp.next(DPA_RES_SFP).data.size() + cp.next(DPA_RES_SFP).data.size(), 532 + 532);

    // A port by its name is the same port.
    run("test dpa sfp req 4");
    const frame_bytes by_index = cp.next(DPA_RES_SFP).data;
    run("test dpa sfp req " + cp.port(4).description);
    EXPECT_EQ(cp.next(DPA_RES_SFP).data, by_index);
    // One wrong port refuses the whole command. Port 1 gets no answer either, as the next check
    // shows.
    EXPECT_THAT(run_failing("test dpa sfp req 1 250"),
                testing::StartsWith("there is no port `250'; give the name"));
    EXPECT_THAT(cp.take(DPA_RES_SFP), IsEmpty());
}

}  // namespace
}  // namespace fwd
