/*
 * Finds the session of a frame from its tags and headers. PPPoE discovery frames belong to none,
 * PPPoE session frames are looked up by access interface and session id, and the rest by
 * interface, VLAN ids and source MAC. Either search yields an interface index, which selects the
 * record in port_maps.
 */
#include "vek/input/subscriber.h"

#include "lookup/hash/search.h"
#include "tables/subscriber/physical.h"
#include "wire/ethernet.h"

namespace fwd {

namespace {

// An outer tag of either standard type, and within it an 802.1Q tag.
vlan_walk subscriber_tags(bytes_view frame) {
    // Walking again with a lower limit makes the type and length of the walk stop at the last
    // accepted tag. If an 802.1Q tag holds an 802.1ad one, only the outer counts.
    const vlan_walk walk = walk_vlan_tags(frame, 2);
    const auto tpid = [&](size_t tag) { return tag < walk.tags.size() ? walk.tags[tag].tpid.value() : 0; };
    if (tpid(0) != ETHERTYPE_VLAN && tpid(0) != ETHERTYPE_DOT1AD) return walk_vlan_tags(frame, 0);
    return tpid(1) == ETHERTYPE_VLAN ? walk : walk_vlan_tags(frame, 1);
}

template <str_numbers_en Table>
const uidb_config_t* session_record(const key_of<Table>& key, auto uidb_index) {
    const auto* const session = hash_find<Table>(key);
    // The record belongs to port_maps; the caller only borrows it.
    return session ? &port_maps.precreate_uidb_config[u16((*session)[uidb_index])] : nullptr;
}

}  // namespace

subscriber_match find_subscriber(bytes_view frame, const uidb_config_t& access, u32 sw_if_index) {
    const auto* const eth = header_in<ether_hdr>(frame);
    const vlan_walk walk = subscriber_tags(frame);
    if (!eth || walk.type == ETHERTYPE_PPPOE_DISCOVERY) return {};

    if (walk.type == ETHERTYPE_PPPOE_SESSION) {
        const auto* const pppoe = header_in<pppoe_hdr_st>(skip(frame, walk.l2_length()));
        if (!pppoe) return {};
        using key_f = key_of<PPPOE_STR>;
        const uidb_config_t* const record =
            session_record<PPPOE_STR>(key_f{}
                                          .set(key_f::parent_uidb_index, access.baf_hdr[baf_f::uidb_index])
                                          .set(key_f::pppoe_sid, pppoe->session_id.value()),
                                      pppoe_sid_phy_leaf_type::sub_uidb);
        // The flag is set only along with a record, so an unknown session id gives null and false.
        return {record, record != nullptr};
    }

    using key_f = key_of<IPOE_STR>;
    // An absent tag counts as id 0: a single tag 100 is searched as outer 100, inner 0.
    const auto vlan = [&](size_t tag) { return tag < walk.tags.size() ? walk.tags[tag].id() : 0; };
    return {session_record<IPOE_STR>(
        key_f{}
            .set(key_f::parent_uidb, port_maps.sw_if_index_to_uidb_index[sw_if_index])
            .set(key_f::ovlan, vlan(0))
            .set(key_f::ivlan, vlan(1))
            .set(key_f::smac, eth->src),
        ipoe_sub_phy_leaf_type::uidb_index)};
}

}  // namespace fwd
