// Subscribers: on an access interface, a frame belongs to the session that its headers name.
#pragma once

#include "npu/ports.h"

namespace fwd {

struct subscriber_match {
    const uidb_config_t* record;  // null when the frame is no subscriber's
    bool in_pppoe;
};

subscriber_match find_subscriber(bytes_view frame, const uidb_config_t& access, u32 sw_if_index);

}  // namespace fwd
