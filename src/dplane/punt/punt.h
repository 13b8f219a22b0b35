// The punt core: the one place where a decision to punt becomes punted packets.
//
// A handler describes the packet and the cause in a `punt_fields_st`. The core polices and counts the punt
// as the reason's entry says, and sends each of the entry's destinations the punt header, the feature
// payload and the packet payload. A packet that is being kept goes as copies, and stays with the caller.
#pragma once

#include "dplane/family.h"
#include "npu/drop.h"
#include "tables/punt/lpts.h"
#include "wire/punt_header.h"

namespace fwd {

// Work that the core does only for a punt that has passed its policer.
enum PUNT_FEATURES_comb_e : u8 {
    PUNT_NO_FEATURES,
    PUNT_BUNDLE_OFFLOAD,
    PUNT_IPSLA_RX_APPEND_TIMESTAMP,  // these three make the feature header
    PUNT_PTP_RX_APPEND_TIMESTAMP,
    PUNT_MPLS_PM_RX_APPEND_TIMESTAMP,
};

// The codes of `layer2_type`, which only the control plane reads.
enum punt_layer2_type_e : u8 { PUNT_L2_NONE = 0, PUNT_L2_ETHERNET = 3, PUNT_L2_PROTOCOL = 4 };

struct punt_fields_st {
    hvx_punt_reason punt_reason;
    u8 punt_subreason;
    punt_context context;
    stage direction;
    u8 packet_type;  // an hvx_pkt_type
    u8 layer2_type = PUNT_L2_ETHERNET;
    u8 layer2_proto_flags;
    u8 flow_type;
    PUNT_FEATURES_comb_e feature_codepoint;
    lpts_l3_proto_en lpts_l3proto;  // for a punt that goes by way of LPTS

    // Where the packet came from and was going.
    u32 input_ifh;
    u32 output_ifh;
    u32 port_ifh;
    u16 np_port;
    u32 vrf_or_xconnect_id;
    bool override_if_local;  // a flow that ends on this card is told these two instead
    u32 input_ifh_override;
    u32 vrf_override;

    // What is sent. The first `feature_header_length` bytes of it do not count as packet.
    bytes_view feature_payload;
    const u8* packet_payload;
    u32 packet_payload_length;
    u8 feature_header_length;
    u8 network_start_offset;

    // The choice among equal paths. At ingress the members follow from the hash.
    u32 raw_hash;
    u8 lag_member_id;
    u8 rldi_member_id;
    u8 nrldi_member_id;
    bool nhid_valid;
    u32 nhid;

    qos_info16_st qos_info;
    u16 pbr_class_id;
    bool rp_destined;
    bool bad_actor;
    bool remote_punt;
    bool timestamp;
    bool gre_pwhe;
    bool abf;
    bool already_forwarded;
    bool is_multicast;

    // The packet from `start` to its end.
    void set_payload(env_t env, const u8* start) {
        packet_payload = start;
        packet_payload_length = std::max(env->length_from(start), 0);
    }

    // The bytes must last until the punt is made.
    void set_feature_header(bytes_view header) {
        feature_payload = header;
        feature_header_length = header.size();
    }

    u32 packet_length() const {
        return feature_payload.size() + packet_payload_length - feature_header_length;
    }
};

// Under the entry of the record's reason.
packet_disposed punt_packet(env_t env, const punt_fields_st& fields);

// Under the entry of the LPTS flow that the packet belongs to.
packet_disposed punt_packet_lpts(env_t env, const punt_fields_st& fields, const lpts_hash_result_t& flow);

// The hosted applications' channel for an entry of theirs, else the control plane's.
vek_disp_e punt_disposition(const punt_reason_entry_st& entry);

// The entry's policer, which limits punts by their number, whatever their size.
bool punt_policer_conforms(env_t env, const punt_reason_entry_st& entry);

// A punt on its entry's counter; an entry with a counter pair of its own counts on the reason's static
// counter as well, except a punt of no reason.
void count_punt(env_t env, const punt_fields_st& fields, const punt_reason_entry_st& entry, punt_event event);

// One packet on the counter of a reason's or a flow's entry, or on the one beside it for those policed.
void count_on_entry(env_t env, const punt_reason_entry_st& entry, punt_event event, u32 bytes);

// The handle of a port's own interface; 0 for a packet that is on a virtual interface.
u32 punt_get_port_ifh(env_t env, u16 np_port);

}  // namespace fwd
