#include "dplane/passes/recycled.h"

#include "dplane/l2/bridge/copies.h"
#include "dplane/l2/bvi/pseudowire_flood.h"
#include "dplane/mpls/egress/p2mp.h"
#include "dplane/multicast/copy.h"
#include "dplane/replication/engine.h"
#include "dplane/vxlan/vxlan.h"

namespace fwd {

void process_recycle_replication_node(env_t env) {
    const auto& header = rep_recycle_hdr_st::at(env->pkt_start + sizeof(recycle_hdr_st));
    switch (header[rep_recycle_hdr_st::feature_id]) {
        // IP multicast
    case REP_IPV4MC: return replicate_recycled_copy<ipmc_copies<ipv4_family>>(env);
    case REP_IPV6MC:
        return replicate_recycled_copy<ipmc_copies<ipv6_family>>(env);

        // Point-to-multipoint trees
    case REP_P2MP: return replicate_recycled_copy<p2mp_copies>(env);
    case REP_P2MP_VPLS:
        return replicate_recycled_copy<p2mp_vpls_copies>(env);

        // Bridge domains
    case REP_L2FLOOD: return replicate_recycled_copy<flood_copies>(env);
    case REP_L2M4: return replicate_recycled_copy<group_copies<ipv4_family>>(env);
    case REP_L2M6:
        return replicate_recycled_copy<group_copies<ipv6_family>>(env);

        // Pseudowires behind a BVI
    case REP_PWOIRB:
        return replicate_recycled_copy<pwoirb_copies>(env);

        // VXLAN
    case REP_VNIOLE: return replicate_recycled_copy<vxlan_copies>(env);

    default: break;
    }
}

}  // namespace fwd
