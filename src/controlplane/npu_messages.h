// In-band messages to the data plane, which travel in an injected packet of their own:
//
//     cp.send_npu_messages({memory_write(address, words), bfd_send_now(discriminator)});
#pragma once

#include "controlplane/control_plane.h"
#include "wire/oam.h"

namespace fwd {

// One message: its header, `body` and padding to a whole unit. All but the last of a train say so.
std::vector<u8> make_npu_message(npu_msg_type_e type, bytes_view body);

std::vector<u8> memory_write(u32 address, bytes_view data);
std::vector<u8> memory_update(u32 address, bytes_view data, bytes_view mask);
std::vector<u8> hash_host_update(const hash_host_update_request_st& request);
std::vector<u8> bfd_send_now(u32 discriminator);
std::vector<u8> bfd_clear_cache(u32 discriminator);

// The messages one behind the other, each but the last marked as followed.
std::vector<u8> npu_message_train(const std::vector<std::vector<u8>>& messages);

// Sets the checksum of a message whose header and body are in place.
void seal_npu_message(std::span<u8> message);

// An injected packet of messages.
inline void send_npu_messages(control_plane& cp, const std::vector<std::vector<u8>>& messages) {
    cp.inject(inject_header(PKT_DIR_INJECT_FABRIC).set(punt_hdr_f::nph_type, NPH_NPU_MESSAGE),
              npu_message_train(messages));
}

}  // namespace fwd
