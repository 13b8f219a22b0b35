#include "controlplane/monitors.h"

namespace fwd {

namespace {

u32 add_session(control_plane& cp, bool by_port, u16 source, const cp_xid& destination, u16 size) {
    using key = hvx_span_fwd_key_st;
    using f = hvx_span_fwd_res_st;
    const u32 counters = cp.allocate_counters(2);
    cp.insert<HVY_TID_SPAN_FWD>(key{}.set(key::src_type, by_port).set(key::src_index, source),
                                f{}.set(f::span_dxid, destination.raw())
                                    .set(f::partial_pkt_size, size)
                                    .set(f::stats_ptr, hvx_lptr_t::of(counters)));
    return counters;
}

// Calls `change` with the interface's record of that direction, as a type to name fields by.
void by_direction(direction way, auto in, auto out, auto change) {
    way == direction::in ? change(in) : change(out);
}

}  // namespace

u32 mirror(control_plane& cp, cp_interface& source, direction way, const cp_xid& destination, u16 size) {
    const auto enable = [&]<class Record>(const Record&) { source.set(Record::span_en_bit, 1); };
    if (source.layer2)
        by_direction(way, source.l2_ingress, source.l2_egress, enable);
    else
        by_direction(way, source.ingress, source.egress, enable);
    return add_session(cp, false, source.uidb_index, destination, size);
}

u32 mirror_port(control_plane& cp, cp_interface& source, const cp_xid& destination, u16 size) {
    source.set(uidb_global_ingress_log_st::port_sample_span, 1);
    return add_session(cp, true, source.port->index, destination, size);
}

void sample_flows(cp_interface& interface, direction way, u32 interval) {
    const u16 value = 0x10000 / interval - 1;
    by_direction(way, interface.ingress, interface.egress, [&]<class Record>(const Record&) {
        interface.set(Record::nf_ipv4_sampling_period, value).set(Record::ipv4_snf_samp_en_bit, 1);
        interface.set(Record::nf_ipv6_sampling_period, value).set(Record::ipv6_snf_samp_en_bit, 1);
        interface.set(Record::nf_mpls_sampling_period, value).set(Record::mpls_snf_samp_en_bit, 1);
    });
}

cp_mediation_device add_mediation_device(control_plane& cp, const mediation_options& options) {
    using f = li_md_table_st;
    f device{};
    device.set(f::tos, options.tos).set(f::dest_port, options.port).set(f::ccc_id, options.content_id);
    device.set(f::tap_stats_id, hvx_lptr_t::of(cp.allocate_counters(2)));
    if (options.address.is_v6) {
        device.set(f::is_v6_encap, 1);
        device.set(f::ipv6_src_addr, options.source.address).set(f::ipv6_dest_addr, options.address.address);
    } else {
        // The forwarding plane adds only the length to the checksum of the envelope's header.
        ipv4_hdr_st envelope{.version_ihl = ipv4_hdr_st::no_options,
                             .tos = options.tos,
                             .id = be16(0xface),
                             .ttl = 255,
                             .protocol = IP_PROTO_UDP,
                             .src = be32(load_be<u32>(options.source.address.data())),
                             .dst = be32(load_be<u32>(options.address.address.data()))};
        envelope.compute_checksum();
        device.set(f::partial_checksum, envelope.checksum.value());
        device.set(f::ipv4_src_addr, envelope.src.value()).set(f::ipv4_dest_addr, envelope.dst.value());
    }
    return cp.add<HVY_TID_LI_MD>(device);
}

hvx_acl_ipv4_li_result_log_st intercept_to(control_plane& cp, const cp_mediation_device& device) {
    using f = hvx_acl_ipv4_li_result_log_st;
    return f{}
        .set(f::valid, 1)
        .set(f::is_v6_encap, device.record[li_md_table_st::is_v6_encap])
        .set(f::li_md_index, device.handle())
        .set(f::stats_ace_id, hvx_lptr_t::of(cp.allocate_counters(2)));
}

void intercept(cp_interface& circuit, direction way, const cp_mediation_device& device) {
    by_direction(way, circuit.l2_ingress, circuit.l2_egress, [&]<class Record>(const Record&) {
        circuit.set(Record::sub_li_tap_index, device.index).set(Record::sub_li_en_bit, 1);
    });
}

void write_loopback_rules(control_plane& cp, const std::vector<tcam_match>& rules) {
    std::vector<superkey_vmr_t> lines;
    for (const tcam_match& rule : rules) lines.push_back(rule.then(hvx_edpl_tcam_result_log_st{}));
    cp.write_tcam(TCAM_ID_EDPL, 0, lines);
}

}  // namespace fwd
