// The tail step of a sampled packet: its record, punted to the control plane.
#include "dplane/classify/keys.h"
#include "dplane/monitor/netflow.h"
#include "dplane/punt/injected.h"
#include "npu/route.h"
#include "wire/flow_record.h"

namespace fwd {

namespace {

// `sample` stores the stage as a flag that is set for egress, so a clear bit means that the packet
// was drawn at ingress.
bool at_ingress(env_t env) { return !env->nf.status.direction; }

// `inlined` is the front of the payload, which travels as a part of the record; `payload` is the rest.
template <class Data>
void punt_record(env_t env, const Data& data, const u8* payload, u32 max_payload, bytes_view inlined = {}) {
    // The inlined bytes count against the same maximum: with a limit of 100 and 20 bytes inlined,
    // at most 80 follow from the packet. The clamp works on signed numbers, so a payload start
    // past the end of the packet gives 0 and not a huge length.
    const u32 length = std::clamp<i32>(env->length_from(payload), 0, max_payload - inlined.size());
    struct {
        nfpkt_cmn_hdr_st header;
        Data data;
        decltype(classify_state_st::packet_save_area) inlined;
    } record{{.status = be32(std::bit_cast<u32>(env->nf.status)),
              .if_id = be32(at_ingress(env) ? env->input_ifh : env->output_ifh),
              .ifh_in = be32(env->input_ifh),
              .ifh_out = be32(env->output_ifh),
              .byte_count = be16(env->byte_count),
              .payload_byte_count = be16(inlined.size() + length)},
             data};
    std::ranges::copy(inlined, record.inlined.begin());
    // `inlined` is as large as the whole save area but is the last member, so the record is cut
    // right behind the bytes that were filled in.
    punt_netflow_record(env, at_ingress(env) ? stage::ing : stage::egr,
                        bytes_of(record).first(sizeof record.header + sizeof data + inlined.size()), payload,
                        length);
}

// Runs `punt` while the packet has `received` at `place`. A packet that is still needed gets its own back.
void as_received(env_t env, u8* place, bytes_view received, auto punt) {
    // The payload is punted straight out of the packet, so the received bytes have to lie there
    // while `punt` runs. The patch ends where the packet ends, even if more bytes were saved.
    const bytes_span changed =
        env->bytes_from(place).first(std::min(received.size(), env->bytes_from(place).size()));
    decltype(classify_state_st::packet_save_area) own;
    std::ranges::copy(changed, own.begin());
    std::copy_n(received.begin(), changed.size(), changed.begin());
    punt();
    // Without `keep_gpm` the received bytes simply stay in the packet.
    if (env->flags.keep_gpm) std::copy_n(own.begin(), changed.size(), changed.begin());
}

// The fields that the two IP records share.
template <class Data, class Header>
Data routing_data(env_t env, const Header& ip) {
    // The leaf starts as zeros, so a source without a route gives AS 0 and prefix length 0. The
    // search runs in `env->vrf_id`, which has to be set before the tail step.
    ip_ufib_leaf_st leaf{};
    if (const u32 index = lookup_source<family_of<Header>>(env, env->vrf_id, ip.src))
        read_entry<IP_LEAF_STR>(index, leaf);
    const route_origin source = origin_of(leaf);
    // The next hop and the destination's fields come from what forwarding left in `nf`. They keep
    // the values `sample` gave them if the packet never got as far as a route.
    return {.bgp_next_hop = be32(env->nf.bgp_next_hop),
            .dst_as = nfpkt_as_word(env->nf.dst_as_number),
            .src_as = nfpkt_as_word(source.as_number),
            .dst_prefix_len = env->nf.dst_prefix_len,
            .src_prefix_len = source.prefix_len};
}

void record_ipv4(env_t env) {
    const auto ip = zero_extended<ipv4_hdr_st>(env->bytes_from(env->nf.l3_hdr));
    auto data = routing_data<nfpkt_data_ipv4_st>(env, ip);
    data.vrf_id.set(env->vrf_id);
    data.src_ipaddr = ip.src;
    data.dst_ipaddr = ip.dst;
    data.protocol = ip.protocol;
    // At ingress the header may have been remarked since the draw, so the value noted then is
    // used; at egress the header shows what is sent.
    data.tos = at_ingress(env) ? env->orig_dscp : ip.tos;
    data.ip_frag = ip.is_fragment();
    data.ip_opt = ip.header_length() != sizeof ip;

    const ip_l4_info_st l4 = upper_layer(env, ip, env->nf.l3_hdr);
    // Measured against the length that the header claims: with a 20-byte header, ports need a
    // packet of at least 24 bytes and TCP flags one of at least 34.
    const auto covers = [&](size_t bytes) { return ip.header_length() + bytes <= ip.packet_length(); };
    // A first fragment still has its ports, so only the offset is tested here; the TCP flags below
    // are taken from whole packets only.
    if (has_ports(ip.protocol) && ip.fragment_offset() == 0 && covers(2 * sizeof(be16))) {
        data.src_port = l4.src_port;
        data.dst_port = l4.dst_port;
    }
    if (ip.protocol == IP_PROTO_TCP && !ip.is_fragment() && covers(offsetof(tcp_hdr_st, window)))
        data.tcp_flags = l4.tcp_flags;
    // The maximum of 0 means that an IPv4 record is fields alone, without any of the packet.
    punt_record(env, data, env->nf.l3_hdr, 0);
}

void record_ipv6(env_t env) {
    // The IPv6 record carries the packet itself from its header on, and not single fields. `ip` is
    // a copy, so setting the hop limit and traffic class back leaves the packet alone until
    // `as_received` lays the copy over it.
    auto ip = zero_extended<ipv6_hdr_st>(env->bytes_from(env->nf.l3_hdr));
    auto data = routing_data<nfpkt_data_ipv6_st>(env, ip);
    data.vrf_id.set(env->vrf_id);
    if (at_ingress(env)) {
        ip.set_ttl(env->orig_ttl_or_hlim);
        ip.set_traffic_class(env->orig_dscp);
    }
    as_received(env, env->nf.l3_hdr, bytes_of(ip),
                [&] { punt_record(env, data, env->nf.l3_hdr, nfpkt_max_payload); });
}

// ---- MPLS

using labels_view = std::span<const mpls_hdr_st>;

nfpkt_data_mpls_st label_data(labels_view stack, mpls_hdr_st lookup_label) {
    nfpkt_data_mpls_st data{.lookup_label = lookup_label};
    // A stack deeper than the record is cut from the bottom, and `num_labels` then tells how many
    // entries were copied, not how deep the stack was.
    data.num_labels = std::min(stack.size(), data.label.size());
    std::copy_n(stack.begin(), data.num_labels, data.label.begin());
    return data;
}

// The null labels above it were popped. A packet with an alert had no lookup.
mpls_hdr_st label_looked_up(labels_view stack) {
    constexpr size_t max_examined = 8;
    // Label 0 above label 24001 gives 24001. A reserved label at the bottom of the stack is
    // returned itself, since nothing lies below it. If neither turns up among the entries
    // examined, the result is an empty entry.
    for (const mpls_hdr_st entry : stack.first(std::min(stack.size(), max_examined))) {
        if (entry.label() == MPLS_ROUTER_ALERT) break;
        if (entry.label() > MPLS_MAX_RESERVED_LABEL || entry.eos()) return entry;
    }
    return {};
}

void record_mpls_ing(env_t env) {
    const classify_state_st& saved = env->classify;
    // The stack is read from the save area because forwarding may have swapped or popped the
    // labels in the packet by now.
    const bytes_view labelled =
        skip(bytes_view(saved.packet_save_area).first(saved.saved_pkt_hdr_len), saved.saved_pkt_l2_hdr_len);
    const labels_view stack = label_stack(labelled, max_watched_labels);
    const nfpkt_data_mpls_st data = label_data(stack, label_looked_up(stack));

    // `l3_hdr` is where the stack began when the packet was drawn, so this is the first byte
    // behind the labels as received. `received` is the saved copy of the bytes from there on.
    u8* const payload = env->nf.l3_hdr + env->nf.stack_length;
    const bytes_view received = skip(labelled, env->nf.stack_length);
    // With `mpls_to_l2` the packet is not patched: the saved bytes travel inside the record, and
    // the packet supplies only what follows them. Otherwise they are put back in place for the
    // time of the punt.
    if (env->flags.mpls_to_l2)
        punt_record(env, data, payload + received.size(), nfpkt_max_payload, received);
    else
        as_received(env, payload, received, [&] { punt_record(env, data, payload, nfpkt_max_payload); });
}

void record_mpls_egr(env_t env) {
    const labels_view stack = label_stack(env->bytes_from(env->nf.l3_hdr), max_watched_labels);
    nfpkt_data_mpls_st data = label_data(stack, env->mpls.lookup_label);
    // For a dropped packet the first slot shows the label that was looked up, whatever the stack
    // in the packet holds.
    if (env->nf.status.fwdg_status == NF_FWD_STATUS_DROP) data.label.front() = data.lookup_label;
    // The last slot then shows the deepest label seen instead of the next in order: were there
    // room for 3 of 5 labels, the record would show the first, the second and the fifth.
    if (env->flags.ing_te_nh_bkup_egr_sr_te_thread && stack.size() > data.label.size())
        data.label.back() = stack.back();
    punt_record(env, data, env->nf.l3_hdr + stack.size_bytes(), nfpkt_max_payload);
}

}  // namespace

void process_netflow(env_t env) {
    // The type noted at the draw decides, not the packet, which may have changed its kind since.
    // Labelled packets need two builders because the received stack is in the save area and the
    // sent one in the packet.
    switch (env->nf.status.type) {
    case NF_TYPE_RAW_V4: return record_ipv4(env);
    case NF_TYPE_RAW_V6: return record_ipv6(env);
    default: return at_ingress(env) ? record_mpls_ing(env) : record_mpls_egr(env);
    }
}

}  // namespace fwd
