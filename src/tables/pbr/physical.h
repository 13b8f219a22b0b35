// The result of a policy-routing class: flags, a counter and a packed list of actions.
#pragma once

#include "tables/table.h"

namespace fwd {

enum pbr_action_e : u8 {
    PBR_ACTION_END = 0,
    PBR_ACTION_POLICE = 1,
    PBR_ACTION_SET_TOS = 3,
    PBR_ACTION_NEXT_HOP = 4,
    PBR_ACTION_NSH = 6,
    PBR_ACTION_IGNORED = 7,
    PBR_ACTION_VRF = 14,
};

// One action, with room for the longest: take it from the list with from_bytes().
struct pbr_action_st : record<pbr_action_st, 21> {
    FIELD_AS(pbr_action_e, cmd, 0, 0, 4);
    FIELD(extra_1, 0, 4, 1);
    FIELD(extra_0, 0, 5, 1);
    FIELD(set_id, 0, 6, 2);
    struct police {
        FIELD(policer, 1, 0, 24);
    };
    struct set_tos {
        FIELD(is_precedence, 0, 4, 1);
        FIELD(value, 1, 0, 8);
    };
    struct set_nexthop {
        FIELD(default_route_only, 0, 4, 1);
        FIELD(is_ipv6, 0, 5, 1);
        FIELD_BE(next_hop, 1, 0, 32);
        BYTES(next_hop_ipv6, 1, 16);
    };
    struct nsh {
        FIELD(spi, 1, 0, 24);
        FIELD(si, 4, 0, 8);
        BYTES(mdata, 5, 16);
    };
    struct ignored {
        static constexpr u8 kept_flags = 0x20;
        FIELD(flags, 1, 0, 8);
    };
    struct vrf {
        FIELD(vrf_id, 1, 0, 16);
    };

    // The bytes it takes in the list; 0 for what is not an action.
    size_t length() const {
        switch ((*this)[cmd]) {
        case PBR_ACTION_SET_TOS: return 2;
        case PBR_ACTION_VRF: return 3;
        case PBR_ACTION_POLICE:
        case PBR_ACTION_IGNORED: return 4;
        case PBR_ACTION_NEXT_HOP: return (*this)[set_nexthop::is_ipv6] ? 17 : 5;
        case PBR_ACTION_NSH: return 21;
        default: return 0;
        }
    }
};

struct pbr_str : record<pbr_str, 32> {
    FIELD(cnt, 0, 0, 8);
    FIELD(pbts, 2, 0, 1);
    FIELD(derive_intf_stats, 2, 1, 1);
    FIELD(punt, 2, 2, 1);
    FIELD(hash_lkp, 2, 3, 1);
    FIELD(deny, 2, 4, 1);
    FIELD(dir, 2, 5, 1);
    FIELD(ipsec, 2, 6, 1);
    FIELD(more_hash, 2, 7, 1);
    FIELD(more_tcam, 2, 8, 1);
    FIELD(qos_action, 2, 9, 1);
    FIELD(valid, 2, 10, 1);
    // The stages of the classifier that have an action in the list:
    FIELD(part5_action, 2, 11, 1);
    FIELD(part4_action, 2, 12, 1);
    FIELD(part3_action, 2, 13, 1);
    FIELD(policer_drop, 2, 14, 1);
    FIELD(coherency_always_1, 2, 15, 1);
    FIELD(class_id, 4, 0, 16);  // with `derive_intf_stats`
    FIELD(stats, 4, 0, 24);     // without
    FIELD(fwd_class_id, 7, 0, 8);
    BYTES(actions, 8, 24);

    // A class's packets that its policer refused are counted again, on the pair after its own.
    static constexpr u32 policed_pair = 1;
};

template <>
struct table<PBR_STR> {
    using entry = pbr_str;
};

}  // namespace fwd
