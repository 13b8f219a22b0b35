// What must follow when the control plane writes a port's or an interface's table entry: the input
// node's records, and the host's addresses, tag matching and early discard. A logical record comes as
// the bytes that were sent. None of this can fail the write.
#pragma once

#include "tables/policing/physical.h"
#include "tables/port/physical.h"
#include "tables/uidb/ingress.h"

namespace fwd {

// Before HVY_TID_ING_UIDB is written.
void dpa_int_side_effect_ing_log_uidb_insert(u32 uidb_index, bytes_view logical);

// After ING_UIDB_MARK_BITS_STR, ING_PORT_STR and EFD_CONFIG_STR have been written.
void dpa_int_side_effect_ing_uidb_insert(u32 uidb_index, mark_bits_st marks, bytes_view logical);
void dpa_int_side_effect_ing_port_insert(u32 port_index, const ingress_port_st& entry, const mac_addr_t& mac);
void dpa_int_side_effect_efd_config_insert(const hvx_efd_config_st& entry);

}  // namespace fwd
