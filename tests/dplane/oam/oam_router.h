// A router whose control plane reaches into it in band, and runs OAM sessions in its data plane.
#pragma once

#include "controlplane/npu_messages.h"
#include "support/router.h"
#include "tables/memory.h"

namespace fwd {

using enum counter;

// Table memory, which the test shares with the router.
inline bytes_span memory(u32 address, size_t length) {
    return table_bytes(memory_map::main, address, length);
}

class Oam : public Router {
protected:
    Oam() {
        cp.receive(own);
        cp.receive(own6);
        for (u32 reason = 0; reason < MAX_PUNT_REASON; ++reason) cp.enable_punt(hvx_punt_reason(reason));
    }

    outcome messages(const std::vector<std::vector<u8>>& train) {
        send_npu_messages(cp, train);
        return settle();
    }

    static constexpr const char *peer = "10.0.0.1", *own = "10.0.0.2", *peer6 = "2001:db8::1",
                                *own6 = "2001:db8::2";
};

}  // namespace fwd
