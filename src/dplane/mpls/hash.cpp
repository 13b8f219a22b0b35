#include "dplane/mpls/hash.h"

#include "npu/flow_hash.h"

namespace fwd {

namespace {

using labels_view = std::span<const mpls_hdr_st>;

constexpr size_t max_hashed_labels = 8;

u32 hash_of_label(mpls_hdr_st entry, u32 if_handle, u32 router_id) {
    const u32 label = entry.label();
    return if_handle - router_id + label + (label << 13) + (label << 22);
}

// The top two labels of a deep stack name its transport, which all its flows share.
u32 hash_of_stack(labels_view stack, u32 if_handle, u32 router_id) {
    const auto folded = [&](size_t position, unsigned shift) {
        const u32 word = position < stack.size() ? stack[position].word.value() : 0;
        return (word & 0xfffff000) | (word >> shift & 0xfff);
    };
    return folded(4, 13) + folded(3, 14) + folded(2, 15) + byteswap(if_handle) - router_id;
}

// The position of the indicator that counts, or the stack's size: in a deep stack the first, else the last.
size_t find_entropy_indicator(labels_view stack) {
    const bool deep = stack.size() == max_hashed_labels || !stack.back().eos();
    size_t found = stack.size();
    for (size_t i = 0; i < std::min(stack.size(), max_hashed_labels - 1); ++i) {
        if (stack[i].label() != MPLS_ENTROPY_INDICATOR) continue;
        if (deep) return i;
        found = i;
    }
    return found < max_hashed_labels - 2 ? found : stack.size();
}

u32 hash_of_entropy_label(env_t env, labels_view stack, size_t indicator, u32 if_handle, u32 router_id) {
    const mpls_hdr_st entropy = indicator + 1 < stack.size() ? stack[indicator + 1] : mpls_hdr_st{};
    if (stack[0].label() != MPLS_ENTROPY_INDICATOR && !stack[indicator].eos() && entropy.ttl() == 0)
        return hash_of_label(entropy, if_handle, router_id);
    env->flags2.entropy_label_invalid = true;
    return 0;
}

template <class Header>
FWD_COLD u32 hash_of_cut_header(env_t env, bytes_view packet, u32 if_handle, u32 router_id) {
    Header ip{};
    std::memcpy(&ip, packet.data(), packet.size());
    const u32 term = env->global_uidb_reg.ip_7tuple_lb_hash ? ip.protocol ^ if_handle : 0;
    return hash_lb_addresses(env, ip, term, router_id);
}

template <class Header>
FWD_INLINE u32 hash_of_packet(env_t env, bytes_view packet, u32 if_handle, u32 router_id) {
    const auto* const ip = header_in<Header>(packet);
    return ip ? hash_lb(env, *ip, router_id, if_handle)
              : hash_of_cut_header<Header>(env, packet, if_handle, router_id);
}

}  // namespace

u32 hash_lb_mpls(env_t env, const u8* start, u32 if_handle, u32 router_id) {
    const bytes_view packet = env->bytes_from(start);
    const labels_view stack = label_stack(packet, max_hashed_labels);
    if (env->global_uidb_reg.mpls_entropy_label && !stack.empty())
        if (const size_t indicator = find_entropy_indicator(stack); indicator < stack.size())
            return hash_of_entropy_label(env, stack, indicator, if_handle, router_id);
    if (stack.empty() || !stack.back().eos()) [[unlikely]]
        return hash_of_stack(stack, if_handle, router_id);

    const bytes_view payload = skip(packet, stack.size_bytes());
    switch (ip_version_of(payload)) {
    case 4: return hash_of_packet<ipv4_hdr_st>(env, payload, if_handle, router_id);
    case 6: return hash_of_packet<ipv6_hdr_st>(env, payload, if_handle, router_id);
    default:
        return stack.size() > 4 ? hash_of_stack(stack, if_handle, router_id)
                                : hash_of_label(stack.back(), if_handle, router_id);
    }
}

}  // namespace fwd
