/*
 * Writes the table entries that make a service chain of one function, and builds the frame
 * expected at its far end. add_service_function works from the bottom up, since each entry holds
 * the handle of the one made before it; put_on_service_chain then steers an interface's packets to
 * that path. Path 0x102, index 1 and VNI 9 recur in the entries and in the expected bytes, so they
 * must change together.
 */
#include "support/service_chain.h"

#include "controlplane/classifiers.h"

namespace fwd {

void add_service_step(control_plane& cp, u8 index, const nsh_spisi_hash_res_st& step) {
    using key_f = nsh_spisi_hash_key_st;
    cp.insert<HVY_TID_NSH_SPISI_HASH>(key_f{}.set(key_f::spi, service_path).set(key_f::si, index), step);
}

hvx_lptr_t add_service_function(control_plane& cp, u32 here, u32 function) {
    using sf = nsh_sf_entry_st;
    using step_f = nsh_spisi_hash_res_st;
    const auto entry =
        cp.add<HVY_TID_NSH_SF>(sf{}.set(sf::src_ip, here).set(sf::dst_ip, function).set(sf::vni, 9));
    const hvx_lptr_t group =
        cp.add<HVY_TID_NSH_SF_LBL>(nsh_sf_lbl_st{}.set(nsh_sf_lbl_st::sf_ptr, entry.handle())).handle();
    add_service_step(cp, 1, step_f{}.set(step_f::num_entry, 1).set(step_f::next_ptr, group));
    return group;
}

void add_service_end(control_plane& cp, u8 location, u32 value, u32 disposition,
                     const nsh_term_default_action_entry_st& action) {
    using f = nsh_mdata_hash_key_st;
    cp.insert<HVY_TID_NSH_MDATA_HASH>(
        f{}.set(f::mdata_loc, location).set(f::mdata_value, value).set(f::disposition_id, disposition),
        action);
}

void put_on_service_chain(control_plane& cp, cp_interface& interface, u16 pbr_id) {
    using action_f = pbr_action_st;
    // Path 0x102 is the bytes 00 01 02; with the last of them highest they read 0x020100.
    const auto enter =
        action_f{}
            .set(action_f::cmd, PBR_ACTION_NSH)
            .set(action_f::nsh::spi, 0x020100)  // the path's three bytes, as the action holds them
            .set(action_f::nsh::si, 1);
    cp.write_tcam(TCAM_ID_PBR, pbr_id, {tcam_match().then(pbr_class(cp, {enter}))});
    apply_pbr(interface, pbr_id);
}

frame_bytes on_service_chain(const frame_bytes& frame) {
    // VXLAN-GPE first: next protocol 4 for NSH, then VNI 9. NSH follows: length 6 words, which is
    // its 8 bytes and the 16 of context, metadata type 1, next protocol 3 for Ethernet, path
    // 0x102, index 1.
    return from_hex("0c000004 00000900 00060103 00010201") + frame_bytes(16) + frame;
}

}  // namespace fwd
