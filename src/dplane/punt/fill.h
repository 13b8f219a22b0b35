// What the handlers share: the few ways to describe a packet in hand, the fate that its flow record
// reports, and the guard under which it looks as it did on arrival.
#pragma once

#include "dplane/punt/punt.h"

namespace fwd {

// How a punt ends a sampled packet: as discarded, as taken in, or (by default) not at all.
struct flow_fate {
    nfpkt_fwdg_status_e status = NF_FWD_STATUS_UNKNOWN;
    u8 reason = 0;

    constexpr flow_fate() = default;
    constexpr flow_fate(nfpkt_drop_reason_e why) : status(NF_FWD_STATUS_DROP), reason(why) {}
    constexpr flow_fate(nfpkt_consume_reason_e why) : status(NF_FWD_STATUS_CONSUME), reason(why) {}

    void record(env_t env) const {
        if (status != NF_FWD_STATUS_UNKNOWN) record_netflow_reason(env, status, reason);
    }
};

// Puts back what forwarding has changed in a header. If the packet is still being kept when the guard
// ends, the changes return, and forwarding goes on from where it was.
class as_received {
public:
    as_received(env_t env, ipv4_hdr_st& ip, u8 ttl);
    as_received(env_t env, ipv6_hdr_st& ip, u8 hop_limit);
    as_received(env_t env, mpls_hdr_st& top);
    template <class Header>
    as_received(env_t env, Header& ip) : as_received(env, ip, env->orig_ttl_or_hlim) {}

    as_received(const as_received&) = delete;
    ~as_received() {
        if (env_->flags.keep_gpm) undo();
    }

    void undo() { std::memcpy(header_.data(), saved_, header_.size()); }
    void make_permanent() { header_ = header_.first(0); }

private:
    as_received(env_t env, bytes_span header);

    env_t env_;
    bytes_span header_;
    u8 saved_[offsetof(ipv4_hdr_st, src)];
};

// The outer header of a packet that GRE has uncovered.
as_received transport_as_received(env_t env);

// A second pass sees a packet that was never on a wire as it stands. Only IPv4 makes the difference.
enum class ip_pass : bool { first, second };

// ---- At ingress

// The whole frame, and the port that received it.
punt_fields_st frame_fill(env_t env, hvx_punt_reason reason, hvx_pkt_type type);

// The receiving interface and its VRF.
void set_receiving_interface(env_t env, punt_fields_st& fields);

// The same, but an injected packet has no interface, and brings its VRF.
void set_packet_source(env_t env, punt_fields_st& fields);

// Reports a subscriber's parent interface.
void set_subscriber_parent(env_t env, punt_fields_st& fields);

template <class Family>
punt_fields_st ip_ingress_fill(env_t env, hvx_punt_reason reason, ip_pass pass = ip_pass::first);

template <class Family>
punt_fields_st multicast_ingress_fill(env_t env, hvx_punt_reason reason);

// ---- At egress

// The packet from `payload` on, with what its unicast fabric header says.
punt_fields_st ip_egress_fill(env_t env, hvx_punt_reason reason, hvx_pkt_type type, const u8* payload);

// The same for the labels and all else behind an MPLS fabric header.
punt_fields_st mpls_egress_fill(env_t env, hvx_punt_reason reason);

// The copy for one outgoing interface.
punt_fields_st multicast_egress_fill(env_t env, hvx_punt_reason reason, hvx_pkt_type type);

}  // namespace fwd
