// The lines of the software TCAM. A write runs while the workers forward: only its commit stops them,
// and only for as long as it takes to put the compiled group in place.
#include "lookup/tcam/tcam.h"

#include "dpa/tables/handlers.h"
#include "tables/tcam/vmr.h"

namespace fwd {

namespace {

constexpr debug_area debug = debug_area::tcam;
constexpr u32 line_bytes = sizeof(superkey_vmr_t);

// As many of the lines that a write declares as its body holds.
std::span<const superkey_vmr_t> lines_of(const dpa_msg_view& rx, u32 vmr_length) {
    const bytes_view bytes = rx.after<dpa_req_tcam_write_line_t>();
    return {reinterpret_cast<const superkey_vmr_t*>(bytes.data()),
            std::min<size_t>(vmr_length, bytes.size() / line_bytes)};
}

void dpa_log_show_vmr(const superkey_vmr_t& vmr) {
    for (const std::string& line : vmr_lines(vmr)) log_debug(debug, "{}\n", line);
}

}  // namespace

bool dpa_handle_tcam_attributes(const dpa_msg_view&, dpa_msg_t& tx) {
    tx.put(DPA_RES_TCAM_ATTRIBUTES, dpa_res_tcam_attributes_t{MAX_LOGICAL_TCAM_ID});
    for (u32 id = 0; id < MAX_LOGICAL_TCAM_ID; ++id) {
        dpa_tcam_attributes_t attributes{.max_groups = logical_tcams[id].max_groups,
                                         .max_VMRs = tcam_database[id].max_VMRs};
        set_field_text(attributes.description, logical_tcams[id].description);
        tx.append(bytes_of(attributes));
    }
    return true;
}

bool dpa_handle_write_tcam_line(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto request = rx.body<dpa_req_tcam_write_line_t>();
    const u32 tcam = request.logical_tcam_id, group = request.group_id;
    log_debug(debug,
              "   logical_tcam_id={} commit={} group_id={} lines_in_group={} start_line_num={} vmr_length={} "
              "size_of_vmr={} ({})\n",
              tcam, request.commit, group, request.lines_in_group, request.start_line_num, request.vmr_length,
              request.size_of_vmr, line_bytes);
    if (request.size_of_vmr != line_bytes) return dpa_error(tx, DPA_ERR_TCAM_WRITE);

    const auto lines = lines_of(rx, request.vmr_length);
    for (size_t i = 0; debug_on(debug) && i < lines.size(); ++i) {
        log_debug(debug, "VMR {}:\n", i);
        dpa_log_show_vmr(lines[i]);
    }

    if (!write_line(tcam, group, request.lines_in_group, request.start_line_num, request.vmr_length, lines))
        return dpa_error(tx, DPA_ERR_TCAM_WRITE);
    if (request.commit && !compile_group(tcam, group)) return dpa_error(tx, DPA_ERR_TCAM_COMPILE);
    return no_reply;
}

bool dpa_handle_read_tcam_line(const dpa_msg_view& rx, dpa_msg_t& tx) {
    const auto [tcam, group, start_line_num, vmr_length] = rx.body<dpa_req_tcam_read_line_t>();
    log_debug(debug, "   logical_tcam_id={} group_id={} start_line_num={} vmr_length={}\n", tcam, group,
              start_line_num, vmr_length);

    constexpr size_t line_space = 65496;
    const auto lines = read_line(tcam, group, start_line_num, vmr_length, line_space);
    if (!lines) return dpa_error(tx, DPA_ERR_TCAM_READ);

    tx.put(DPA_RES_TCAM_READ_LINE,
           dpa_res_tcam_read_line_t{tcam, group, lines->lines_in_group, start_line_num,
                                    u32(lines->vmr.size()), line_bytes});
    for (const superkey_vmr_t& line : lines->vmr) tx.append(bytes_of(line));
    return true;
}

}  // namespace fwd
