// The plug-in's front door. Its nodes, threads, commands and sections register themselves as it is loaded,
// each in the file that owns it.
#include <cstdio>

#include "host/cli.h"
#include "host/device.h"
#include "host/startup.h"
#include "npu/settings.h"

namespace fwd {

namespace {

maybe_error vlib_plugin_register() {
    host_warning("vlib_plugin_register", "in plugin register");
    dpdk_set_next_node(DPDK_RX_NEXT_IP4, "vek-input-direct-v4");
    dpdk_set_next_node(DPDK_RX_NEXT_IP6, "vek-input-direct-v6");
    dpdk_set_next_node(DPDK_RX_NEXT_MPLS, "vek-input-direct-mpls");
    return {};
}

maybe_error vnet_main_app_init() {
    cli_prompt() = "VPP_CLI: ";
    return {};
}

maybe_error vekingress_config(unformat_input_t& in) {
    std::puts("******** Ucode Node starts *********");
    if (!in.at_end()) return failure("{}; the section takes no keys", *in.unknown());
    return {};
}

const startup_function on_load{startup_stage::plugin_register, vlib_plugin_register};
const startup_function on_init{startup_stage::init, vnet_main_app_init};
const config_section ucode_section{"ucode", vekingress_config};

}  // namespace

}  // namespace fwd

// The benchmark's switches for measuring both ways: the plug-in keeps its own settings, which the host's
// copy does not reach.
extern "C" [[gnu::visibility("default")]] void fwdplane_two_stage_nodes(bool on) {
    fwd::plane_settings.two_stage_nodes = on;
}
extern "C" [[gnu::visibility("default")]] void fwdplane_general_input(bool on) {
    fwd::plane_settings.general_input = on;
}
