#include "dplane/passes/multipass.h"

#include <array>
#include <limits>
#include <type_traits>

#include "dplane/entries.h"
#include "dplane/gre/gre.h"
#include "dplane/l2/bvi/bvi.h"
#include "dplane/l2/bvi/pseudowire_flood.h"
#include "dplane/mpls/egress/unicast.h"
#include "dplane/mpls/ingress/ingress.h"
#include "dplane/multicast/mvpn.h"
#include "dplane/pwhe/pwhe.h"
#include "dplane/vxlan/vxlan.h"
#include "npu/drop.h"

namespace fwd {

namespace {

// No sound configuration comes near this; tables that form a cycle would go on for ever.
constexpr unsigned max_passes = 32;

using pass_function = void (*)(env_t);

struct pass_entry {
    multipass_entry_e code;
    pass_function run;
};

// clang-format off
constexpr pass_entry pass_table[] = {
    // Into and out of bridge domains
    {BVI_L2_ING, bvi_l3_l2_ing_l2_pass_processing},
    {BVI_L3_ING, bvi_l2_l3_ing_pass_processing},
    {BVI_L3_EGR, bvi_l3_l2_egr_bvi_pass_processing},
    {BVI_L3_EGR_MPLS, [](env_t env) { mpls_egr(env); }},
    {L2_PWOIRB_ING, bvi_l2_flood_pwoirb_second_pass_processing},

    // GRE and IP in IP
    {GRE_V4_ENCAP_ING, gre_encap_second_pass_ing<ipv4_family>},
    {GRE_V6_ENCAP_ING, gre_encap_second_pass_ing<ipv6_family>},
    {GRE_V4_ENCAP_EGR, gre_encap_second_pass_egr<ipv4_family>},
    {GRE_V6_ENCAP_EGR, gre_encap_second_pass_egr<ipv6_family>},
    {GRE_ENCAP_EGR_OVER_MPLS, gre_encap_third_pass_egr},
    {GRE_DECAP_IPV4_ING, gre_decap_ip_inner_second_pass<ipv4_family>},
    {GRE_DECAP_IPV6_ING, gre_decap_ip_inner_second_pass<ipv6_family>},
    {GRE_DECAP_MPLS_ING, [](env_t env) { mpls_ing_nonperf(env, mpls_ing_path::gre_decap); }},
    {GRE_DECAP_CLNS_ING, gre_decap_clns_inner_second_pass},

    // VXLAN
    {VNI_V4_ENCAP_ING, vxlan_encap_second_pass_processing},
    {VNI_V4_DECAP_ING, vxlan_decap_processing_ipv4},

    // Pseudowire head-end
    {PWHE_DECAP_ING, pwhe_decap_second_pass},
    {PWHE_ENCAP, pwhe_encap_second_pass},

    // Segmented multicast
    {SEGMC_ING, segmented_multicast_ing},
};
// clang-format on

void unknown_pass(env_t env) { drop_packet_return_to_main(env, counter::unknown_multipass_entry_code); }

// By every value of the entry code. Called through a table rather than a switch, no pass is inlined here:
// one that was made every pass pay for the stack frame and the registers that it needed.
constexpr auto passes = [] {
    std::array<pass_function, 256> all{};
    all.fill(unknown_pass);
    for (const pass_entry& entry : pass_table) all[entry.code] = entry.run;
    return all;
}();
static_assert(std::numeric_limits<std::underlying_type_t<multipass_entry_e>>::max() < passes.size());

void run_pass(env_t env) { passes[env->multipass_param.entry_code](env); }

}  // namespace

void multipass_process(env_t env) {
    for (unsigned passes = 0; env->flags.do_multipass; ++passes) {
        env->flags = env->flags.for_next_pass();
        env->flags2 = {};
        env->flags.in_multipass = true;
        if (passes < max_passes)
            run_pass(env);
        else
            drop_packet_return_to_main(env, counter::drop_due_to_invalid_table_content);
        env->flags.in_multipass = false;
    }
}

void multipass_tail_ing(env_t env) {
    switch (env->multipass_param.entry_code) {
        // Into and out of bridge domains
    case BVI_FROM_L2_ING: bvi_l2_l3_tail_processing(env); break;
    case BVI_FROM_L3_ING: bvi_l3_l2_ing_tail_processing(env); break;
    case ING_FLD_PWOIRB:
        env->multipass_param.entry_code = L2_PWOIRB_ING;
        break;

        // GRE and IP in IP
    case GRE_V4_ENCAP_FROM_ING: env->multipass_param.entry_code = GRE_V4_ENCAP_ING; break;
    case GRE_V6_ENCAP_FROM_ING:
        env->multipass_param.entry_code = GRE_V6_ENCAP_ING;
        break;

        // VXLAN
    case VNI_FROM_L2_ING:
        vxlan_encap_tail_processing(env);
        break;

        // Pseudowire head-end
    case MPLS_PWHE_DECAP_ING: pwhe_decap_ing_tail_processing(env); break;

    default: break;
    }
    env->flags.do_multipass = true;
}

void multipass_tail_egr(env_t env) {
    if (env->multipass_param.entry_code == BVI_FROM_L3_EGR)
        bvi_l3_l2_egr_tail_processing(env);
    else if (env->multipass_param.entry_code == BVI_FROM_L3_L2_EGR)
        bvi_l3_l2_frame_tail_processing(env);
    env->flags.do_multipass = true;
}

void multipass_tail_inject(env_t env) {
    if (env->multipass_param.entry_code == BVI_FROM_L3_EGR) tail_proc_bvi_inject_to_line(env);
    env->flags.do_multipass = true;
}

}  // namespace fwd
