// A service chain of one function, reached over VXLAN-GPE with VNI 9, and the policy that puts a packet on
// it.
//
//     const hvx_lptr_t function = add_service_function(cp, here, peer);  // service index 1 of the path
//     put_on_service_chain(cp, port0, 1);
//     EXPECT_EQ(vxlan_payload, on_service_chain(arriving(port0, hop(packet))));
#pragma once

#include "controlplane/control_plane.h"
#include "support/frames.h"
#include "tables/nsh/logical.h"

namespace fwd {

inline constexpr u32 service_path = 0x102;

// A hop of the path, at that service index.
void add_service_step(control_plane& cp, u8 index, const nsh_spisi_hash_res_st& step);
// The function at index 1, from the router's address to the function's; returns its group, for other steps.
hvx_lptr_t add_service_function(control_plane& cp, u32 here, u32 function);
// How a step that looks up its metadata ends the path: the context word at `location`, once masked, and
// the step's disposition choose the action.
void add_service_end(control_plane& cp, u8 location, u32 value, u32 disposition,
                     const nsh_term_default_action_entry_st& action);
// A routing policy that puts all the interface's packets at index 1 of the path.
void put_on_service_chain(control_plane& cp, cp_interface& interface, u16 pbr_id);

// What the function gets inside VXLAN-GPE: the frame under an NSH of that path and index, context zero.
frame_bytes on_service_chain(const frame_bytes& frame);

}  // namespace fwd
