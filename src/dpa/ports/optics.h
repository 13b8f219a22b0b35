// Pluggable optical modules. One process polls for insertion and removal and keeps a copy of each
// module's memory; another refreshes that copy when the control plane asks for it. A module is read a
// byte at a time, the main loop turning in between, because its bus is slow.
#pragma once

#include "dpa/ports/ports.h"
#include "host/device.h"

namespace fwd {

enum dpa_sfp_state_t {
    dpa_sfp_init,     // not read yet
    dpa_sfp_unknown,  // the port cannot tell
    dpa_sfp_not_present,
    dpa_sfp_present,  // but there is no copy of its memory
    dpa_sfp_contents_valid,
};

using sfp_eeprom = std::array<u8, 640>;

struct sfp_st {
    dpa_sfp_state_t state;
    dpa_sfp_state_t debug_override_state;  // what the module is made to look like; dpa_sfp_init for itself
    u8 sff_type;
    u32 eeprom_len;
    sfp_eeprom eeprom_contents;

    bool detectable() const { return state > dpa_sfp_unknown; }
    bool present() const { return state >= dpa_sfp_present; }
};
extern std::array<sfp_st, max_ports> sfp_cache;

// The host's module calls, or what `debug_override_state` puts in their place. 0 or a negative errno.
int dpa_dpdk_get_module_info(u32 port_index, module_info& info);
int dpa_dpdk_get_module_eeprom(u32 port_index, u32 offset, bytes_span data);

// DPA_RES_SFP follows, with this tag, once the module has been read.
void post_dpa_sfp_read_request(u32 port_index, u32 msg_tag);
dpa_handler dpa_handle_sfp_request;

// For DPA_EVENT_SFP_READ and DPA_EVENT_SFP_OIR. The latest goes first.
dpa_notifier write_sfp_read_response;
dpa_notifier write_sfp_oir_msg;

}  // namespace fwd
