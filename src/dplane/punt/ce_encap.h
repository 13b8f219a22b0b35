// The encapsulation of a punt that travels over the control Ethernet as a frame. Punts leave this
// forwarding plane through sockets, so the core does not use it.
#pragma once

#include <initializer_list>

#include "tables/punt/physical.h"
#include "wire/control_ethernet.h"

namespace fwd {

// The Internet checksum of the buffers, one after the other. They may have any lengths.
u16 ce_ones_checksum(std::initializer_list<bytes_view> buffers);

// For the punt that consists of the three pieces. The entry's stream must exist. The sender is the first
// node of the chassis, and streams have no UDP ports.
ce_punt_encap_st ce_build_punt_encap(const punt_reason_entry_st& entry, u32 dest_index,
                                     bytes_view punt_header, bytes_view feature_payload,
                                     bytes_view packet_payload);

}  // namespace fwd
