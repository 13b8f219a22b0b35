#include "dplane/inject/preroute_encap.h"

#include "dplane/line.h"

namespace fwd {

namespace {

// Answers where the packet goes. The interface counts it with its multicast, whatever the destination.
template <class Family>
mac_addr_t take_ip_packet(env_t env, const preroute_request& request, const u8* packet) {
    const auto& ip = header_at<typename Family::header>(packet);
    const u32 pair = Family::multicast_output_stat;
    count_pair(env, env->egr_uidb[uidb_egr_st::stats_p] + pair, ip.packet_length());

    const mac_addr_t given = request.header[preroute_f::dst_mac];
    if (Family::is_v6 && (request.pppoe || request.header[preroute_f::use_vlan_tags])) return given;
    if (is_multicast(ip.dst)) return group_mac(ip.dst);
    return given == mac_addr_t{} ? broadcast_mac : given;
}

class header_writer {
public:
    explicit header_writer(u8* start) : start_(start), end_(start) {}

    template <class Part>
    void add(const Part& part) {
        store_le<Part>(end_, part);
        end_ += sizeof part;
    }
    bytes_view bytes() const { return {start_, end_}; }

private:
    u8 *start_, *end_;
};

// The interface's tags with the packet's priority, unless the header brings tags of its own.
void add_vlan_tags(header_writer& out, const uidb_egr_st& interface, const preroute_request& request,
                   bool own) {
    const qos_info16_st qos = request.inject[punt_hdr_f::qos_info];
    const auto add = [&](vlan_info tag, u16 given) {
        out.add(own ? tag.set(vlan_info::tag, given)
                    : tag.set(vlan_info::cos, qos.qos_cos).set(vlan_info::de, qos.qos_de));
    };
    if (!interface[egr_l3_f::vlan_tag1_en]) return;
    add(interface[egr_l3_f::tag1], request.header[preroute_f::vlan_tag_outer]);
    if (interface[egr_l3_f::vlan_tag2_en])
        add(interface[egr_l3_f::tag2], request.header[preroute_f::vlan_tag_inner]);
}

void add_llc(header_writer& out, u16 pdu_length) {
    constexpr std::array<u8, 3> osi_llc{0xfe, 0xfe, 0x03};
    out.add(be16(pdu_length == ETHERTYPE_JUMBO_LLC ? pdu_length : pdu_length + sizeof osi_llc));
    out.add(osi_llc);
}

void add_pppoe(header_writer& out, u16 session, u32 packet_length) {
    out.add(be16(ETHERTYPE_PPPOE_SESSION));
    out.add(pppoe_hdr_st::make(session, PPP_IPV6, packet_length));
}

}  // namespace

bytes_view preroute_build_encap(env_t env, const preroute_request& request, const u8* packet, u32 length,
                                bool bvi) {
    const preroute_hdr_st& header = request.header;
    const u8 type = request.inject[punt_hdr_f::pkt_type];
    const bool osi = type == HVX_PKT_OSI, own_source = osi || header[preroute_f::use_src_mac];

    header_writer out(env->packet_rewrite.data());
    out.add(osi                             ? header[preroute_f::dst_mac]
            : type == HVX_PKT_IPV6_PREROUTE ? take_ip_packet<ipv6_family>(env, request, packet)
                                            : take_ip_packet<ipv4_family>(env, request, packet));
    out.add(own_source ? header[preroute_f::src_mac]
            : bvi      ? env->egr_uidb_ext[egr_ext_l3_f::bvi::smac]
                       : env->egr_port[egress_port_st::if_mac]);
    if (!bvi && env->egr_port[egress_port_st::satellite_port_flag]) out.add(satellite_tag(env->egr_port));
    add_vlan_tags(out, env->egr_uidb, request, header[preroute_f::use_vlan_tags] && !own_source);

    if (osi)
        add_llc(out, header[preroute_f::etype_or_len]);
    else if (request.pppoe)
        add_pppoe(out, request.pppoe_id, length);
    else
        out.add(be16(header[preroute_f::etype_or_len]));
    return out.bytes();
}

}  // namespace fwd
