// A packet that ends before its interface's features have run is still sampled and mirrored.
#include "dplane/entries.h"
#include "dplane/monitor/netflow.h"
#include "dplane/monitor/span.h"
#include "npu/flow_hash.h"
#include "tables/memory.h"

namespace fwd {

void monitor_early_end(env_t env, bufhdr_l3_type_e l3_type) {
    if (env->inject_flags.injected_pkt) return;
    const bool v4 = l3_type == bufhdr_l3_type_ipv4_e, v6 = l3_type == bufhdr_l3_type_ipv6_e;
    const uidb_ing_st& interface = env->ing_uidb;
    const bool samples = v4   ? interface[ing_l3_f::ipv4::nf_en]
                         : v6 ? interface[ing_l3_f::ipv6::nf_en]
                              : interface[ing_l3_f::mpls::nf_en];
    if (samples && !env->flags.nf_sampled) {
        read_entry<FAST_ING_UIDB_EXT_STR>(env->baf[baf_f::uidb_index], env->ing_uidb_fast_ext);
        if (!env->flags.tail_processing)
            env->l3_raw_hash = v4   ? hash_lb(env, ip_header<ipv4_family>(env), 0, 0)
                               : v6 ? hash_lb(env, ip_header<ipv6_family>(env), 0, 0)
                                    : 0;
        ing_netflow_part_1_2(env, l3_type);
    }
    l3_ing_span(env, l3_type);
}

}  // namespace fwd
