// The OAM packets that the data plane itself reads or builds: BFD (RFC 5880), the continuity checks of
// Ethernet OAM, and the in-band messages of the control plane with the channel that may carry them.
#pragma once

#include "base/record.h"

namespace fwd {

// ---- BFD

enum bfd_udp_port_e : u16 {
    BFD_PORT_SINGLE_HOP = 3784,
    BFD_PORT_ECHO = 3785,
    BFD_PORT_MULTIHOP = 4784,
    BFD_PORT_MICRO = 6784,
    BFD_PORT_SEAMLESS = 7784,
    BFD_PORT_MPLS_TP = 0xdead,  // not a port: the packet came on a transport profile's channel
};

// A control packet without authentication.
struct bfd_async_pkt_st : record<bfd_async_pkt_st, 24> {
    FIELD(version, 0, 5, 3);
    FIELD(multipoint, 1, 0, 1);
    FIELD(demand, 1, 1, 1);
    FIELD(auth_present, 1, 2, 1);
    FIELD(final, 1, 4, 1);
    FIELD(detect_mult, 2, 0, 8);
    FIELD_BE(my_discr, 4, 0, 32);
    FIELD_BE(your_discr, 8, 0, 32);
    FIELD_BE(desired_min_tx_interval, 12, 0, 32);
};

// What an echo carries; the time stamp may be missing.
struct bfd_echo_pkt_st : record<bfd_echo_pkt_st, 16> {
    static constexpr size_t short_form = 12;
    FIELD_BE(version, 0, 0, 32);
    FIELD_BE(local_discr, 4, 0, 32);
    FIELD_BE(seq_num, 8, 0, 32);
    FIELD_BE(timestamp, 12, 0, 32);
};

// ---- Ethernet OAM

inline constexpr size_t cfm_hdr_length = 4;

enum cfm_opcode_e : u8 {
    CFM_OPCODE_CCM = 1,
    CFM_OPCODE_1DM = 45,
    CFM_OPCODE_DMR = 46,
    CFM_OPCODE_DMM = 47,
    CFM_OPCODE_SLR = 54,
    CFM_OPCODE_SLM = 55,
};

struct dot1ag_hdr_st : record<dot1ag_hdr_st, cfm_hdr_length> {
    FIELD(version, 0, 0, 5);
    FIELD(md_level, 0, 5, 3);
    FIELD(opcode, 1, 0, 8);
    FIELD(ccm_interval, 2, 0, 3);
    FIELD(rdi, 2, 7, 1);  // a continuity check's remote defect
};

// The part of a continuity check that says who sends it. The MEP identifier is taken as it lies, low
// byte first, as the offload's keys hold it.
struct ccm_msg_st : record<ccm_msg_st, 58> {
    // Where the words that name the sender begin, the MEP identifier and then the MAID to the end.
    static constexpr size_t sender_at = 8;
    FIELD_BE(sequence, 4, 0, 32);
    FIELD(mep_id, 8, 0, 13);
    ARRAY(maid, 10, 0, 8, 48);
};

// Delay and loss measurements are stamped as they arrive, in network order.
struct cfm_arrival_stamp_st : record<cfm_arrival_stamp_st, 16> {
    FIELD_BE(seconds, 4, 0, 32);
    FIELD_BE(nanoseconds, 8, 0, 32);
};

constexpr bool cfm_is_timed(u8 opcode) {
    switch (opcode) {
    case CFM_OPCODE_1DM:
    case CFM_OPCODE_DMR:
    case CFM_OPCODE_DMM:
    case CFM_OPCODE_SLR:
    case CFM_OPCODE_SLM: return true;
    default: return false;
    }
}

// ---- Messages to the data plane, in its own byte order

enum npu_msg_type_e : u16 {
    NPU_MSG_TYPE_INVALID,
    NPU_MSG_MEMORY_WRITE_WITH_LOCK,
    NPU_MSG_MEMORY_UPDATE_WITH_LOCK,
    NPU_MSG_HASH_HOST_UPDATE,
    NPU_MSG_HWBFD_ASYNC_SEND_PACKET,
    NPU_MSG_HWBFD_CLEAR_ASYNC_CACHE,
    NPU_MSG_HWBFD_RESYNC_ALL,  // not served
    NPU_MSG_MIGRATE,
};

// Messages follow one another; a message is a whole number of 8-byte units.
struct npu_message_hdr_type : record<npu_message_hdr_type, 4> {
    static constexpr size_t unit = 8;
    FIELD(length, 0, 0, 5);
    FIELD(more_messages, 0, 5, 1);
    FIELD_AS(npu_msg_type_e, type, 0, 6, 10);
    FIELD(checksum, 2, 0, 16);
};

// Types 1 and 2: the data, and for 2 one mask word for each data word behind it.
struct npu_message_memory_hdr_type : record<npu_message_memory_hdr_type, 12> {
    FIELD(address, 4, 0, 32);
    FIELD(size, 8, 0, 32);
};

// Types 4 and 5.
struct npu_message_bfd_type : record<npu_message_bfd_type, 8> {
    FIELD(discriminator, 4, 0, 32);
};

enum hash_host_request_e : u8 {
    HASH_HOST_INSERT = 1,
    HASH_HOST_DELETE,
    HASH_HOST_REPLACE,
    HASH_HOST_STEP_BD_LEARN_KEY,
    HASH_HOST_STEP_XID_LEARN_KEY,
    HASH_HOST_AGE,
};

// Type 3, behind the message header.
struct hash_host_update_request_st : record<hash_host_update_request_st, 20> {
    FIELD_AS(hash_host_request_e, request_type, 0, 0, 8);
    FIELD(hash_tbl_id, 1, 0, 8);
    FIELD(hash_key_size, 2, 0, 8);
    FIELD(hash_value, 8, 0, 32);
    FIELD(new_hash_entry_addr, 12, 0, 32);
    FIELD(age_step, 12, 0, 8);  // of an ageing request
    FIELD(old_hash_entry_addr, 16, 0, 32);
};

// ---- The sequenced channel, behind a UDP header

enum hvx_rmi_type : u8 { RMI_TYPE_DATA, RMI_TYPE_SYNC_REQ, RMI_TYPE_SYNC_RESP, RMI_TYPE_CLOSE };
enum hvx_client_id : u8 { RMI_CLIENT_ID_INVALID, RMI_CLIENT_ID_TEST, RMI_CLIENT_ID_MAX };

struct hvx_rmi_header_t : record<hvx_rmi_header_t, 4> {
    static constexpr size_t data_offset = 8;  // of the client's data
    FIELD(seq_num, 0, 0, 16);
    FIELD_AS(hvx_rmi_type, type, 2, 5, 2);
    FIELD(ack, 2, 7, 1);
    FIELD(client_id, 3, 0, 8);
};

}  // namespace fwd
