// A router that forwards IP and label 100 from port0 to port1. Copies leave by port3.
#pragma once

#include "../classify/classifying_router.h"
#include "controlplane/monitors.h"
#include "controlplane/mpls.h"

namespace fwd {

template <class Base>
class Monitored : public Base {
protected:
    Monitored() {
        this->port0.set(uidb_ing_l3_st::mpls_en_bit, 1);
        // Label 100 is swapped for 200 towards port1, while 500 is bound to VRF 0, so what lies
        // under it is routed.
        bind_label(this->cp, 100, switching_leaf(this->cp, {labelled_hop(this->cp, this->out, 100, {200})}));
        bind_label(this->cp, 500, vrf_leaf(0));
    }

    frame_bytes under(const std::vector<test_label>& labels, const frame_bytes& payload) const {
        return arriving(this->port0, labelled(labels, payload), {.type = ETHERTYPE_MPLS});
    }
    sent_frame routed(const frame_bytes& what) const {
        return {this->port1, leaving(this->port1, hop(what))};
    }
    // The 63 is the received label's TTL of 64 less one. The packet underneath is not passed
    // through hop(), because label switching leaves its own TTL alone.
    sent_frame switched(const frame_bytes& what) const {
        return {this->port1, leaving(this->port1, labelled({{200, 63}}, what), {.type = ETHERTYPE_MPLS})};
    }
};

// A length beyond the end pads with zeros instead of cutting; the flow tests use this to fill 8
// bytes of labels up to 28.
inline frame_bytes front(frame_bytes bytes, size_t length) {
    bytes.resize(length);
    return bytes;
}

inline constexpr mac_addr_t far_host{0x02, 0, 0, 0, 0xee, 0x02};

}  // namespace fwd
