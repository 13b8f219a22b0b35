#include "dplane/oam/rmi.h"

#include "dplane/entries.h"
#include "dplane/oam/common.h"
#include "npu/locks.h"
#include "npu/transmit.h"
#include "tables/inject/physical.h"
#include "tables/memory.h"
#include "wire/oam.h"

namespace fwd {

namespace {

using rmi_f = hvx_rmi_header_t;
using mcb_f = rmi_mcb_t;

constexpr u32 flowlock_rmi = 184;
constexpr u16 answer_udp_length = sizeof(udp_hdr_st) + sizeof(rmi_f);

// The datagram around the header; null unless all of it lies in the packet.
struct rmi_datagram {
    ipv4_hdr_st* ip;
    udp_hdr_st* udp;
};

std::optional<rmi_datagram> datagram_of(env_t env, u8* rmi) {
    u8* const udp = rmi - sizeof(udp_hdr_st);
    u8* const ip = udp - sizeof(ipv4_hdr_st);
    if (ip < env->pkt_start + sizeof(ether_hdr) || env->bytes_from(rmi).size() < sizeof(rmi_f))
        return std::nullopt;
    return rmi_datagram{&header_at<ipv4_hdr_st>(ip), &header_at<udp_hdr_st>(udp)};
}

// Turns the packet into the answer, up to and with the header, and sends it: a copy if it is kept.
void acknowledge(env_t env, const rmi_datagram& datagram, u8* rmi) {
    auto& eth = header_at<ether_hdr>(env->pkt_start);
    std::swap(eth.dst, eth.src);
    std::swap(datagram.ip->src, datagram.ip->dst);
    std::swap(datagram.udp->src_port, datagram.udp->dst_port);
    datagram.udp->length.set(answer_udp_length);
    datagram.ip->total_length.set(sizeof(ipv4_hdr_st) + answer_udp_length);
    datagram.ip->compute_checksum();
    set_udp_checksum(*datagram.ip, *datagram.udp, answer_udp_length);
    transmit(env, {{}, {}, env->pkt_start, u32(rmi + sizeof(rmi_f) - env->pkt_start)}, DISP_PUNT);
    env->next_flowlock_id = 0;
    env->flags.keep_gpm = false;
}

}  // namespace

void process_rmi_rx(env_t env, u8* rmi_ptr) {
    const auto datagram = datagram_of(env, rmi_ptr);
    if (!datagram) return void(drop_packet(env, counter::packet_format_could_not_be_determined));
    rmi_f& header = rmi_f::at(rmi_ptr);
    const u32 client = header[rmi_f::client_id];
    mcb_f* const channel = table_entry<RMI_MCB_STR>(client);
    if (!channel) {
        count_drop(env, counter::rmi_no_callback_implemented_for_client);
        return void(drop_packet_no_counter(env));
    }

    bool data = false;
    {
        const auto held = npu_acquire_mutex(default_lock, convert_index_to_ptr(RMI_MCB_STR, client));
        mcb_f record = *channel;
        const u16 seq = header[rmi_f::seq_num], next = u16(record[mcb_f::last_ack] + 1);
        const bool ack = header[rmi_f::ack];
        switch (header[rmi_f::type]) {
        case RMI_TYPE_SYNC_RESP:
            if (!ack) count_drop(env, counter::rmi_invalid_sync_response_received);
            if (ack && seq == next)
                *channel = record.set(mcb_f::last_ack, seq).set(mcb_f::state, RMI_STATE_OPEN);
            return void(drop_packet_no_counter(env));
        case RMI_TYPE_CLOSE:
            if (ack) count_drop(env, counter::rmi_invalid_close_received);
            if (ack || seq != next) return void(drop_packet_no_counter(env));
            *channel =
                record.set(mcb_f::last_ack, seq).set(mcb_f::state, RMI_STATE_CLOSED).set(mcb_f::valid, 0);
            header.set(rmi_f::ack, 1);
            break;
        case RMI_TYPE_SYNC_REQ:
            *channel = record.set(mcb_f::state, RMI_STATE_SYNC_ANSWERED)
                           .set(mcb_f::valid, 1)
                           .set(mcb_f::remote_seq_num, seq)
                           .set(mcb_f::last_ack, seq);
            header.set(rmi_f::type, RMI_TYPE_SYNC_RESP).set(rmi_f::seq_num, record[mcb_f::local_seq_num]);
            break;
        case RMI_TYPE_DATA:
            // An unexpected number leaves the channel as it is.
            if (ack || seq != next) return void(drop_packet_no_counter(env));
            *channel = record.set(mcb_f::last_ack, seq);
            env->flags.keep_gpm = true;  // the data outlives its acknowledgement
            env->next_flowlock_id = flowlock_rmi;
            header.set(rmi_f::ack, 1);
            data = true;
            break;
        }
    }
    acknowledge(env, *datagram, rmi_ptr);
    if (data) rmi_client_callback(env, rmi_ptr);
}

void rmi_client_callback(env_t env, u8* rmi_hdr) {
    if (rmi_f::at(rmi_hdr)[rmi_f::client_id] == RMI_CLIENT_ID_TEST)
        return process_npu_message(env, rmi_hdr + rmi_f::data_offset);
    count_drop(env, counter::rmi_no_callback_implemented_for_client);
    drop_packet_no_counter(env);
}

}  // namespace fwd
