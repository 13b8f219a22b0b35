#include "dplane/l2/circuit/l2pt.h"

#include <algorithm>

#include "wire/l2_protocols.h"

namespace fwd {

namespace {

constexpr size_t max_tags = 3;
constexpr mac_addr_t stp_mac = ieee_group_mac(IEEE_GROUP_STP);

// From its LLC header on; empty if it has none.
bytes_view llc_payload(bytes_view frame) {
    const vlan_walk walk = walk_vlan_tags(frame, max_tags);
    return is_llc_type(walk.type) ? skip(frame, walk.l2_length()) : bytes_view{};
}

bool starts_with(bytes_view bytes, bytes_view prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The address of the protocol behind a SNAP header, if that is one to be tunnelled.
std::optional<mac_addr_t> snap_protocol_address(bytes_view llc) {
    const be16* const protocol = header_in<be16>(skip(llc, sizeof snap_header));
    if (!protocol || !starts_with(llc, snap_header)) return {};
    switch (protocol->value()) {
    case SNAP_PVST: return pvst_mac;
    case SNAP_QXK:
    case SNAP_VTP: return discovery_mac;
    default: return {};
    }
}

bool l2_l2pt_encap_parse(bytes_view frame) {
    const mac_addr_t& destination = header_at<ether_hdr>(frame.data()).dst;
    if (destination != discovery_mac && destination != pvst_mac) return destination == stp_mac;
    return snap_protocol_address(llc_payload(frame)).has_value();
}

}  // namespace

std::optional<mac_addr_t> l2_l2pt_decap_parse(bytes_view frame) {
    const auto* const eth = header_in<ether_hdr>(frame);
    if (!eth || eth->dst != l2pt_mac) return {};
    const bytes_view llc = llc_payload(frame), stp_saps = bytes_view(llc_stp).first(2);
    return starts_with(llc, stp_saps) ? stp_mac : snap_protocol_address(llc);
}

void l2pt_encapsulate(bytes_span frame) {
    if (auto* const eth = header_in<ether_hdr>(frame); eth && l2_l2pt_encap_parse(frame)) eth->dst = l2pt_mac;
}

void l2pt_decapsulate(bytes_span frame) {
    if (const auto address = l2_l2pt_decap_parse(frame)) header_at<ether_hdr>(frame.data()).dst = *address;
}

}  // namespace fwd
