// The test bench's readers and nodes, in the router fixture. tests/system/testbench.sh runs it as a whole.
#include "testbench/testbench.h"

#include <filesystem>
#include <fstream>

#include "base/files.h"
#include "base/text.h"
#include "host/generator.h"
#include "host/node.h"
#include "lookup/fib.h"
#include "lookup/tcam/tcam.h"
#include "npu/metadata.h"
#include "npu/ports.h"
#include "npu/settings.h"
#include "support/router.h"
#include "tables/memory.h"
#include "testbench/images.h"
#include "testbench/output.h"
#include "testbench/packets.h"
#include "wire/fabric.h"
#include "wire/punt_header.h"

namespace fwd {
namespace {

using testing::Optional;

// Makes the router's root the bench's folder, writes small input files there and hands them to the
// reader under test. The helpers return the reader's error, or nothing on success.
class Testbench : public Router {
protected:
    Testbench() { plane_settings.testbench.simout = root; }

    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // a reader opens it.
    void write(const std::string& name, const std::string& text) { std::ofstream(root + "/" + name) << text; }

    maybe_error dram(const std::string& text) { return write("SIM_NPU_rsrce_dram", text), init_dram(); }
    maybe_error fib(const std::string& text) { return write("SIM_NPU_rsrce_plu.tbm_in", text), init_fib(); }
    maybe_error tcam(const std::string& text) { return write("translated.tcam.in", text), init_tcam(); }
    // A reading error is returned before streams are made from the packets. On success the first
    // batch is ready for flow().
    maybe_error packets(const std::string& text) {
        write("packets", text);
        const maybe_error error = tb_input_read_pkts("packets", false);
        return error ? error : tb_input_create_next_streams();
    }

    // A packet line with the ingress header that port0 gives its frames.
    std::string line(u32 id, const frame_bytes& frame) {
        const auto& config = vekinput_main.uidb_config[port_maps.uidb_index_to_sw_if_index[port0.uidb_index]];
        return fmt::format("0 ID{};{}{}\n", id, hex_text(config.baf_hdr.bytes), hex_text(frame));
    }

    outcome flow() {
        pg_enable_streams();
        advance(0.001);
        return settle();
    }

