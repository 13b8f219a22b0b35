#include "dpa/tables/side_effects.h"

#include "dpa/ports/ports.h"
#include "dpa/ports/side_effects.h"
#include "dplane/l2/bridge/learning.h"
#include "host/device.h"
#include "npu/env.h"
#include "tables/global/physical.h"
#include "tables/l2_services/logical.h"
#include "tables/port/logical.h"

namespace fwd {

namespace {

void copy_global_register(const global_cfg_cop_st& reg) {
    using f = global_cfg_cop_st;
    for (const env_t env : worker_envs())
        env->global_uidb_reg = {.router_id = reg[f::router_id],
                                .frr_active = bool(reg[f::frr_active]),
                                .mpls_ttl_propagate = bool(reg[f::mpls_ttl_propagate]),
                                .ip_7tuple_lb_hash = bool(reg[f::ip_7tuple_lb_hash]),
                                .v6_flow_label_hash_en = bool(reg[f::v6_flow_label_hash_en]),
                                .mpls_entropy_label = bool(reg[f::mpls_entropy_label])};
}

struct vrrp_address {
    mac_addr_t mac;
    u32 port;

    explicit vrrp_address(bytes_view logical_key) {
        using key_f = logical_table<HVY_TID_VRRP_MAC>::key;
        const auto key = key_f::from_bytes(logical_key);
        mac = key[key_f::mac];
        port = key[key_f::src_port];
    }
};

void change_port_filter(std::string_view action, const vrrp_address& vrrp,
                        decltype(dpdk_add_mac_address) change) {
    const vnet_hw_interface_t* const port = dpa_port_interface(vrrp.port);
    if (!port) return;
    if (const maybe_error error = change(port->hw_if_index, vrrp.mac))
        log_error("{} mac address for {} failed ({})\n", action, port->name, *error);
}

}  // namespace

void dpa_pre_write_table_insert_side_effect(u32 table_id, u32 entry_index, bytes_view logical) {
    if (table_id == HVY_TID_ING_UIDB) dpa_int_side_effect_ing_log_uidb_insert(entry_index, logical);
}

void dpa_post_write_table_insert_side_effect(str_numbers_en table, u32 entry_index, bytes_view physical,
                                             bytes_view logical) {
    switch (table) {
    case GLOBAL_CFG_COP_REG_STR: return copy_global_register(global_cfg_cop_st::from_bytes(physical));
    case GLOBAL_CFG_STR:
        while (entry_index == GLOBAL_L2_MBX_H2N_HOST_INDEX && !process_host_mac_entries(dpa_env())) {
        }
        return;
    case EFD_CONFIG_STR:
        return dpa_int_side_effect_efd_config_insert(hvx_efd_config_st::from_bytes(physical));
    case ING_PORT_STR:
        return dpa_int_side_effect_ing_port_insert(
            entry_index, ingress_port_st::from_bytes(physical),
            uidb_global_ingress_log_st::from_bytes(logical)[uidb_global_ingress_log_st::my_mac]);
    case ING_UIDB_MARK_BITS_STR:
        return dpa_int_side_effect_ing_uidb_insert(entry_index, mark_bits_st::from_bytes(physical), logical);
    default: return;
    }
}

void dpa_insert_hash_side_effect(str_numbers_en table, bytes_view logical_key) {
    if (table == VRRP_MAC_STR) change_port_filter("Adding", vrrp_address(logical_key), dpdk_add_mac_address);
}

void dpa_post_write_remove_hash_side_effect(str_numbers_en table, bytes_view logical_key) {
    if (table == VRRP_MAC_STR)
        change_port_filter("Removing", vrrp_address(logical_key), dpdk_rem_mac_address);
}

void dpa_set_secondary_mac(bytes_view vrrp_key) {
    const vrrp_address vrrp(vrrp_key);
    if (port_config_t* const port = vekinput_main.port_config.find(vrrp.port))
        port->secondary_mac_address = vrrp.mac;
}

void dpa_clear_secondary_mac(bytes_view vrrp_key) {
    const vrrp_address vrrp(vrrp_key);
    port_config_t* const port = vekinput_main.port_config.find(vrrp.port);
    if (port && port->secondary_mac_address == vrrp.mac) port->secondary_mac_address = {};
}

}  // namespace fwd
