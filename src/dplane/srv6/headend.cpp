// The head end at ingress. The new headers are built behind the fabric header, apart from the packet, which
// tail steps may yet want as it came.
#include "dplane/ingress_drop.h"
#include "dplane/srv6/ingress.h"

namespace fwd {

namespace {

func_rc_e gather(env_t env, segment_list& segments) {
    if (!has_segments(env)) return RC_SUCCESS;
    const std::optional<counter> fault =
        srv6_global().is_programmed() ? segments.gather(env, counter::feature_not_supported_with_srv6_encap)
                                      : counter::srv6_srgb_structure_not_properly_programmed;
    if (fault) return l3_ing_drop(env, *fault, NF_DROP_REASON_UNROUTABLE);
    return RC_SUCCESS;
}

// Answers where the headers go. Segments belong to the global VRF.
u8* extend_fabric_header(env_t env, transmit_st& frame, u32 length) {
    u8* const start = env->fabric_rewrite().set(fab_f::uni::vrf, 0).bytes;
    frame.encap1 = {start, fab_f::uni::layout.length + length};
    return env->packet_rewrite.data() + fab_f::uni::layout.length;
}

}  // namespace

template <class Header>
func_rc_e sids_imposition_process(env_t env, const Header& ip, transmit_st& frame) {
    // Without segments, which a chain leaves to the egress stage where it crosses by a unicast header,
    // there is nothing to gather or count.
    if (has_segments(env)) {
        segment_list segments;
        if (gather(env, segments)) return RC_PKT_DISPOSED;
        segments.count_on_policy(env, ip.packet_length());
        if (!segments.empty()) {
            segments.write_encapsulation(extend_fabric_header(env, frame, segments.encapsulation_length()),
                                         ip, env->l3_raw_hash);
            return RC_SUCCESS;
        }
    }
    if (goes_by_nhindex(env)) env->fabric_rewrite().set(fab_f::nhindex::v6, family_of<Header>::is_v6);
    return RC_SUCCESS;
}
template func_rc_e sids_imposition_process(env_t, const ipv4_hdr_st&, transmit_st&);
template func_rc_e sids_imposition_process(env_t, const ipv6_hdr_st&, transmit_st&);

func_rc_e ipv6_sids_insertion_process(env_t env, const ipv6_hdr_st& ip, transmit_st& frame,
                                      srv6_fn_mode mode) {
    segment_list segments;
    if (gather(env, segments)) return RC_PKT_DISPOSED;
    if (segments.empty()) return RC_SUCCESS;

    if (frame.encap2.empty()) frame.payload += sizeof ip;
    frame.encap2 = {};
    frame.payload_len = ip.payload_length.value();
    u8* const place = extend_fabric_header(env, frame, sizeof ip + segments.insertion_length(mode));
    segments.write_insertion(place, ip, mode);
    return RC_SUCCESS;
}

}  // namespace fwd
