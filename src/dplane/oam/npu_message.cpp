#include "dplane/oam/npu_message.h"

#include "base/frame_memo.h"
#include "dplane/entries.h"
#include "dplane/l2/bridge/mac_table.h"
#include "dplane/oam/bfd.h"
#include "lookup/hash/chain.h"
#include "npu/locks.h"

namespace fwd {

namespace {

using hdr_f = npu_message_hdr_type;
using mem_f = npu_message_memory_hdr_type;
using req_f = hash_host_update_request_st;

// A message whose body or range does not fit writes nothing.
void abort_message(env_t env) { count_drop(env, counter::npu_message_memory_write_update_abort); }

// A chunk of an update goes to memory only as far as its masks let it, and without a read when they
// let it all.
void update_chunk(u8* memory, const u8* data, const u8* mask, size_t length) {
    bool any = false, all = true;
    for (size_t at = 0; at < length; at += 4) {
        const u32 word = load_le<u32>(mask + at);
        any |= word != 0;
        all &= word == ~0U;
    }
    if (!any) return;
    u8 merged[16];
    for (size_t at = 0; at < length; at += 4) {
        const u32 m = load_le<u32>(mask + at);
        const u32 old = all ? 0 : load_le<u32>(memory + at);
        store_le<u32>(merged + at, (old & ~m) | (load_le<u32>(data + at) & m));
    }
    std::memcpy(memory, merged, length);
}

// Types 1 and 2: in chunks of 16 bytes, then one of 8 and one of 4.
void process_memory_write(env_t env, bytes_view message, bool masked) {
    const auto& body = mem_f::at(message.data());
    const u32 size = body[mem_f::size];
    const size_t needed = sizeof(mem_f) + size_t{size} * (masked ? 2 : 1);
    const bytes_span memory = table_bytes(memory_map::main, body[mem_f::address], size);
    if (size % 4 || message.size() < needed || memory.size() != size) return abort_message(env);

    const u8* const data = message.data() + sizeof(mem_f);
    const auto held = npu_acquire_mutex(global_lock, body[mem_f::address]);
    for (size_t at = 0; at < size;) {
        const size_t chunk = size - at >= 16 ? 16 : size - at >= 8 ? 8 : 4;
        if (masked)
            update_chunk(&memory[at], data + at, data + size + at, chunk);
        else
            std::memcpy(&memory[at], data + at, chunk);
        at += chunk;
    }
    // Any table may lie under the address, those that threads keep what they learnt of from frame to frame
    // among them.
    table_writes::note();
}

void process_bfd_message(env_t env, bytes_view message, npu_msg_type_e type, bool& sent_itself) {
    const auto* const body = header_in<npu_message_bfd_type>(message);
    const auto session =
        body ? find_hwbfd_session(false, (*body)[npu_message_bfd_type::discriminator]) : std::nullopt;
    if (!session) return count_drop(env, counter::npu_action_message_for_non_existent_session);
    if (type == NPU_MSG_HWBFD_CLEAR_ASYNC_CACHE) return bfd_clear_async_cache(env, *session);
    // Without a message behind it, this one sends the packet itself.
    sent_itself = !env->flags.keep_gpm;
    bfd_async_tx_expiry(env, *session, true);
}

void dispatch(env_t env, bytes_view message, bool& sent_itself) {
    const npu_msg_type_e type = hdr_f::at(message.data())[hdr_f::type];
    switch (type) {
    case NPU_MSG_MEMORY_WRITE_WITH_LOCK:
    case NPU_MSG_MEMORY_UPDATE_WITH_LOCK:
        if (message.size() < sizeof(mem_f)) return abort_message(env);
        return process_memory_write(env, message, type == NPU_MSG_MEMORY_UPDATE_WITH_LOCK);
    case NPU_MSG_HASH_HOST_UPDATE:
        if (message.size() < sizeof(hdr_f) + sizeof(req_f)) return abort_message(env);
        return process_hash_host_update(env, req_f::at(message.data() + sizeof(hdr_f)));
    case NPU_MSG_HWBFD_ASYNC_SEND_PACKET:
    case NPU_MSG_HWBFD_CLEAR_ASYNC_CACHE: return process_bfd_message(env, message, type, sent_itself);
    case NPU_MSG_MIGRATE: return;  // nothing migrates in this model
    default: count_drop(env, counter::npu_message_invalid_type);
    }
}

}  // namespace

// No entry with the key: link the new one, with a chained node if need be. One with the key: a MAC entry
// takes its place, and the old entry's learn counts are lowered; in another table nothing changes.
func_rc_e process_hash_host_insert(env_t env, const hash_host_update_request_st& request,
                                   hash_manage_context_st& hash_context, bool hash_found) {
    const memaddr_t new_entry = request[req_f::new_hash_entry_addr];
    if (!hash_found) {
        if (!hash_insert(hash_context, new_entry, dplane_hash_infra.bucket_index_q).inserted)
            abort_message(env);
    } else if (request[req_f::hash_tbl_id] == mac_table.hash.id && hash_context.entry_addr != new_entry) {
        free_mac_entry(hash_replace(hash_context, new_entry));
    }
    return RC_SUCCESS;
}

u16 npu_msg_calculate_checksum(bytes_view message) {
    u32 sum = 0;
    for (size_t at = 0; at + 2 <= message.size(); at += 2) sum += load_le<u16>(&message[at]);
    while (sum > 0xffff) sum = (sum & 0xffff) + (sum >> 16);
    return ~sum;
}

void process_npu_message(env_t env, u8* first) {
    if (!first) return;
    bool sent_itself = false;
    // What a chained packet carries across the end of a buffer is read into a copy of its own.
    std::array<u8, hdr_f::unit * 31> spanning;
    const auto bytes_at = [&](size_t at, size_t length) -> bytes_view {
        const bytes_view here = skip(env->bytes_from(first), at);
        if (here.size() >= length) return here.first(length);
        const ptrdiff_t offset = first - env->vlib_buffer->current() + ptrdiff_t(at);
        if (offset < 0) return {};
        return bytes_view(spanning).first(
            vlib_buffer_read(*env->vlib_buffer, u32(offset), bytes_span(spanning).first(length)));
    };
    for (size_t at = 0;;) {
        const i64 left = env->length_from(first) - i64(at);
        const bytes_view header = left >= i64(sizeof(hdr_f)) ? bytes_at(at, sizeof(hdr_f)) : bytes_view{};
        const size_t length =
            header.size() == sizeof(hdr_f) ? hdr_f::at(header.data())[hdr_f::length] * hdr_f::unit : 0;
        const bytes_view whole = header.empty() || i64(length) > left ? bytes_view{} : bytes_at(at, length);
        if (header.empty() || whole.size() != length) {
            count_drop(env, counter::npu_message_invalid_length);
            break;
        }
        if (npu_msg_calculate_checksum(whole) != 0) {  // also for a length of 0
            count_drop(env, counter::npu_message_invalid_checksum);
            break;
        }
        const bool more = hdr_f::at(whole.data())[hdr_f::more_messages];
        if (more) {
            env->flags.keep_gpm = true;  // the packet must outlive what the messages send
            env->next_flowlock_id = 184;
        }
        dispatch(env, whole, sent_itself);
        if (!more) break;
        at += length;
    }
    env->flags.keep_gpm = false;
    if (!sent_itself) drop_packet_no_counter(env);
}

void process_hash_host_update(env_t env, const hash_host_update_request_st& request) {
    const hash_host_request_e kind = request[req_f::request_type];
    if (kind < HASH_HOST_INSERT || kind > HASH_HOST_AGE) return;
    const memaddr_t new_entry = request[req_f::new_hash_entry_addr];
    const memaddr_t key_at = kind == HASH_HOST_INSERT ? new_entry : request[req_f::old_hash_entry_addr];
    const u8* const key_block = hash_memory<u8>(key_at, hash_key_block_size);
    const bool links_new = kind == HASH_HOST_INSERT || kind == HASH_HOST_REPLACE;
    if (!key_block || (links_new && !hash_memory<u8>(new_entry, hash_key_block_size)))
        return abort_message(env);

    const u8 table_id = request[req_f::hash_tbl_id];
    const bytes_view key{key_block + 1,
                         std::min<size_t>(request[req_f::hash_key_size], hash_key_block_size - 1)};
    hash_manage_context_st search = hash_search_start(dplane_hash_infra, request[req_f::hash_value]);
    const auto held = npu_acquire_mutex(default_lock, search.bucket_addr);
    const bool found = hash_search(search, table_id, key);
    const memaddr_t chained_nodes = dplane_hash_infra.bucket_index_q;

    switch (kind) {
    case HASH_HOST_INSERT: return void(process_hash_host_insert(env, request, search, found));
    case HASH_HOST_DELETE:
        if (found)
            hash_delete(search, chained_nodes);
        else
            count_drop(env, counter::hash_delete_request_for_non_existing_entry);
        return;
    case HASH_HOST_REPLACE:
        if (found)
            hash_replace(search, new_entry);
        else
            count_drop(env, counter::hash_replace_request_for_non_existing_entry);
        return;
    default: break;
    }
    if (!found) return;
    using words = std::array<u64, 4>;
    words* const stored = hash_memory<words>(search.entry_addr + hash_key_block_size);
    if (!stored) return abort_message(env);
    words copy;
    for (size_t i = 0; i < copy.size(); ++i) copy[i] = __atomic_load_n(&(*stored)[i], __ATOMIC_RELAXED);
    l2_ufib_st result = std::bit_cast<l2_ufib_st>(copy);
    if (kind == HASH_HOST_STEP_BD_LEARN_KEY)
        result.set(mac_f::bd_learn_key, u8(result[mac_f::bd_learn_key] + 1));
    else if (kind == HASH_HOST_STEP_XID_LEARN_KEY)
        result.set(mac_f::xid_learn_key, u8(result[mac_f::xid_learn_key] + 1));
    else
        result.set(mac_f::timestamp, u8(result[mac_f::timestamp] - request[req_f::age_step]));
    copy = std::bit_cast<words>(result);
    for (size_t i = 0; i < copy.size(); ++i) __atomic_store_n(&(*stored)[i], copy[i], __ATOMIC_RELAXED);
}

}  // namespace fwd
