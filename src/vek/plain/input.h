// The plain way of "vek-input", beside the general way (vek/input/classify.h): the frames that most traffic
// is made of, which it comes to the same for in fewer steps, and declines the rest.
#pragma once

#include <algorithm>

#include "vek/input/classify.h"

namespace fwd {

// A clean IPv6 header's key also says what the header carries. No pipeline that takes one asks, the
// pipeline's number takes the place of those bits in the header, and the rest are not written to it: one
// header serves all.
namespace detail {
inline constexpr decode_key carried_by_ipv6 =
    key_bits(baf_f::v6::nxthdr_is_icmp_v6) | key_bits(baf_f::v6::nxthdr_is_sctp) |
    key_bits(baf_f::v6::nxthdr_is_udp) | key_bits(baf_f::v6::nxthdr_is_tcp) | key_ipv4_in_ipv6;
inline constexpr auto asks_what_ipv6_carries = [](std::span<const pipeline_row> rows) {
    return std::ranges::any_of(rows, [](const pipeline_row& row) { return row.bits.mask & carried_by_ipv6; });
};
static_assert(!asks_what_ipv6_carries(pipeline_rows::ipv6_rows));
static_assert(!asks_what_ipv6_carries(pipeline_rows::vpws_rows) &&
              !asks_what_ipv6_carries(pipeline_rows::vpls_rows));
static_assert((carried_by_ipv6 & 0xffff & ~key_bits(baf_f::rt_result)) == 0);
static_assert((carried_by_ipv6 & (key_bits(baf_f::l3_type) | key_bits(baf_f::frame_type))) == 0);
}  // namespace detail

// The plain way, for the frames of an interface that the general way would send on with the same header:
// an IPv4 or IPv6 packet behind the Layer 2 header that the device layer matched the interface by, its
// header clean and in the first buffer, and sent to the port's own address on a routed interface (which then
// sends it to the prefix pre-lookup), or to another station's on a bridged or cross-connected one. What
// those come to depends on the interface and the length of that header alone, so the general way's own
// steps find it once, for a clean header of each family, whenever either differs from the last frame's.
// Records change only while no frame is in hand, so one of these lasts a frame.
class plain_frames {
public:
    // What the general way would answer, or VEKINPUT_NEXT_DROP, having written nothing, for a frame
    // that is not plain.
    FWD_INLINE vekinput_next_t classify(vlib_buffer_t& buffer) {
        const u32 l2_length = buffer.l2_len;
        if (buffer.current_data != 0 || l2_length < sizeof(ether_hdr) ||
            buffer.current_length < l2_length + sizeof(ipv6_hdr_st)) [[unlikely]]
            return VEKINPUT_NEXT_DROP;
        if (buffer.sw_if_index[RX] != sw_if_index_ || l2_length != l2_length_) [[unlikely]]
            learn(buffer.sw_if_index[RX], l2_length);

        // What the interface does with plain frames first, which an interface without them leaves at once.
        const u8* const packet = buffer.current() + l2_length;
        const u32 length = buffer.length_in_chain() - l2_length;
        const u64 destination = destination_word(header_at<ether_hdr>(buffer.current()));
        const auto plain_for = [&](const outcome& found) __attribute__((always_inline)) {
            if (found.next == VEKINPUT_NEXT_DROP) return false;
            if (!bridged_) return destination == own_mac_;
            return (destination & 1) == 0 && destination != own_mac_ && destination != secondary_mac_;
        };
        const u16 type = load_be<u16>(packet - sizeof(be16));
        if (type == ETHERTYPE_IPV4) [[likely]] {
            if (plain_for(ipv4_) && detail::is_clean_ipv4(header_at<ipv4_hdr_st>(packet), length)) [[likely]]
                return take(buffer, ipv4_);
        } else if (type == ETHERTYPE_IPV6) {
            if (plain_for(ipv6_) && detail::is_clean_ipv6(header_at<ipv6_hdr_st>(packet), length)) [[likely]]
                return take(buffer, ipv6_);
        }
        return VEKINPUT_NEXT_DROP;
    }

private:
    // What a plain frame of one family comes to.
    struct outcome {
        baf_hdr_ing_st header;
        u16 vrf = 0;
        u8 ip_hdr_offset = 0;  // 0 if the frame is not routed, which leaves both as they were
        vekinput_next_t next = VEKINPUT_NEXT_DROP;  // such frames take the general way
    };

    FWD_INLINE static vekinput_next_t take(vlib_buffer_t& buffer, const outcome& found) {
        vek_vnet_buffer_st& metadata = vek_buffer(buffer);
        metadata.enter_graph(found.header, DST_FORMAT_LINE);
        if (found.ip_hdr_offset) {
            metadata.ip_hdr_offset = found.ip_hdr_offset;
            metadata.vrf = found.vrf;
        }
        return found.next;
    }

    // Of an interface whose frames have a subscriber's record, or none, no frame is plain.
    FWD_COLD void learn(u32 sw_if_index, u32 l2_length) {
        sw_if_index_ = sw_if_index;
        l2_length_ = l2_length;
        ipv4_ = ipv6_ = {};
        const uidb_config_t& record = vekinput_main.uidb_config[sw_if_index];
        if (record.baf_hdr[baf_f::mark_l3::read_bng_uidb_ext] || !record.configured()) return;

        const u8 port_index = record.baf_hdr[baf_f::baf_port];
        const port_config_t& port = vekinput_main.port_config[port_index];
        own_mac_ = mac_word(port.mac_address);
        secondary_mac_ = mac_word(port.secondary_mac_address);
        const baf_hdr_ing_st header = detail::header_template(record, port_index, port);
        bridged_ = header[baf_f::l2_uidb];
        ipv4_ = outcome_of(record, header, l2_length, bufhdr_l3_type_ipv4_e, detail::clean_ipv4_key,
                           VEKINPUT_NEXT_VEKPLU_V4_FWD_ING, VEKINPUT_NEXT_VEKPLU_V4_REV_ING);
        ipv6_ = outcome_of(record, header, l2_length, bufhdr_l3_type_ipv6_e, detail::clean_ipv6_key,
                           VEKINPUT_NEXT_VEKPLU_V6_FWD_ING, VEKINPUT_NEXT_VEKPLU_V6_REV_ING);
    }

    // A routed frame is plain if it goes to the pre-lookup of its family, with its whole metadata written
    // here; any other is plain wherever it goes.
    outcome outcome_of(const uidb_config_t& record, const baf_hdr_ing_st& header, u32 l2_length,
                       bufhdr_l3_type_e l3_type, decode_key clean_key, vekinput_next_t fwd,
                       vekinput_next_t rev) const {
        const decoded_frame frame{key_bits(baf_f::l3_type, l3_type) | clean_key, l2_length};
        vek_vnet_buffer_st metadata{};
        const vekinput_next_t next =
            detail::conclude(metadata, record, header, frame, bridged_ ? DA_OTHER_UNICAST : DA_TO_US);
        if (bridged_) return {metadata.baf_hdr, 0, 0, next};
        if (next != fwd && next != rev) return {};
        return {metadata.baf_hdr, metadata.vrf, u8(l2_length), next};
    }

    u32 sw_if_index_ = INVALID_INDEX;
    u32 l2_length_ = 0;
    u64 own_mac_ = 0, secondary_mac_ = 0;
    bool bridged_ = false;  // the interface bridges or cross-connects its frames
    outcome ipv4_, ipv6_;
};

}  // namespace fwd
