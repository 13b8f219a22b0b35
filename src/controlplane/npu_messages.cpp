/*
 * Builds messages as plain bytes: a small helper lays out the body, make_npu_message puts a header
 * before it, pads and seals it, and npu_message_train joins finished messages. The checksum covers
 * the whole message, so a change to header or body calls for sealing again.
 */
#include "controlplane/npu_messages.h"

namespace fwd {

namespace {

using hdr_f = npu_message_hdr_type;

std::vector<u8> with_address(u32 address, u32 size, std::initializer_list<bytes_view> parts) {
    std::vector<u8> body(8);
    store_le<u32>(body.data(), address);
    store_le<u32>(body.data() + 4, size);
    for (const bytes_view part : parts) body.insert(body.end(), part.begin(), part.end());
    return body;
}

std::vector<u8> with_discriminator(u32 discriminator) {
    std::vector<u8> body(4);
    store_le<u32>(body.data(), discriminator);
    return body;
}

}  // namespace

void seal_npu_message(std::span<u8> message) {
    auto& header = hdr_f::at(message.data());
    // The field lies within the summed bytes, so an old checksum left here would falsify the new
    // one.
    header.set(hdr_f::checksum, 0);
    u32 sum = 0;
    // Adds up 16-bit little-endian words and then folds the carries back in. One fold may not do:
    // 0x1fffe gives 0x10000, which gives 1, and the checksum becomes 0xfffe.
    for (size_t at = 0; at + 2 <= message.size(); at += 2) sum += load_le<u16>(&message[at]);
    while (sum > 0xffff) sum = (sum & 0xffff) + (sum >> 16);
    header.set(hdr_f::checksum, u16(~sum));
}

std::vector<u8> make_npu_message(npu_msg_type_e type, bytes_view body) {
    std::vector<u8> message(sizeof(hdr_f));
    message.insert(message.end(), body.begin(), body.end());
    // Rounds up to whole units with zero bytes. This precedes the header fields because the length
    // counts units, header and padding included.
    message.resize((message.size() + hdr_f::unit - 1) / hdr_f::unit * hdr_f::unit);
    hdr_f::at(message.data()).set(hdr_f::length, message.size() / hdr_f::unit).set(hdr_f::type, type);
    seal_npu_message(message);
    return message;
}

std::vector<u8> memory_write(u32 address, bytes_view data) {
    return make_npu_message(NPU_MSG_MEMORY_WRITE_WITH_LOCK, with_address(address, data.size(), {data}));
}

std::vector<u8> memory_update(u32 address, bytes_view data, bytes_view mask) {
    // The size counts the data alone: 8 bytes of data with 8 of mask make a body of 24 bytes that
    // states a size of 8.
    return make_npu_message(NPU_MSG_MEMORY_UPDATE_WITH_LOCK,
                            with_address(address, data.size(), {data, mask}));
}

std::vector<u8> hash_host_update(const hash_host_update_request_st& request) {
    return make_npu_message(NPU_MSG_HASH_HOST_UPDATE, bytes_of(request));
}

std::vector<u8> bfd_send_now(u32 discriminator) {
    return make_npu_message(NPU_MSG_HWBFD_ASYNC_SEND_PACKET, with_discriminator(discriminator));
}

std::vector<u8> bfd_clear_cache(u32 discriminator) {
    return make_npu_message(NPU_MSG_HWBFD_CLEAR_ASYNC_CACHE, with_discriminator(discriminator));
}

std::vector<u8> npu_message_train(const std::vector<std::vector<u8>>& messages) {
    std::vector<u8> train;
    for (size_t i = 0; i < messages.size(); ++i) {
        // A copy, so that the caller's message keeps its flag and checksum and can be sent again.
        std::vector<u8> message = messages[i];
        if (i + 1 < messages.size()) {
            hdr_f::at(message.data()).set(hdr_f::more_messages, 1);
            // The flag just set changed the header. The last message is left alone, and its first
            // seal still holds.
            seal_npu_message(message);
        }
        train.insert(train.end(), message.begin(), message.end());
    }
    return train;
}

}  // namespace fwd
