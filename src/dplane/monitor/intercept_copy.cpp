// The tail steps of lawful intercept: the envelope, and its way to the mediation device.
#include "dplane/entries.h"
#include "dplane/monitor/aside.h"
#include "dplane/monitor/intercept.h"
#include "dplane/qos/initial.h"
#include "lookup/tcam/classify.h"
#include "npu/fabric.h"
#include "npu/flow_hash.h"
#include "npu/label_stack.h"
#include "npu/transmit.h"
#include "tables/monitor/physical.h"

namespace fwd {

namespace {

using md_f = li_md_st;

constexpr u8 envelope_ttl = 255;
constexpr u16 envelope_id = 0xface;
constexpr size_t max_envelope_labels = 7;

// All that goes between the fabric header and the bytes that are taken from the packet.
template <class Family>
struct envelope {
    std::array<mpls_hdr_st, max_envelope_labels> labels;
    typename Family::header ip;
    udp_hdr_st udp;
    be32 ccc_id;
    decltype(intercept_state_st::front) front;
};

void write_header(ipv4_hdr_st& ip, const li_md_st& device, u32 udp_length) {
    const u16 length = sizeof ip + udp_length;
    ip = {.version_ihl = ip.no_options,
          .tos = device[md_f::tos],
          .total_length = be16(length),
          .id = be16(envelope_id),
          .ttl = envelope_ttl,
          .protocol = IP_PROTO_UDP,
          .checksum = be16(ipv4_incremental_checksum_long(device[md_f::partial_checksum], 0, length)),
          .src = be32(device[md_f::src_ip]),
          .dst = be32(device[md_f::dest_ip])};
}

void write_header(ipv6_hdr_st& ip, const li_md_st& device, u32 udp_length) {
    ip = {be32(6U << 28),
          be16(udp_length),
          IP_PROTO_UDP,
          envelope_ttl,
          device[md_f::ipv6_src_addr],
          device[md_f::ipv6_dest_addr]};
    ip.set_traffic_class(device[md_f::tos]);
}

u32 flow_hash(env_t env, const auto& ip, const li_md_st& device) {
    const u32 port = device[md_f::dest_port];
    const u32 term = (port << 16 | port) ^ IP_PROTO_UDP ^ device[md_f::sub_if_hdl];
    return hash_lb_addresses(env, ip, env->global_uidb_reg.ip_7tuple_lb_hash ? term : 0,
                             env->global_uidb_reg.router_id);
}

// Of the intercepted bytes, the first `front_length` are those that were put aside. `frame` carried them.
template <class Family>
packet_disposed send_copy(env_t env, u32 li_md_index, const u8* frame, u32 front_length) {
    const state_aside aside(env);
    aside.start_copy();
    const intercept_state_st& li = env->li;
    if (li.length == 0) return drop_packet(env, counter::ipv4_invalid_length_in_ingress);
    li_md_st device;
    if (!read_entry<LI_MD_STR>(li_md_index, device))
        return drop_packet(env, counter::drop_due_to_invalid_table_content);
    if (!Family::is_v6) li_count(env, device[md_f::tap_stats_id] + LI_STATS_COPIED);

    envelope<Family> out;
    const be16 port(device[md_f::dest_port]);
    out.udp = {port, port, be16(sizeof out.udp + sizeof out.ccc_id + li.length)};
    out.ccc_id.set(device[md_f::ccc_id]);
    out.front = li.front;
    write_header(out.ip, device, out.udp.length.value());

    const auto& outer = header_at<vlan_tag_st>(frame + ether_type_offset);
    env->internal_qos_info = initial_internal_qos(
        device[md_f::tos], outer.tpid == be16(ETHERTYPE_DOT1AD) && outer.drop_eligible());
    env->l3_raw_hash = flow_hash(env, out.ip, device);
    if (ip_ing_route_intercept(env, out.ip)) return {};

    if (impose_label_len(env) > sizeof out.labels)
        return drop_packet(env, counter::packet_memory_allocation_failure);
    const u8* const start =
        write_label_stack(env, start_of(out.ip), ip_precedence(device[md_f::tos]), mpls_max_ttl, true);
    return transmit(env,
                    {fabric_bytes(env->fabric_rewrite(), fab_f::uni::layout),
                     {start, out.front.data() + front_length},
                     li.payload + front_length,
                     li.length - front_length},
                    DISP_TO_FAB);
}

}  // namespace

void handle_li_ip_replication(env_t env) {
    const acl_li_st& line = tcam_result<LI_STR>(env->li.tcam_result_ptr);
    if (const u32 stats_ptr = line[acl_li_st::stats_ace_id]) li_count(env, stats_ptr + LI_STATS_COPIED);
    const auto send = line[acl_li_st::is_v6_encap] ? send_copy<ipv6_family> : send_copy<ipv4_family>;
    send(env, line[acl_li_st::li_md_index], env->pkt_start,
         std::min<u32>(env->li.front.size(), env->li.length));
}

void handle_li_l2_replication(env_t env) {
    send_copy<ipv4_family>(env, env->li.sub_li_tap_index, env->li.payload, 0);
}

}  // namespace fwd
