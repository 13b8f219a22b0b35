// The behaviours at egress, for a packet that has crossed the fabric as it came. Its headers are changed in
// place, and the fabric header moves along to stay in front of them.
#include "dplane/entries.h"
#include "dplane/family.h"
#include "dplane/ip/egress/chain.h"
#include "dplane/ip/egress/second_half.h"
#include "dplane/srv6/endpoint.h"
#include "dplane/srv6/route.h"
#include "dplane/srv6/segments.h"
#include "npu/fabric.h"
#include "npu/flow_hash.h"
#include "npu/hash_bits.h"

namespace fwd {

namespace {

constexpr counter invalid_entry = counter::drop_due_to_invalid_table_content;
constexpr counter bad_global_entry = counter::srv6_srgb_structure_not_properly_programmed;

// The pass under which the second half handles a packet of this family, kept apart for packets
// sent as they are and for those given new headers.
template <class Header>
constexpr egr_pass end_pass = dplane_family<family_of<Header>>::srv6_end_pass;
template <class Header>
constexpr egr_pass encap_pass = dplane_family<family_of<Header>>::srv6_encap_pass;

void drop_unsupported_function(env_t env) {
    drop_packet(env, counter::srv6_function_valid_set_but_opcode_not_supported, NF_DROP_REASON_UNSUPPORTED);
}

void drop_unroutable(env_t env, counter why) { drop_packet(env, why, NF_DROP_REASON_UNROUTABLE); }

// ---- The chain

func_rc_e follow_te_nh(const egr_chain& chain) {
    const env_t env = chain.env;
    // A reference, not a copy: when the backup is read below, it replaces the primary in
    // `env->te_nh` as well.
    te_nh_adjacency_st& hop = env->te_nh;
    if (!read_entry<TE_NH_ADJ_STR>(env->nrldi[nrldi_f::te_nh::te_nh_adj_ptr], hop))
        return chain.drop(invalid_entry);
    if (hop[te_nh_f::te_nh_incomplete]) return chain.drop(counter::te_next_hop_adjacency_incomplete);
    if (!read_entry<RX_ADJ_STR>(hop[te_nh_f::rx_adj_ptr], env->rx_adj)) return chain.drop(invalid_entry);

    // Policy and hop are switched together, so that the segments collected belong to the path the
    // packet takes. The switch needs both the primary's `rx_adj` and its backup pointer, so it
    // comes after the first read.
    if (env->rx_adj[rxadj_f::adj_down]) {
        collect_backup_policy(env);
        if (!read_entry<TE_NH_ADJ_STR>(hop[te_nh_f::rsvp::bu_te_nh_adj_ptr], hop))
            return chain.drop(invalid_entry);
    }
    return l3_egr_take_tx_adj(chain, hop[te_nh_f::rsvp::tx_adj_ptr]);
}

// Picks the member by the same bits of the hash as the walk at ingress, then leaves the next hop
// in `env->nrldi` for the steps below.
func_rc_e follow_nrldi(const egr_chain& chain, u32 nrldi_ptr, u8 ecmp_size) {
    const env_t env = chain.env;
    if (l3_egr_take_next_hop(chain, nrldi_ptr, ecmp_size, hash_get_base_nrldi_bits(env->l3_raw_hash)))
        return RC_PKT_DISPOSED;
    collect_policy(env);
    // One combined test settles the common case. The tests after it sort out the hops that have
    // one of the three bits set.
    if (is_plain_srv6_next_hop(env->nrldi)) [[likely]]
        return l3_egr_take_tx_adj(chain, env->nrldi[nrldi_f::non_te::tx_adj_ptr]);
    if (env->nrldi[nrldi_f::te_ip_frr_adj]) return follow_te_nh(chain);
    if (env->nrldi[nrldi_f::bvi])
        return drop_packet(env, counter::feature_not_supported_with_srv6_encap, NF_DROP_REASON_UNSUPPORTED);
    // Reached by a hop with pbts set but neither of the other two bits; it takes the same
    // adjacency pointer as a plain one.
    return l3_egr_take_tx_adj(chain, env->nrldi[nrldi_f::non_te::tx_adj_ptr]);
}

// From `dst_leaf` to `tx_adj`, collecting the segments. The walk is the same in every SRv6 pass.
func_rc_e walk_chain(env_t env) {
    const egr_chain chain{env, egr_pass::srv6_end_v6, env->network_start, received_fabric_header(env)};
    const entry_ref<ip_ufib_leaf_st>& leaf = env->dst_leaf;
    const u8 ecmp_size = leaf[leaf_f::ecmp_size];
    // Must come first. collect_service_sid sets its valid bit but does not clear it, and a leaf
    // that is not recursive does not call it at all, so a segment left from earlier would be added
    // to this packet.
    forget_segments(env);
    if (!leaf[leaf_f::recursive]) return follow_nrldi(chain, leaf[leaf_f::nr_fwd::nrldi_ptr], ecmp_size);

    if (ecmp_size == 0) return chain.drop(counter::invalid_ecmp_size_using_nrldi_on_egress);
    if (l3_egr_take_recursive_path(chain, leaf[leaf_f::r_fwd::rldi_ptr], ecmp_size)) return RC_PKT_DISPOSED;
    // Reads `env->rldi`, so the recursive path has to be taken before this.
    if (!collect_service_sid(env)) return chain.drop(invalid_entry);
    if (!env->rldi[rldi_f::nrldi])
        return drop_packet(env, counter::srv6_forward_chain_not_properly_programmed,
                           NF_DROP_REASON_UNROUTABLE);
    return follow_nrldi(chain, env->rldi[rldi_f::ldi_ptr], env->rldi[rldi_f::ldi_num_paths]);
}

// ---- The endpoints

template <class Header>
void send_as_it_is(env_t env, Header& ip) {
    // The length is read from the header at this point, so any change to the header must already
    // be made.
    ip_egr_part2(env, end_pass<Header>, ip, ip.packet_length());
}

// Checks the routing header again: not every way to this function has passed the check at ingress.
void end_x_psp(env_t env, ipv6_hdr_st& ip) {
    if (const std::optional<counter> fault = find_srh_fault(env, ip)) return void(drop_packet(env, *fault));
    // Zero while segments remain, in which case the two steps below move nothing. Otherwise it is
    // the size of the spent routing header: 8 + 2 * 16 = 40 bytes for one with two segments and no
    // options.
    const u32 spent = srv6_cmn_end_update_dest(env, ip);
    // With 40 bytes spent, the fabric and IPv6 headers slide 40 bytes back over the routing
    // header. `ip` then no longer refers to the header, so the next line finds it again at its new
    // place.
    move_packet_front(env, start_of(ip) + sizeof ip, spent);
    send_as_it_is(env, header_at<ipv6_hdr_st>(start_of(ip) + spent));
}

template <class Inner>
void end_dx(env_t env, ipv6_hdr_st& outer) {
    constexpr counter bad_length = family_of<Inner>::egress_length_error;
    Inner* const inner = inner_packet<Inner>(env, outer);
    if (!inner) return void(drop_packet(env, bad_length, NF_DROP_REASON_BAD_TOTAL_LENGTH));
    // Only the bytes before `outer` move, so `inner` stays valid and the fabric header ends right
    // in front of it. The distance is 40 without a routing header, and 80 with one of 40 bytes.
    move_packet_front(env, start_of(outer), start_of(*inner) - start_of(outer));
    send_as_it_is(env, *inner);
}

// ---- The head ends

// Answers where `length` new bytes start, between the fabric header and `ip`; null after a drop.
u8* make_room(env_t env, u8* ip, u32 length) {
    if (!prepend(env, env->pkt_start, length)) return nullptr;
    // The bytes from `ip` on stay where they are, so the caller's reference to the packet still
    // holds. For a length of 40 the front moves 40 bytes forward and leaves a gap of 40 just
    // before `ip`.
    move_packet_front(env, ip, -i32(length));
    return ip - length;
}

// `known` is what a parse of the new headers would find, where the writer knows it.
void send_with_segments(env_t env, egr_pass pass, u8* header, const ipv6_chain* known = nullptr) {
    auto& ip = header_at<ipv6_hdr_st>(header);
    env->network_start = header;
    // The saved offset and size have to describe the new outer header, since the packet now starts
    // there and is longer.
    if (env->flags.skip_xmit && env->multipass_param.bf.store_l3_info) {
        env->multipass_param.nph_bkup.l3_offset = header - env->vlib_buffer->pre_data();
        env->multipass_param.nph_bkup.l3_size = ip.packet_length();
    }
    // A nonzero answer from either form means that the extension headers could not be taken, and
    // the packet is dropped. With `known` given, the headers just written need no parse.
    if (known ? ipv6_ext_hdr_take(env, ip, *known) : ipv6_ext_hdr_parse(env, ip))
        drop_packet(env, counter::ipv6_egress_length_error, NF_DROP_REASON_BAD_HDR_LENGTH);
    else
        ip_egr_part2(env, pass, ip, ip.packet_length());
}

template <class Header>
void srv6_egr_encap(env_t env, Header& ip) {
    segment_list segments;
    if (const auto fault = segments.gather(env, bad_global_entry)) return drop_unroutable(env, *fault);
    // Counts the packet at its length before the new headers are added.
    segments.count_on_policy(env, ip.packet_length());
    // A route without segments goes on unchanged, and so does not need the global entry tested
    // below.
    if (segments.empty()) return send_as_it_is(env, ip);
    if (!srv6_global().is_programmed()) return drop_unroutable(env, bad_global_entry);

    u8* const outer = make_room(env, start_of(ip), segments.encapsulation_length());
    if (!outer) return;
    // Fetched after make_room, which has moved the fabric header. The VRF becomes 0 because the
    // outer destination belongs to the global one.
    fabric_hdr_st& fab = received_fabric_header(env).set(fab_f::uni::vrf, 0);
    segments.write_encapsulation(outer, ip, fab[fab_f::uni::raw_hash]);
    // `ip` is the inner packet here and is still intact, because the new headers were written in
    // front of it.
    const ipv6_chain written = segments.encapsulation_chain(ip);
    send_with_segments(env, encap_pass<Header>, outer, &written);
}

template <srv6_fn_mode Mode>
void ipv6_egr_sids_insertion_process(env_t env, ipv6_hdr_st& ip) {
    // The global entry is required only if there are segments to add; without them the packet can
    // pass on.
    if (has_segments(env) && !srv6_global().is_programmed()) return drop_unroutable(env, bad_global_entry);
    segment_list segments;
    if (const auto fault = segments.gather(env, counter::feature_not_supported_with_srv6_encap))
        return drop_unroutable(env, *fault);
    if (segments.empty()) return send_as_it_is(env, ip);

    // The room is for the routing header alone. With 24 bytes, the new IPv6 header runs from 24
    // bytes before `ip` to 16 after it, and the routing header fills the next 24, up to the old
    // payload. The new headers thus overlap the old one that they are made from.
    u8* const header = make_room(env, start_of(ip), segments.insertion_length(Mode));
    if (!header) return;
    segments.write_insertion(header, ip, Mode);
    send_with_segments(env, egr_pass::srv6_encap_v6, header);
}

using behaviour = void (*)(env_t, ipv6_hdr_st&);

// Null for a function that is no head end of this stage.
behaviour head_end(u8 function) {
    // Shared by two callers: behaviour_of, for the function in the leaf, and transit, for the
    // function in the policy.
    switch (function) {
    case SRV6_FUNC_T_INSERT: return ipv6_egr_sids_insertion_process<SRV6_NON_REDUCED>;
    case SRV6_FUNC_T_INSERT_RED: return ipv6_egr_sids_insertion_process<SRV6_REDUCED>;
    case SRV6_FUNC_T_ENCAPS_RED: return srv6_egr_encap<ipv6_hdr_st>;
    default: return nullptr;
    }
}

// The policy says what is to be done, which may be nothing.
void transit(env_t env, ipv6_hdr_st& ip, bool add_timestamp) {
    // Without a policy, the segment of the service is all there can be, and it goes into an outer
    // header.
    if (!env->l3_sid_encaps.sr6i_sid_valid) return srv6_egr_encap(env, ip);
    const auto* const policy = table_entry<SRV6_SIDA_STR>(env->l3_sid_encaps.srv6i_ptr);
    if (!policy) return void(drop_packet(env, invalid_entry));

    const u8 function = (*policy)[srv6_sid_array_fields_st::srv6i_func];
    // The policy leaves the packet alone, so it goes out under the plain IPv6 pass. This is the
    // one branch that uses `add_timestamp`.
    if (function == SRV6_FUNC_NONE)
        ip_egr_part2(env, egr_pass::ipv6, ip, ip.packet_length(), add_timestamp);
    else if (const behaviour steer = head_end(function))
        steer(env, ip);
    else
        drop_unsupported_function(env);
}

// Null for a transit route too, which srv6_process_egr tells apart from an unsupported function.
behaviour behaviour_of(srv6_function_type function) {
    switch (function) {
    case SRV6_FUNC_END_X_PSP: return end_x_psp;
    case SRV6_FUNC_END_DX6: return end_dx<ipv6_hdr_st>;
    case SRV6_FUNC_END_DX4: return end_dx<ipv4_hdr_st>;
    default: return head_end(function);
    }
}

}  // namespace

void srv6_egr_encap_v4(env_t env, ipv4_hdr_st& ip) {
    const srv6_function_type function = srv6_function_in(env->dst_leaf);
    // Tested before the walk, so that an unsupported function is dropped without reading any of
    // the chain's tables.
    if (!encapsulates_at_egress<ipv4_family>(function)) return drop_unsupported_function(env);
    if (walk_chain(env) == RC_SUCCESS) srv6_egr_encap(env, ip);
}

void srv6_process_egr(env_t env, ipv6_hdr_st& ip, bool add_timestamp) {
    const srv6_function_type function = srv6_function_in(env->dst_leaf);
    const behaviour apply = behaviour_of(function);
    if (!apply && function != SRV6_FUNC_TRANSIT) return drop_unsupported_function(env);
    // Any answer but success means that the walk has already dealt with the packet. The walk must
    // come before the behaviour, which uses the segments and the adjacency it has collected.
    if (walk_chain(env)) return;
    if (apply)
        apply(env, ip);
    else
        transit(env, ip, add_timestamp);
}

}  // namespace fwd
