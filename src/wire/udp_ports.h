// The UDP ports that the forwarding plane knows, in host order.
#pragma once

#include "base/types.h"

namespace fwd {

enum udp_port_e : u16 {
    UDP_PORT_DHCP_SERVER = 67,
    UDP_PORT_PTP_EVENT = 319,
    UDP_PORT_PTP_GENERAL = 320,
    UDP_PORT_L2TP = 1701,
    UDP_PORT_BFD = 3784,
    UDP_PORT_BFD_ECHO = 3785,
    UDP_PORT_BFD_MULTIHOP = 4784,
    UDP_PORT_VXLAN = 4789,
    UDP_PORT_VXLAN_GPE = 4790,
    UDP_PORT_BFD_MICRO = 6784,  // on one member of a bundle
    UDP_PORT_SBFD = 7784,
};

}  // namespace fwd
