// The tail steps, in the one order in which every pipeline runs those that it has.
#include "npu/tail.h"

#include <algorithm>
#include <bit>

#include "dplane/acl/acl.h"
#include "dplane/entries.h"
#include "dplane/l2/bridge/learning.h"
#include "dplane/lpts/other_protocols.h"
#include "dplane/monitor/intercept.h"
#include "dplane/monitor/netflow.h"
#include "dplane/monitor/span.h"
#include "dplane/multicast/copy.h"
#include "dplane/nsh/nsh.h"
#include "dplane/oam/cfm.h"
#include "dplane/passes/multipass.h"
#include "dplane/punt/acl.h"
#include "dplane/punt/l2.h"
#include "dplane/punt/mpls.h"
#include "dplane/punt/multicast.h"
#include "npu/drop.h"

namespace fwd {

namespace {

struct tail_step {
    tail_proc_func_e bit;
    u32 pipelines;
    void (*run)(env_t);
    u32 unless = 0;  // passed over when one of these was armed as well
};

constexpr u32 in(auto... pipelines) { return ((1U << u32(pipelines)) | ...); }

template <packet_disposed (*Handler)(env_t)>
void punting(env_t env) {
    Handler(env);
}

void process_netflow_as_received(env_t env) {
    srv6_ing_restore_pkt_state_netflow(env);
    process_netflow(env);
}

using p = pipeline;
constexpr u32 ingress = in(p::ipv4_egr)-1;
constexpr u32 egress = ~ingress;
constexpr u32 routed_ing = in(p::ipv4_ing, p::ipv6_ing, p::mpls_ing, p::ipm4_ing, p::ipm6_ing);
constexpr u32 bridging = in(p::vpls_ing, p::mpls_ing, p::gre_decap_mpls_inner_ing);

// clang-format off
constexpr tail_step steps[] = {
    // Mirroring
    {tail_proc_span, routed_ing | in(p::vpls_ing, p::vpws_ing, p::l2_ctrl_ing), span_process_ing},
    {tail_proc_span, egress & ~in(p::mvpn_egr, p::p2mp_egr), span_process_egr},

    // The access list's log
    {tail_proc_acl_log_punt, in(p::ipv4_ing, p::ipm4_ing), acl_log_ing<ipv4_family>},
    {tail_proc_acl_log_punt, in(p::ipv6_ing, p::ipm6_ing), acl_log_ing<ipv6_family>},
    {tail_proc_acl_log_punt, in(p::ipv4_egr, p::gre_v4_encap_egr, p::ipm4_egr), acl_log_egr<ipv4_family>},
    {tail_proc_acl_log_punt, in(p::ipv6_egr, p::gre_v6_encap_egr, p::ipm6_egr), acl_log_egr<ipv6_family>},
    {tail_proc_acl_log_punt, in(p::mpls_egr), punt_process_acl_egr_mpls_L3},
    {tail_proc_acl_log_punt, in(p::ip_nhindex_egr), punting<punt_process_acl_egr_ip_nhindex>},

    // Flow records
    {tail_proc_netflow, in(p::ipv6_ing), process_netflow_as_received},
    {tail_proc_netflow, routed_ing | in(p::vpls_ing, p::l2_ctrl_ing), process_netflow},
    {tail_proc_netflow, egress & ~in(p::mvpn_egr, p::l2m4_egr, p::l2m6_egr, p::vpws_egr, p::inject_egr), process_netflow},

    // Lawful intercept of IP
    {tail_proc_li_rep__ipv4, in(p::ipv4_ing), handle_li_ip_replication},
    {tail_proc_li_rep__ipv6, in(p::ipv6_ing), handle_li_ip_replication},
    {tail_proc_li_rep__mpls, in(p::mpls_ing), handle_li_ip_replication},
    {tail_proc_li_rep__mpls_v6, in(p::mpls_ing), handle_li_ip_replication, tail_proc_li_rep__mpls},

    // MAC learning and its punts
    {tail_proc_l2_learn, bridging, process_l2_learn},
    {tail_proc_l2_learn, in(p::vpls_egr), send_mac_delete_egr},
    {tail_proc_l2_punt_ms, bridging, punt_mac_security_ing},
    {tail_proc_l2snoop_punt, bridging, punt_l2snoop_ing_punt_and_fwd},

    // CFM at ingress
    {tail_proc_eoam_cfm_punt, in(p::vpls_ing, p::vpws_ing, p::l2_ctrl_ing), punt_cfm_tail_ing},

    // Multicast and OAM punts
    {tail_proc_ipmc_do_all_fwd, in(p::ipm4_ing), punting<punt_process_ipmc_do_all_but_fwd_ing<ipv4_family>>},
    {tail_proc_ipmc_do_all_fwd, in(p::ipm6_ing), punting<punt_process_ipmc_do_all_but_fwd_ing<ipv6_family>>},
    {tail_proc_ipmc_do_all_fwd, in(p::ipm4_egr, p::mvpn_egr), punting<punt_process_ipmc_do_all_but_fwd_egr<ipv4_family>>},
    {tail_proc_ipmc_do_all_fwd, in(p::ipm6_egr), punting<punt_process_ipmc_do_all_but_fwd_egr<ipv6_family>>},
    {tail_proc_mvpn_pim_all, in(p::ipm4_ing, p::mpls_ing), punt_mvpn_pim_all},

    {tail_proc_mpls_ing_p2mp, in(p::mpls_ing), punting<punt_process_mpls_ing_oam>},

    // Service chains
    {tail_proc_nsh, in(p::ipv4_ing, p::mpls_ing, p::inject_ing), nsh_tail_processing},

    // Lawful intercept of frames
    {tail_proc_li_rep__l2, in(p::vpls_ing, p::vpws_ing, p::l2_ctrl_ing, p::vpls_egr, p::vpws_egr), handle_li_l2_replication},

    // CFM at egress
    {tail_proc_eoam_cfm_punt, in(p::vpls_egr, p::vpws_egr, p::inject_egr), punt_cfm_tail_egr},

    // The access list's log of a decapsulated packet
    {tail_proc_acl_log_punt, in(p::gre_decap_ipv4_inner_ing), acl_log_ing<ipv4_family>},
    {tail_proc_acl_log_punt, in(p::gre_decap_ipv6_inner_ing), acl_log_ing<ipv6_family>},

    // Multicast into a bridge domain
    {tail_proc_ipmc_virtual_intf, in(p::ipm4_egr), ipmc_egr_process_virtual_intf<ipv4_family>},
    {tail_proc_ipmc_virtual_intf, in(p::ipm6_egr), ipmc_egr_process_virtual_intf<ipv6_family>},

    // A further pass
    {tail_proc_multipass, ingress & ~in(p::ipm6_ing, p::l2_ctrl_ing), multipass_tail_ing},
    {tail_proc_multipass, egress & ~in(p::inject_egr), multipass_tail_egr},
    {tail_proc_multipass, in(p::inject_egr), multipass_tail_inject},
};
// clang-format on

// For each pipeline and each tail step bit, the places in `steps` of the steps that the pipeline has for
// that bit, so that a run looks at only the steps that are armed.
constexpr size_t pipeline_count = size_t(p::inject_egr) + 1;
static_assert(pipeline_count <= 32, "a step names its pipelines by the bits of a word");
static_assert(std::size(steps) <= 64, "a run names its steps by the bits of a word");
using step_places = std::array<u64, 32>;  // by the number of the step's bit
constexpr auto places_of = [] {
    std::array<step_places, pipeline_count> all{};
    for (size_t which = 0; which < pipeline_count; ++which)
        for (size_t place = 0; place < std::size(steps); ++place)
            if (steps[place].pipelines & 1U << which)
                all[which][std::countr_zero(u32(steps[place].bit))] |= u64{1} << place;
    return all;
}();
// A run with nothing but a further pass armed goes straight to its step.
constexpr int multipass_bit = std::countr_zero(u32(tail_proc_multipass));
static_assert(std::ranges::all_of(places_of, [](const step_places& mine) {
    return std::popcount(mine[multipass_bit]) <= 1;
}));
static_assert(std::ranges::none_of(steps, [](const tail_step& step) {
    return step.bit == tail_proc_multipass && step.unless;
}));
static_assert(std::ranges::all_of(steps,
                                  [](const tail_step& step) { return std::has_single_bit(u32(step.bit)); }));

void tail_processing_epilog(env_t env, u32 unhandled) {
    env->tail_proc_enables = unhandled;
    if (env->tail_flowlock_id) {  // a later stage still needs the packet
        env->flags.tail_processing = false;
        env->next_flowlock_id = env->tail_flowlock_id;
    } else if (env->flags.keep_gpm) {  // only copies went out
        env->flags.keep_gpm = false;
        if (!env->flags.do_multipass) drop_packet_no_counter(env);
    }
}

// Those of `armed` that `mine` has, in the order of `steps`.
[[gnu::noinline]] void run_armed_steps(env_t env, const step_places& mine, u32 armed) {
    u32 pending = armed;
    u64 places = 0;
    for (u32 bits = armed; bits; bits &= bits - 1) places |= mine[std::countr_zero(bits)];
    for (; places; places &= places - 1) {
        const tail_step& step = steps[std::countr_zero(places)];
        if (!(pending & step.bit) || armed & step.unless) continue;
        pending &= ~step.bit;
        if (!pending && !env->tail_flowlock_id)
            env->flags.keep_gpm = false;  // the last step may have the packet
        step.run(env);
    }
    tail_processing_epilog(env, pending);
}

}  // namespace

void run_tail_steps(env_t env, pipeline which) {
    const u32 armed = env->tail_proc_enables;  // what a step arms or withdraws does not change this run
    const step_places& mine = places_of[size_t(which)];
    if (armed != tail_proc_multipass) [[unlikely]]
        return run_armed_steps(env, mine, armed);
    // Its own step or none, which the run of all would come to as well.
    const u64 place = mine[multipass_bit];
    if (place) {
        if (!env->tail_flowlock_id) env->flags.keep_gpm = false;
        steps[std::countr_zero(place)].run(env);
    }
    tail_processing_epilog(env, place ? 0 : armed);
}

}  // namespace fwd
