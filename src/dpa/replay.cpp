// Programs the tables from recorded messages, through the same handlers as a control plane would.
#include <memory>

#include "base/files.h"
#include "dpa/agent.h"
#include "dpa/dispatch.h"
#include "dpa/show/show.h"
#include "dpa/simulation.h"
#include "tables/tcam_ids.h"

namespace fwd {

namespace {

constexpr dpa_msg_e recordable[] = {DPA_INSERT_DIRECT_TABLE_ENTRY, DPA_REMOVE_DIRECT_TABLE_ENTRY,
                                    DPA_INSERT_HASH_TABLE_ENTRY, DPA_REMOVE_HASH_TABLE_ENTRY,
                                    DPA_WRITE_TCAM_LINE};

// The recorded lines of a TCAM with a single group have gaps, and a line left unwritten would match
// everything. So each line moves up to follow the one before.
void pack_tcam_line(dpa_msg_t& msg) {
    static std::array<u32, TCAM_ID_EDPL + 1> num_li_vmr;
    auto write = msg.view().body<dpa_req_tcam_write_line_t>();
    const u32 tcam = write.logical_tcam_id;
    if (tcam != TCAM_ID_IPV4_LI && tcam != TCAM_ID_IPV6_LI && tcam != TCAM_ID_EDPL) return;

    const u32 next_line = num_li_vmr[tcam]++;
    if (write.start_line_num <= next_line) return;
    write.lines_in_group -= write.start_line_num - next_line;
    write.start_line_num = next_line;
    msg.update(write);
}

// Takes the next record off the front of `rest`.
maybe_error read_record(bytes_view& rest, dpa_msg_t& msg) {
    const auto hdr = zero_extended<dpa_msg_hdr_t>(rest);
    if (rest.size() >= sizeof hdr && !std::count(std::begin(recordable), std::end(recordable), hdr.msg_type))
        return failure("DPA Msg Type not supported from testbench: msg_type {}\n", u32(hdr.msg_type));
    if (hdr.msg_data_len <= sizeof hdr || hdr.msg_data_len > std::min(rest.size(), sizeof msg))
        return failure("Error while reading dpa msg: msg_type {} rc 0\n", u32(hdr.msg_type));

    msg.hdr = {.msg_type = hdr.msg_type, .msg_tag = hdr.msg_tag};
    msg.append(rest.first(hdr.msg_data_len).subspan(sizeof hdr));
    rest = rest.subspan(hdr.msg_data_len);
    return {};
}

maybe_error replay(std::string_view action, std::string_view before, std::string_view after) {
    fmt::print("Testbench DPA {}\n", before);
    const auto file = fmt::format("{}/dpa_msg_{}.entries.out.bin", plane_settings.testbench.simout, action);
    if (auto error = dpa_init_tb_dpa_msg(file)) return error;
    fmt::print("Testbench DPA {}\n", after);
    if (!plane_settings.tb_test_remove_dpa) return {};

    // So that a reader can see that a removal gives everything back.
    cli_output out;
    dpa_print_indexq_descriptor(out);
    if (action == "remove") {
        out.line("Host Bucket Infra....");
        dpa_print_bucket_chain(out, true);
    }
    fmt::print("{}", out.text);
    return {};
}

}  // namespace

maybe_error dpa_init_tb_dpa_msg(const std::string& filename) {
    const auto file = read_file(filename);
    if (!file) return failure("Couldn't open testbench DPA file {}\n", filename);

    const auto request = std::make_unique<dpa_msg_t>(), reply = std::make_unique<dpa_msg_t>();
    for (bytes_view rest(reinterpret_cast<const u8*>(file->data()), file->size()); !rest.empty();) {
        if (auto error = read_record(rest, *request)) return error;
        if (request->hdr.msg_type == DPA_WRITE_TCAM_LINE) pack_tcam_line(*request);

        barrier_state_t barrier;
        if (dpa_handle_rx_msg(request->view(), *reply, barrier) && reply->hdr.msg_type == DPA_ERROR)
            return failure("Error while processing dpa msg : msg_type {} rc {}\n", u32(request->hdr.msg_type),
                           u32(reply->view().body<dpa_error_t>().error_type));
    }
    return {};
}

maybe_error dpa_replay_testbench_messages() {
    if (plane_settings.testbench.simout.empty())
        return failure("Couldn't open testbench DPA file {}\n", "without a \"simout\" directory");

    constexpr std::string_view done = "entry processing Done....";
    if (auto error = replay("insert", "enabled for entries processing only", done)) return error;
    if (!plane_settings.tb_test_remove_dpa) return {};

    if (auto error = replay("remove", "'remove' testing enabled for entries processing only",
                            "'remove' testing entry processing Done...."))
        return error;
    return replay("insert", "reprogramming entries....", done);
}

}  // namespace fwd
