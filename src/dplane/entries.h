// The calls that go upward. Forwarding is circular (a label pops to IP, IP enters a tunnel, a mirror copy
// enters a cross-connect), so a lower folder reaches a higher one through these plain functions, and
// through nothing else. Each is declared under the folder that defines it.
#pragma once

#include "dplane/egress_pass.h"
#include "dplane/l2_nph_info.h"
#include "npu/family.h"
#include "npu/transmit.h"

namespace fwd {

// ---- monitor/

// For a packet that is about to be dropped or punted before its interface's features have seen it.
void monitor_early_end(env_t env, bufhdr_l3_type_e l3_type);

// For an access list's line that asks for a mirror's copy.
void span_acl_ing(env_t env);
void span_acl_egr(env_t env, bool is_l3);

// ---- ip/

// For a sound BFD packet on a bundle's member, whose interface is up for its family.
template <class Family>
void ip_ing_bfd_over_bundle(env_t env);

// Routes the envelope of an intercepted packet in the default VRF, by `l3_raw_hash`. With RC_SUCCESS it has
// its fabric header and its labels; otherwise it has been dropped.
template <class Header>
func_rc_e ip_ing_route_intercept(env_t env, Header& envelope);

// Finds the route of the packet at `network_start` again, for its flow record. Never drops the packet.
template <class Family>
bool ip_egr_netflow_route(env_t env);

// ---- srv6/

// For a packet whose `dst_leaf` has `srv6_func_valid`, in place of the plain chain. They set `srv6_thread`.
func_rc_e srv6_ing_process_part1(env_t env, ipv4_hdr_st& ip);
func_rc_e srv6_ing_process_part1(env_t env, ipv6_hdr_st& ip);

// For such a packet once it has passed its features. With RC_SUCCESS `frame` is the caller's to send.
func_rc_e srv6_ing_process_part2(env_t env, ipv4_hdr_st& ip, transmit_st& frame);
func_rc_e srv6_ing_process_part2(env_t env, ipv6_hdr_st& ip, transmit_st& frame);

// An address of the router that is no segment takes no packet with a segment routing header.
feature_rc_e srv6_ing_srh_security_check(env_t env);

// These undo what an endpoint has done to the packet, and leave any other packet alone.
void srv6_ing_restore_pkt_state_punt(env_t env);
void srv6_ing_restore_pkt_state_netflow(env_t env);

// Each takes a packet whose `dst_leaf` has `srv6_func_valid` through the egress stage, but for its tail.
void srv6_egr_encap_v4(env_t env, ipv4_hdr_st& ip);
void srv6_process_egr(env_t env, ipv6_hdr_st& ip, bool add_timestamp);

// ---- gre/

// For a chain that has come to a tunnel: at ingress in `rx_adj`, at egress in `tx_adj`. Both describe the
// further pass and set `skip_xmit`, and the caller finishes its own.
void gre_encap_ing(env_t env);
void gre_encap_egr(env_t env, egr_pass pass, u8* payload, u32 length);

// For a packet to the router, received on `ifhandle` in `vrf`. FEATURE_RC_SUCCESS leaves it to the next
// handler: it is no tunnel's, or a keepalive.
template <class Header>
feature_rc_e process_tunnel_ing_forus(env_t env, Header& ip, u32 ifhandle, u16 vrf);

// ---- l2tp/

// For a packet to the router. FEATURE_RC_SUCCESS leaves it to the next handler: it is no data message.
feature_rc_e process_l2tpv2_tunnel_ipv4_ing(env_t env, ipv4_hdr_st& ip);

// ---- l2/

// Sends the `l2_frame_len` bytes at `frame` to the far end of a cross-connect. `l2_ing_origin` and
// `l2_hdr_len` are set; tail processing is the caller's.
void vpws_ing_part2(env_t env, const u8* frame, u32 hash, u32 raw_dxid, l2_nph_info_st info = {});

// The same for a mirror's copy, which is `frame` without its `encap1` and has a header of `l2_hdr_len` bytes.
// No interface is charged. The fabric header is built at the start of `packet_rewrite`.
void vpws_ing_part2__SPAN(env_t env, const struct transmit_st& frame, u32 l2_hdr_len, u32 hash, u32 raw_dxid);

// The chain has come to a next hop behind a BVI, in `nrldi`. At ingress the walk goes on, and the packet gets
// `skip_xmit`; so does a labelled packet at egress. An IP packet there is RC_PKT_FWD_DONE.
func_rc_e l3_ing_bvi(env_t env);
func_rc_e l3_egr_bvi(env_t env, bufhdr_l3_type_e l3_type);

// For a frame out of the pseudowire `src_xid`. True if its bridge domain `bd` has no one but the router to
// give it to, and it has been dealt with.
bool bvi_takes_pw_frame(env_t env);

// Fills `src_xid` and its extension. False if there is no such port.
bool read_bridge_port(env_t env, u32 raw_sxid);

// Bridges the frame at `pkt_start`, which has entered by the port `src_xid`. `l2_ing_origin`, the frame's
// lengths, `network_start`, `l3_type` and its cast class are set; tail processing is the caller's.
void vpls_ing_part2(env_t env, u32 hash, u32 bd_id, u32 raw_sxid, l2_nph_info_st info = {});

// ---- multicast/

// For a received packet that the input node has found sound, and for any other. Both run the tail work.
template <class Family>
void ipmc_ing_perf(env_t env);
template <class Family>
void ipmc_ing_nonperf(env_t env, ipmc_ing_type_e type);

// Makes the copies of the IP packet that lies `decap_size` bytes behind the fabric header, and leaves it
// kept.
template <class Family>
void ipmc_egr_part1(env_t env, u16 vrf_id, ipmc_vrf_type_e vrf_type, ipmc_egr_type_e type);

// ---- nsh/

// For a packet to the router. One on a service chain is dropped, or left to its tail step; FEATURE_RC_SUCCESS
// leaves any other to the next handler.
feature_rc_e nsh_process_ipv4_ing_forus(env_t env, ipv4_hdr_st& ip, u32 ifhandle, u16 vrf);

// ---- vxlan/

// For a packet to the router or to a group. If it is VXLAN, this asks for the pass that takes its frame out.
feature_rc_e check_vxlan_ipv4_ing(env_t env, const ipv4_hdr_st& ip, u16 vrf);

// ---- oam/

// The in-band messages that begin at `first` and follow one another. The packet is dropped at the end,
// unless one of them has sent it.
void process_npu_message(env_t env, u8* first);

// What the receive of a hardware BFD session leaves to its caller (lpts/bfd_check.h).
struct hwbfd_punt;

// For a BFD packet to the router while hardware BFD is on, and for one on a transport profile's channel
// (`udp_port` BFD_PORT_MPLS_TP, `layer3_start` the labels).
hwbfd_punt bfd_handle_rx_packet(env_t env, u8* layer3_start, u8* bfd_start, u16 udp_port);

// Whether the data plane runs the BFD sessions that it knows.
bool hwbfd_enabled();

// The frame of Ethernet OAM that the control pipeline has found. L2_CTRL_ING_FORWARD for data.
struct control_frame;
enum hvx_l2_ctrl_opcode : u8;
hvx_l2_ctrl_opcode check_cfm_packet(const control_frame& frame);

// What the check answers, and the paths that it tells apart (l2/circuit/egress.h).
enum cfm_egr_rc_e : u8;
enum cfm_egr_path : u16;

// Before a frame leaves by the circuit of `egr_uidb` and `dst_xid`: a cross-connect that is not bound
// passes only OAM, and OAM at or below the interface's level is the interface's own. `eth` is the frame,
// whose header is `l2_encap_bytes` long (0 if unknown).
cfm_egr_rc_e check_cfm_egr_inject_other(env_t env, u8* eth, u32 l2_encap_bytes, cfm_egr_path path);

// ---- passes/

// Runs further passes for as long as `do_multipass` asks for one.
void multipass_process(env_t env);

}  // namespace fwd