    const mac_addr_t neighbour{2, 0, 0, 0, 9, 9};
};

TEST_F(Testbench, FillsTableMemory) {
    // INIT16 puts 1 2 3 4 into two blocks of 16 bytes, at 100 and 110. The line of zeros for 110
    // then leaves that block as it was, as the 20 bytes read from 110 show; they end with the a of
    // block 120.
    ASSERT_EQ(dram("# comment\n\nLAT 5\nINIT16 8 100 2 1 2 3 4 0\n8 110: 0 0 0 0 0\n8 120: a b c d 0"),
              std::nullopt);
    EXPECT_EQ(hex_text(table_bytes(memory_map::main, 0x110, 20)), "000000010000000200000003000000040000000a");

    // The second count is 2^60 + 1. Times 16 it wraps in 64 bits to 16, which would look like a
    // single block that fits.
    for (const char* outside : {"8 ffffffffff: 1 2 3 4 0", "INIT16 8 0 1152921504606846977 1 2 3 4 0"})
        EXPECT_THAT(dram(outside), Optional(HasSubstr("Write out of memmap bounds, line 1")));
    EXPECT_THAT(dram("\n8 100: 1 2"),
                Optional(AllOf(HasSubstr("Unexpected input in dram"), HasSubstr("line 2"))));
}

TEST_F(Testbench, FillsPrefixTrees) {
    // The last line holds bridge domain 5 in 18 bits, and 239.1.1.1 behind them.
    ASSERT_EQ(fib("# comment\n4 40 x/0001c0a80177 000123 y\n3 20 /00 1\n12 50 /00017bc0404040 000456\n"),
              std::nullopt);
    const u8 host[] = {192, 168, 1, 9}, group[] = {239, 1, 1, 1};
    EXPECT_EQ(vekfib_lookup<IPV4_VPN_TABLE_ID>(1, host), 0x123u);
    EXPECT_EQ(vekfib_lookup<L2M4_G_TABLE_ID>(5, group), 0x456u);

    // In turn: no numbers, 33 bits for an IPv4 address, fewer bits than the VRF takes, fewer bytes
    // than the length asks for, no leaf, no slash.
    for (const char* wrong :
         {"words", "0 33 /0a00000000 1", "4 8 /0001 1", "0 24 /0a 1", "0 8 /0a", "0 8 0a 1"})
        EXPECT_THAT(fib(wrong), Optional(HasSubstr("Unexpected input in tbm file"))) << wrong;
}

TEST_F(Testbench, FillsTcamGroupsInFileOrder) {
    // Bytes 2 and 3 of the ACL key hold 10, low byte first, for group 5; the QoS key has its 5 in
    // bytes 1 and 2. The last line joins the ACL group as its second entry.
    ASSERT_EQ(tcam("10 0 00000a0077 ffffffff0f 01\n15 0 000500 ffffff 00\n10 0 00000a00 ffffffff 02\n"),
              std::nullopt);
    ASSERT_TRUE(find_vmr(TCAM_ID_IPV4_ACL, 5, 1) && find_vmr(TCAM_ID_QOS, 5, 0));
    // The value is stored under its mask, 77 & 0f = 07. That also tells the first line from the
    // last, which has no fifth byte.
    EXPECT_EQ(find_vmr(TCAM_ID_IPV4_ACL, 5, 0)->bytes[4], 0x07);

    EXPECT_THAT(tcam("10 0 00 ff"), Optional(HasSubstr("Invalid tcam entry, line 1")));
    EXPECT_THAT(tcam("2 0 00 ff 00"), Optional(HasSubstr("Unknown feature id 2")));
    // 8813 with the low byte first is 0x1388, or 5000.
    EXPECT_THAT(tcam("15 0 008813 ffffff 00"), Optional(HasSubstr("invalid group id 5000")));
}

TEST_F(Testbench, RefusesWhatIsNoPacket) {
    EXPECT_THAT(packets("0 ID1 00\n"), Optional(HasSubstr("Malformed packet")));
    EXPECT_THAT(packets("0 ID1;0g\n"), Optional(HasSubstr("Failed to parse packet data")));
    // 18184 digits are 9092 bytes, and the message counts 8 more. The longer line below is refused
    // for its own length instead.
    EXPECT_THAT(packets("0 ID1;" + std::string(18184, '0')),
                Optional(HasSubstr("Packet size 9100 is too big")));
    EXPECT_THAT(packets("0 ID1;" + std::string(18500, '0')), Optional(HasSubstr("line is too long")));
}

TEST_F(Testbench, RoutesLinePacketsByAscendingId) {
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    settle();
    plane_settings.testbench.pkt_baf = tb_input_main.pkt_simple_override_baf_hdr = true;
    const auto first = ip_udp("10.0.0.2", "10.1.0.1"), second = ip_udp("10.0.0.2", "10.1.0.2");

    // The last one ends inside its ingress header.
    ASSERT_EQ(packets(line(7, arriving(port0, second)) + line(3, arriving(port0, first)) + "0 ID9;00\n"),
              std::nullopt);
    const outcome result = flow();
    // The packet cut short is dropped and counted by the input node, so two frames leave, 3 before
    // 7 although the file has them the other way round.
    ASSERT_THAT(result.sent, SizeIs(2));
    EXPECT_THAT(hex_text(result.sent[0].bytes), HasSubstr(hex_text(hop(first))));
    EXPECT_THAT(hex_text(result.sent[1].bytes), HasSubstr(hex_text(hop(second))));
    EXPECT_EQ(node_errors("tb-input", "Vek-testbench Drop"), 1u);
}

// A trace takes nobody's place: of 26 packets of one flow, the first five traced, each leaves in its turn.
TEST_F(Testbench, KeepsTracedPacketsInTheirPlace) {
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    settle();
    plane_settings.testbench.pkt_baf = tb_input_main.pkt_simple_override_baf_hdr = true;
    std::string lines;
    std::vector<u8> sent_in_turn;
    for (u8 n = 1; n <= 26; n++) {
        // The first payload byte carries the packet's number, so the order can be read off what is
        // sent.
        lines += line(n, arriving(port0, ip_udp("10.0.0.2", "10.1.0.1", {.payload = {n, 0, 0, 0}})));
        sent_in_turn.push_back(n);
    }
    ASSERT_EQ(packets(lines), std::nullopt);
    run("trace add pg-input 5");
    std::vector<u8> left;
    for (int batch = 0; batch < 2; batch++) {  // the bench streams 25 at a time
        if (batch) {
            // packets() has already made the streams of the first 25; packet 26 needs this call.
            ASSERT_EQ(tb_input_create_next_streams(), std::nullopt);
        }
        for (const auto& [port, bytes] : flow().sent) {
            // The lengths of the Ethernet, IPv4 and UDP headers.
            constexpr size_t payload_at = 14 + 20 + 8;
            EXPECT_EQ(port, port1.port->index);
            left.push_back(bytes.at(payload_at));
        }
    }
    EXPECT_EQ(left, sent_in_turn);
    EXPECT_THAT(run("show trace"), AllOf(HasSubstr("Packet 5\n"), Not(HasSubstr("Packet 6\n"))));
}

TEST_F(Testbench, RecordsWholeChainsOnOneLine) {
    std::filesystem::create_directory(root + "/npu_simulator.out");
    ASSERT_EQ(create_simout_files(), std::nullopt);
    tb_input_main.log_en = true;

    const frame_bytes bytes(5000, 0);  // of no fabric type, so the egress stage drops it
    vlib_buffer_t& buffer = *vlib_buffer_alloc();
    ASSERT_TRUE(vlib_buffer_append(buffer, bytes));
    vek_buffer(buffer).enter_graph({}, DST_FORMAT_FABRIC);
    vek_buffer(buffer).testbench_packet_id = 12;
    // Both dispositions are tried on the same buffer, which stays the test's to free. The media
    // file gets one line from the two.
    for (const vek_disp_e disposition : {DISP_DROP, DISP_PUNT_TPA}) {
        vek_buffer(buffer).disposition = disposition;
        process_tboutput_pkt(buffer);
    }
    vlib_buffer_free(buffer);
    ASSERT_EQ(pg_stream_add({.name = "fabric", .node = "tb-output-fab", .packet = {0xde, 0xad, 0xbe, 0xef}}),
              std::nullopt);
    flow();
    // Closing writes out what the streams still hold, so it has to come before the files are read.
    close_simout_files();

    EXPECT_EQ(
        read_file(root + "/npu_simulator.out/media_0_pkts_out"),
        "000000.00 ns : 0 in=FAB:CH0 from FILE out=MEDIA0:CH201 LEN=5000 ID=12/0 " + hex_text(bytes) + "\n");
    EXPECT_THAT(
        read_file(root + "/npu_simulator.out/gpm.fab.pkts.out"),
        Optional(HasSubstr("in=MEDIA0:CH3 from FILE out=UNASSIGNED:CH(N/A) LEN=4 ID=0/0 deadbeef\n")));
}

// Not a test: it makes examples/testbench and examples/testbench-record, when run at the top of the tree with
// --gtest_also_run_disabled_tests --gtest_filter='*WritesTheExample'. Both hold the same tables.
TEST_F(Testbench, DISABLED_WritesTheExample) {
    cp.route("10.1.0.0/16", cp.path(port1, neighbour));
    settle();
    const u8 network[] = {10, 1, 0, 0};
    // The number depends on the tables as they stand now, so it is looked up here and goes out
    // together with their image.
    const u32 leaf = vekfib_lookup<IPV4_TABLE_ID>(0, network);

    const auto write_tables = [&](const std::string& folder) {
        // The leaves share their memory with the paths and adjacencies.
        std::ofstream image(folder + "/SIM_NPU_rsrce_dram");
        for (const str_numbers_en table : {ING_UIDB_STR, EGR_UIDB_STR, IP_LEAF_STR, EGR_PORT_STR, WRED_STR}) {
            image << "# " << table_of(table).name << "\n";
            // Entries from 48 on are left out, so whatever the example's route uses must lie below
            // that.
            const u32 entries = std::min(table_index_bound(table, true), 48u);
            for (u32 at = 0; at < entries * table_of(table).entry_size; at += 16) {
                // The entries lie back to back from entry 0, so the same offset serves for the
                // source and for the address written.
                const u8* const block = table_entry_bytes(table, 0).data() + at;
                const auto word = [&](int n) { return load_be<u32>(block + 4 * n); };
                // Blocks of zeros are left out; a line of zeros would change nothing on reading,
                // as FillsTableMemory shows.
                if (word(0) | word(1) | word(2) | word(3))
                    image << fmt::format("{:x} {:x}: {:08x} {:08x} {:08x} {:08x} 0\n",
                                         u32(table_of(table).region_id), convert_index_to_ptr(table, 0) + at,
                                         word(0), word(1), word(2), word(3));
            }
        }
        std::ofstream(folder + "/SIM_NPU_rsrce_plu.tbm_in") << fmt::format("0 16 /0a010000 {:06x}\n", leaf);
        std::ofstream(folder + "/translated.tcam.in");
    };

    // Line packets, of which one has a route to the line: nothing is recorded of them.
    write_tables("examples/testbench");
    std::ofstream("examples/testbench/media0.packets")
        << line(1, udp(port0, "10.0.0.2", "10.1.0.1")) << line(2, udp(port0, "10.0.0.2", "10.2.0.1"));
    const std::ofstream no_fabric_packets("examples/testbench/fabric.packets");

    // Packets that the control plane injects to be routed in VRF 0. They come across the fabric, so the
    // egress stage routes them and sends them across it again, where they are recorded.
    write_tables("examples/testbench-record");
    const std::ofstream no_line_packets("examples/testbench-record/media0.packets");
    std::ofstream fabric("examples/testbench-record/fabric.packets");
    for (const u32 id : {1, 2, 3}) {
        const frame_bytes packet = ip_udp("10.0.0.2", fmt::format("10.1.0.{}", id));
        const punt_hdr_st inject = inject_header(PKT_DIR_INJECT_IPV4_INWARD)
                                       .set(punt_hdr_f::pkt_type, HVX_PKT_IPV4)
                                       .set(punt_hdr_f::pkt_len, packet.size());
        // Hex takes two digits a byte, so this is a fabric buffer header of zeros, with the inject
        // header and the packet behind it.
        fabric << fmt::format("0 ID{};{}{}{}\n", id, std::string(2 * fab_f::buffhdr_length, '0'),
                              hex_text(bytes_of(inject)), hex_text(packet));
    }
}

}  // namespace
}  // namespace fwd
