// "tb-output-fab" is the fabric, for a packet that the egress stage sends across it again; also without the
// test bench.
#include "testbench/output.h"

#include <utility>

#include "npu/metadata.h"
#include "npu/settings.h"
#include "testbench/testbench.h"
#include "testbench/trace.h"

namespace fwd {

namespace {

struct output_file {
    const char* name;
    const char* kind;  // for the error
    std::FILE* stream = nullptr;
};
enum { LINE, FAB, PUNT, RECYCLE, TRACE, STATS, PRINT };
output_file files[] = {
    {"media_0_pkts_out", "output packet"},
    {"gpm.fab.pkts.out", "output packet"},
    {"to_cpu_pkts_out", "output packet"},
    {"rc_pkts_out", "output packet"},
    {"miscTrace", "output"},
    {"stats_out", "stats output"},
    {"C0_cr_0.out.0", "print output"},
};

// In one write, so that the records of several workers do not mingle.
FWD_COLD void write_record(const output_file& file, std::string_view route, const vlib_buffer_t& buffer) {
    std::vector<u8> bytes(std::min(buffer.length_in_chain(), MAX_PACKET_SIZE));
    vlib_buffer_read(buffer, 0, bytes);
    const std::string record = fmt::format("000000.00 ns : 0 {} LEN={} ID={}/0 {}\n", route, bytes.size(),
                                           vek_buffer(buffer).testbench_packet_id, hex_text(bytes));
    if (file.stream) std::fputs(record.c_str(), file.stream);
}

// Only tables that form a cycle send a packet round this often.
constexpr u8 max_fabric_trips = 16;

enum fab_next_e : u32 { TB_OUTPUT_FAB_NEXT_DROP, TB_OUTPUT_FAB_NEXT_VEKEGRESS };
enum fab_error_e : u32 { RECEIVED, DROP, FABRIC_LOOP };

void tb_output_fab_node_fn(vlib_node_runtime_t& node, vlib_frame_t frame) {
    for (const u32 index : frame) {
        vlib_buffer_t& buffer = vlib_get_buffer(index);
        if (tb_input_main.log_en)
            write_record(files[FAB], "in=MEDIA0:CH3 from FILE out=UNASSIGNED:CH(N/A)", buffer);
        if (++vek_buffer(buffer).fabric_trips <= max_fabric_trips)
            node.enqueue(TB_OUTPUT_FAB_NEXT_VEKEGRESS, index);
        else
            node.drop(index, FABRIC_LOOP);
    }
    node.count(RECEIVED, frame.size());
}

const graph_node tb_output_fab{{.name = "tb-output-fab",
                                .function = tb_output_fab_node_fn,
                                .next = node_rows<fab_next_e>({
                                    {TB_OUTPUT_FAB_NEXT_DROP, "error-drop"},
                                    {TB_OUTPUT_FAB_NEXT_VEKEGRESS, "vek-egress"},
                                }),
                                .errors = node_rows<fab_error_e>({
                                    {RECEIVED, "packets received"},
                                    {DROP, "tb-output-fab Drop"},
                                    {FABRIC_LOOP, "fabric loop drop"},
                                }),
                                .trace = format_tb_trace}};

}  // namespace

maybe_error create_simout_files() {
    static bool created;
    if (std::exchange(created, true)) return {};
    for (output_file& file : files) {
        const std::string path =
            fmt::format("{}/npu_simulator.out/{}", plane_settings.testbench.simout, file.name);
        file.stream = std::fopen(path.c_str(), "w+");
        if (!file.stream) return failure("tb-input: Couldn't open {} file {}\n", file.kind, path);
    }
    return {};
}

void close_simout_files() {
    for (output_file& file : files)
        if (file.stream) std::fclose(std::exchange(file.stream, nullptr));
}

std::FILE* get_print_fp() { return files[PRINT].stream; }

void process_tboutput_pkt(const vlib_buffer_t& buffer) {
    constexpr u32 punt_channel = 200, tpa_channel = 201;
    const auto to_channel = [&](u32 channel) {
        write_record(files[LINE], fmt::format("in=FAB:CH0 from FILE out=MEDIA0:CH{}", channel), buffer);
    };
    switch (vek_buffer(buffer).disposition) {
    case DISP_TO_LINE: return to_channel(vek_buffer(buffer).port_index);
    case DISP_PUNT: return to_channel(punt_channel);
    case DISP_PUNT_TPA: return to_channel(tpa_channel);
    case DISP_RECYCLE: return write_record(files[RECYCLE], "in=RC:CH0 from RECYCLE out=RC:CH(N/A)", buffer);
    default: return;
    }
}

}  // namespace fwd
