// Translates hardware BFD sessions, and assembles their packets.
#include "tables/bfd/logical.h"
#include "tables/bfd/physical.h"
#include "tables/bfd/tables.h"
#include "tables/translate/frame.h"

namespace fwd {
namespace {

using parts_f = hvx_hwbfd_packet_parts_st;

constexpr size_t max_template_length = 108;

trans_layer_rc hvx_xlate_hwbfd_session_key(const hvx_hwbfd_session_key_st& in, hwbfd_session_key_st& out) {
    out.copy(in, hwbfd_session_key_st::is_echo, hwbfd_session_key_st::discriminator);
    return OK_pushHW;
}

trans_layer_rc hvx_xlate_hwbfd_session_rslt(const hvx_hwbfd_session_result_st& in, hwbfd_hash_result_st& out,
                                            handle_resolver resolve) {
    out.set(hwbfd_hash_result_st::session_pointer,
            resolve(HWBFD_ASYNC_SESSION_STR, in[hvx_hwbfd_session_result_st::session_ctx_hndl]));
    return OK_pushHW;
}

hwbfd_session_type_e session_type_of(bfd_pd_rxtx_info_t type) {
    switch (type) {
    case BFD_PD_SH_IPV4:
    case BFD_PD_SH_IPV4_ECHO:
    case BFD_PD_IETFBOB_IPV4: return HWBFD_SESSION_IPV4;
    case BFD_PD_SH_IPV6:
    case BFD_PD_SH_IPV6_ECHO:
    case BFD_PD_IETFBOB_IPV6: return HWBFD_SESSION_IPV6;
    case BFD_PD_MPLSTP_PRE: return HWBFD_SESSION_MPLS_TP;
    default: return HWBFD_SESSION_NONE;
    }
}

bool is_async_only(bfd_pd_rxtx_info_t type) { return type == BFD_PD_SH_IPV4 || type == BFD_PD_SH_IPV6; }
bool is_echo_only(bfd_pd_rxtx_info_t type) {
    return type == BFD_PD_SH_IPV4_ECHO || type == BFD_PD_SH_IPV6_ECHO;
}

trans_layer_rc put_session(const hvx_hwbfd_host_ctx_st& in, u32 tx_template, hwbfd_host_st& out) {
    using from = hvx_hwbfd_host_ctx_st;
    using f = hwbfd_host_st;
    out.set(f::discriminator, in[from::local_discr])
        .set(f::enable, !in[from::disable])
        .set(f::session_type, session_type_of(in[from::pd_info_type]))
        .set(f::tx_template_ptr, tx_template);
    return out[f::session_type] == HWBFD_SESSION_NONE ? Not_OK : OK_pushHW;
}

trans_layer_rc hvx_xlate_hwbfd_async_session_ctx_rslt(const hvx_hwbfd_async_session_ctx_result_st& in,
                                                      hwbfd_async_st& out, handle_resolver resolve) {
    using from = hvx_hwbfd_async_session_ctx_result_st;
    using f = hwbfd_host_st;
    hwbfd_host_st& host = out.ref(hwbfd_async_st::host);
    host.copy(in[from::host_ctx], f::ipv6_udp_checksum, f::rx_next_punt, f::start_detection);
    return put_session(in[from::host_ctx], resolve(HWBFD_ASYNC_PACKET_STR, in[from::hwbfd_async_pkt_hndl]),
                       host);
}

trans_layer_rc hvx_xlate_hwbfd_echo_session_ctx_rslt(const hvx_hwbfd_echo_session_ctx_result_st& in,
                                                     hwbfd_echo_st& out, handle_resolver resolve) {
    using from = hvx_hwbfd_echo_session_ctx_result_st;
    using f = hwbfd_host_st;
    if (is_async_only(in[from::host_ctx / hvx_hwbfd_host_ctx_st::pd_info_type])) return Not_OK;
    hwbfd_host_st& host = out.ref(hwbfd_echo_st::host);
    host.copy(in, f::latency_threshold)
        .set(f::exceed_limit, in[from::latency_pkt_cnt])
        .set(f::async_session_ptr, resolve(HWBFD_ASYNC_SESSION_STR, in[from::async_hwbfd_ctx]));
    return put_session(in[from::host_ctx], resolve(HWBFD_ECHO_PACKET_STR, in[from::hwbfd_echo_pkt_hndl]),
                       host);
}

// Adds the first `length` bytes of a part to the packet, if the part has them and the packet room.
bool append(hwbfd_packet_st& out, bytes_view part, size_t length) {
    const size_t start = out[hwbfd_packet_st::length];
    if (length > part.size() || start + length > max_template_length) return false;
    std::copy_n(part.begin(), length, out.ref(hwbfd_packet_st::pkt).begin() + start);
    out.set(hwbfd_packet_st::length, start + length);
    return true;
}

bool append(hwbfd_packet_st& out, bytes_view part) { return append(out, part, part.size()); }

bool append_transport(const parts_f& in, hwbfd_session_type_e type, hwbfd_packet_st& out) {
    switch (type) {
    case HWBFD_SESSION_IPV4:
        return append(out, in[parts_f::ipv4_header]) && append(out, in[parts_f::udp_header]);
    case HWBFD_SESSION_IPV6:
        return append(out, in[parts_f::ipv6_header]) && append(out, in[parts_f::udp_header]);
    case HWBFD_SESSION_MPLS_TP:
        return in[parts_f::encap_bytes] && append(out, in[parts_f::mpls_tp_encap], in[parts_f::encap_bytes]);
    default: return false;
    }
}

// Everything in front of the BFD payload.
bool put_headers(const parts_f& in, bfd_pd_rxtx_info_t type, hwbfd_packet_st& out) {
    using f = hwbfd_packet_st;
    if (!append(out, in[parts_f::mac_string], in[parts_f::mac_len]) ||
        !append_transport(in, session_type_of(type), out))
        return false;
    out.set(f::coherency_always_1, 1)
        .set(f::layer3_start, in[parts_f::mac_len])
        .set(f::bfd_start, out[f::length])
        .copy(in, f::output_ifh);
    return true;
}

trans_layer_rc hvx_xlate_hwbfd_async_session_pkt_rslt(const hvx_hwbfd_async_session_pkt_result_st& in,
                                                      hwbfd_packet_st& out) {
    using from = hvx_hwbfd_async_session_pkt_result_st;
    const auto type = in[from::pd_info_type];
    if (is_echo_only(type) || !put_headers(in[from::parts], type, out)) return Not_OK;
    out.set(hwbfd_packet_st::p_flag, in[from::tx_p_flag])
        .set(hwbfd_packet_st::f_count, in[from::tx_f_clear_counter]);
    return append(out, in[from::parts / parts_f::bfd_pak]) ? OK_pushHW : Not_OK;
}

// The data plane writes the payload of each echo itself.
trans_layer_rc hvx_xlate_hwbfd_echo_session_pkt_rslt(const hvx_hwbfd_echo_session_pkt_result_st& in,
                                                     hwbfd_packet_st& out) {
    using from = hvx_hwbfd_echo_session_pkt_result_st;
    const auto type = in[from::pd_info_type];
    if (is_async_only(type) || type == BFD_PD_MPLSTP_PRE) return Not_OK;
    return put_headers(in[from::parts], type, out) ? OK_pushHW : Not_OK;
}

constexpr dispatch_row rows[] = {
    dispatch<bfd_tables, HWBFD_HASH_RSLT_STR, hvx_xlate_hwbfd_session_key, hvx_xlate_hwbfd_session_rslt>,
    dispatch<bfd_tables, HWBFD_ASYNC_SESSION_STR, hvx_handle_key_xlate,
             hvx_xlate_hwbfd_async_session_ctx_rslt>,
    dispatch<bfd_tables, HWBFD_ECHO_SESSION_STR, hvx_handle_key_xlate, hvx_xlate_hwbfd_echo_session_ctx_rslt>,
    dispatch<bfd_tables, HWBFD_ASYNC_PACKET_STR, hvx_handle_key_xlate,
             hvx_xlate_hwbfd_async_session_pkt_rslt>,
    dispatch<bfd_tables, HWBFD_ECHO_PACKET_STR, hvx_handle_key_xlate, hvx_xlate_hwbfd_echo_session_pkt_rslt>,
};

}  // namespace

dispatch_rows bfd_rows() { return rows; }

}  // namespace fwd
