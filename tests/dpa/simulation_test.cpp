// Recorded messages and the recorded packet.
#include "dpa/simulation.h"

#include <filesystem>

#include "base/text.h"
#include "dpa/ports/ports.h"
#include "host/ethernet.h"
#include "host/generator.h"
#include "host/threads.h"
#include "npu/vrrp.h"
#include "support/agent.h"
#include "testbench/testbench.h"

namespace fwd {
namespace {

using testing::HasSubstr;
using testing::Optional;

// Builds one message as it stands in a recording: the header, then the raw bytes of each part in
// order. The length in the header counts the header itself too, so a message without parts, such
// as the hello below, has a length of sizeof hdr and not 0.
std::string recorded(dpa_msg_e type, const auto&... parts) {
    const dpa_msg_hdr_t hdr{.msg_type = type, .msg_data_len = (sizeof hdr + ... + sizeof parts)};
    std::string all;
    for (const bytes_view bytes : {bytes_of(hdr), bytes_of(parts)...}) all.append(bytes.begin(), bytes.end());
    return all;
}

// The key takes 8 bytes, the size given in the entry before it: six for the MAC address, then the
// port, low byte first. Only seven are written out, and the array's initialization sets the last
// to zero, so port 2 ends the key as 02 00.
std::string vrrp_record(dpa_msg_e type, u8 port) {
    return recorded(type, dpa_variable_sized_entry_t{HVY_TID_VRRP_MAC, 8, 0},
                    std::array<u8, 8>{2, 0, 0, 0, 0, 1, port});
}

class Simulation : public Agent {
protected:
    // With empty images, and no packets.
    void use_testbench() {
        // This has to be set before start_host, because the images are opened during start-up, and
        // a missing one makes the start fail. That is why empty files are written for them here.
        plane_settings.testbench.simout = root;
        std::filesystem::create_directory(root + "/npu_simulator.out");
        for (const char* name : {"SIM_NPU_rsrce_dram", "SIM_NPU_rsrce_plu.tbm_in", "translated.tcam.in",
                                 "media0.packets", "fabric.packets"})
            write_file(name, "");
    }
};

// Port 2 stands only in the second file, so finding it shows that this file was replayed. Port 1
// must be found as well, although the same file holds a record that removes it.
TEST_F(Simulation, ReplaysTheRecordedMessagesInPlaceOfAConnection) {
    use_testbench();
    write_file("dpa_msg_insert.entries.out.bin", vrrp_record(DPA_INSERT_HASH_TABLE_ENTRY, 1));
    write_file("dpa_msg_remove.entries.out.bin",
               vrrp_record(DPA_REMOVE_HASH_TABLE_ENTRY, 1) + vrrp_record(DPA_INSERT_HASH_TABLE_ENTRY, 2));
    // No hostname is given here. Without tb_dpa_msg the section would be refused for lacking one.
    ASSERT_EQ(start_host("lite plu 8 tb_dpa_msg tb_dpa_test_remove"), std::nullopt);
    for (const u32 port : {1, 2}) EXPECT_TRUE(eth_lookup_vrrp_mac({2, 0, 0, 0, 0, 1}, port));
    EXPECT_FALSE(plane_settings.active);
    EXPECT_THAT(file("dpa_logfile"), HasSubstr("DPA beginning initialization"));
}

TEST_F(Simulation, AReplayPacksTheLinesOfASingleGroupAndStopsAtItsFirstFailure) {
    start();
    const auto replay = [](const std::string& records) {
        write_file("records", records);
        return dpa_init_tb_dpa_msg("records");
    };
    // Each line is replayed from a recording of its own. The line numbers start at 10, yet the
    // group must end up with three lines and no gap below them.
    for (const u32 line : {10, 11, 12}) {
        const dpa_req_tcam_write_line_t write{TCAM_ID_EDPL, 0, 1, line + 1, line, 1, sizeof(superkey_vmr_t)};
        EXPECT_EQ(replay(recorded(DPA_WRITE_TCAM_LINE, write, superkey_vmr_t{})), std::nullopt);
    }
    EXPECT_THAT(cp.read_tcam(TCAM_ID_EDPL, 0), testing::SizeIs(3));

    const std::string good = vrrp_record(DPA_INSERT_HASH_TABLE_ENTRY, 1);
    // Puts a wrong length into the header of a good record. The 70,000 zero bytes after it make
    // the file longer than the largest length tried, 65,553, so the refusal comes from the length
    // and not from reaching the end of the file.
    const auto with_length = [&](u32 length) {
        std::string record = good + std::string(70'000, 0);
        store_le<u32>(&record[offsetof(dpa_msg_hdr_t, msg_data_len)], length);
        return record;
    };
    // In the first case a whole record comes before one that breaks off after 20 bytes, so a good
    // start doesn't hide the broken end.
    for (const std::string& broken :
         {good + good.substr(0, 20), with_length(15), with_length(16), with_length(65553)})
        EXPECT_EQ(replay(broken), "Error while reading dpa msg: msg_type 14 rc 0\n");
    EXPECT_EQ(replay(recorded(DPA_REQ_HELLO)), "DPA Msg Type not supported from testbench: msg_type 0\n");
    // This record can be read in full, so the error comes from processing it and has a different
    // text and return code from the broken ones above.
    EXPECT_EQ(replay(recorded(DPA_INSERT_HASH_TABLE_ENTRY, dpa_variable_sized_entry_t{41})),
              "Error while processing dpa msg : msg_type 14 rc 3\n");
}

TEST_F(Simulation, TheTestBenchsPacketGetsItsInterfaceAndWaitsToBeStarted) {
    use_testbench();
    tb_input_main.pkt_full_baf_hdr = true;
    const auto header =
        baf_hdr_ing_st{}.set(baf_f::uidb_index, 9).set(baf_f::decode, 0xffff).set(baf_f::l3_offset, 18);
    // The line names port 2, then gives the header and a frame in hex. The tag a064 holds priority
    // 5 and VLAN 0x064, which is the 100 looked up below. The empty string padded to 92 zeros
    // makes 46 bytes of payload, so the tagged frame comes to 64 bytes.
    write_file("media0.packets", fmt::format("2 ID1;{}0300000000010200000000028100a0640800{:0<92}\n",
                                             hex_text(bytes_of(header)), ""));
    ASSERT_EQ(start_host(fmt::format("hostname 127.0.0.1 port {} lite plu 8 sim", cp.control_port())),
              std::nullopt);

    EXPECT_FALSE(plane_settings.testbench.pkt_baf);
    // This is the destination address of the packet with the group bit cleared, so its first byte
    // 03 becomes 02.
    EXPECT_EQ(mac_text(vekinput_main.port_config[2].mac_address), "02:00:00:00:00:01");
    const u32 vlan =
        ethernet_match_interface(dpa_port_interface(2)->hw_if_index, {.count = 1, .outer_vlan_id = 100});
    // The interface keeps the uidb_index of the recorded header but not its decode value, and its
    // l3_offset is 1, not the 18 of the packet.
    EXPECT_EQ(vekinput_main.uidb_config[vlan].baf_hdr,
              baf_hdr_ing_st{}.set(baf_f::uidb_index, 9).set(baf_f::l3_offset, 1));

    cp.connect();
    EXPECT_THAT(cp.ports(), testing::SizeIs(43));
    // The node's counter is a running total and is not reset between calls. The call that expects
    // 0 therefore has to come before the one that lets the packet through. The loop runs the host
    // until the packet stream has nothing left to send.
    const auto packets_after_error_18 = [&](u32 argument) {
        cp.send(DPA_ERROR, dpa_error_t{DPA_ERR_START_PACKET_FLOW, 1}, argument);
        cp.sync();
        while (pg_any_stream_enabled()) host_run_once();
        return u64{vlib_global_main().node(vlib_node_by_name("ethernet-input")).vectors};
    };
    EXPECT_EQ(packets_after_error_18(1), 0u);
    EXPECT_EQ(packets_after_error_18(0), 1u);
}

TEST_F(Simulation, ARecordedPacketMustNameAPortThatExists) {
    // The 7 is the port on which the packet would arrive. It has nothing to do with the "port 1"
    // of the section, which is the TCP port of the control plane.
    write_file("dpa_input_packets", "7 0102\n");
    EXPECT_THAT(start_host("lite plu 8 sim hostname localhost port 1"),
                Optional(HasSubstr("Malformed packet 7 0102")));
}

}  // namespace
}  // namespace fwd
