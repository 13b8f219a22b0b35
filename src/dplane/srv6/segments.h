// The segments that a packet is to visit, and the two ways to give them to it: in an outer header, or in a
// routing header inserted behind its own. Both stages write their headers here.
#pragma once

#include <optional>

#include "npu/family.h"
#include "tables/memory.h"
#include "wire/srh.h"

namespace fwd {

// A reduced routing header leaves out the first segment, which is the packet's destination anyway.
enum srv6_fn_mode : u8 { SRV6_NON_REDUCED, SRV6_REDUCED };

inline bool has_segments(env_t env) {
    return env->l3_sid_encaps.sr6a_sid_valid || env->l3_sid_encaps.sr6i_sid_valid;
}

inline const srv6_glb_encap_fields_st& srv6_global() { return *table_entry<SRV6_GLB_ENCAP_STR>(0); }

class segment_list {
public:
    // Takes what the chain has collected, `collected`: the policy's segments, then the service's. The answer
    // is the reason to drop the packet, if there is one.
    [[nodiscard]] std::optional<counter> gather(const l3_sid_encaps_st& collected, counter too_many);
    // Of the packet's `l3_sid_encaps`.
    [[nodiscard]] std::optional<counter> gather(env_t env, counter too_many) {
        return gather(env->l3_sid_encaps, too_many);
    }

    bool empty() const { return count_ == 0; }
    void count_on_policy(env_t env, u32 bytes) const { count_pair(env, policy_stats_ptr_, bytes); }

    // How much longer the packet gets.
    u32 encapsulation_length() const { return sizeof(ipv6_hdr_st) + routing_header_length(); }
    u32 insertion_length(srv6_fn_mode mode) const;

    // The outer header and, for more than one segment, a reduced routing header.
    template <class Header>
    void write_encapsulation(u8* place, const Header& inner, u32 hash) const;
    // What a walk along the extension headers of that encapsulation would find, `inner` being in place
    // behind them.
    // The inner packet is the upper layer, and its first word stands where ports would.
    template <class Header>
    ipv6_chain encapsulation_chain(const Header& inner) const {
        const u8* const first = start_of(inner);
        return {.l4 = {.src_port = load_le<be16>(first),
                       .dst_port = load_le<be16>(first + 2),
                       .protocol = family_of<Header>::as_payload},
                .seen = {.srh = count_ > 1},
                .l4_offset = routing_header_length()};
    }

    // A header to replace `ip`, and a routing header that ends with the destination of `ip`.
    void write_insertion(u8* place, ipv6_hdr_st ip, srv6_fn_mode mode) const;

private:
    using sids_f = srv6_sid_array_fields_st;

    static constexpr u32 srh_length_of(u32 entries) { return sizeof(srh_st) + entries * sizeof(ipv6_addr_t); }
    // Of the encapsulation's, which a single segment does without.
    u32 routing_header_length() const { return count_ > 1 ? srh_length_of(count_ - 1) : 0; }

    // The segments are expanded where they go, straight from the policy's entry and the service's
    // identifier, in the order of the journey: the policy's, then the service's.
    u64 first_sid() const { return policy_count_ ? policy_->sid_in_place(0).bits() : service_; }
    // The list from the last segment down to the first, or to the second where `mode` reduces it, after
    // `last` if there is one.
    void write_srh(u8* place, u8 next_header, srv6_fn_mode mode, const ipv6_addr_t* last = nullptr) const;

    const sids_f* policy_ = nullptr;
    u64 service_ = 0;  // its bits
    u64 block_ = 0;    // the locator, as the first word of every segment
    u8 policy_count_ = 0;
    u8 count_ = 0;  // with the service's
    u32 policy_stats_ptr_ = ~0U;
};

}  // namespace fwd
