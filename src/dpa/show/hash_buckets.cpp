// The commands on what all hash tables share: the index queues and the bucket chains.
#include "dpa/show/show.h"
#include "lookup/hash/chain.h"
#include "lookup/hash/index_queue.h"

namespace fwd {

namespace {

const hash_infra& infra_of(bool host) { return host ? host_hash_infra : dplane_hash_infra; }

bool is_node_of(bool host, memaddr_t address) {
    const auto lies_in = [&](str_numbers_en table) {
        const u32 offset = address - catalogue[table].vbase;
        return offset % sizeof(bucket_f) == 0 && offset / sizeof(bucket_f) < catalogue[table].max_entries;
    };
    return host ? lies_in(HASH_HOST_BUCKET_STR) || lies_in(HASH_HOST_DYN_BUCKET_STR)
                : lies_in(HASH_BUCKET_STR) || lies_in(HASH_DYN_BUCKET_STR);
}

u32 entries_of(memaddr_t node) { return read_bucket_node(node)[bucket_f::bucket_entry_count]; }

// 0 at the end of a chain.
memaddr_t next_of(memaddr_t node) {
    const bucket_f bucket = read_bucket_node(node);
    return bucket[bucket_f::bucket_chained] ? bucket[bucket_f::chained_bucket_addr] : 0;
}

std::string node_text(memaddr_t node) {
    const bucket_f bucket = read_bucket_node(node);
    std::string text =
        fmt::format("cnt {} chained {:d} ", entries_of(node), bucket[bucket_f::bucket_chained]);
    for (u32 slot = 0; slot < bucket[bucket_f::bucket_entry_count]; slot++)
        text +=
            fmt::format("[{}] hash 0x{:02x} addr 0x{:08x} ", slot, bucket[bucket_f::bucket_hash_value[slot]],
                        bucket[bucket_f::hash_entry_addr[slot]]);
    return next_of(node) ? fmt::format("{} next 0x{:x}", text, next_of(node)) : text;
}

void print_chain(cli_output& out, std::string line, memaddr_t node, size_t limit) {
    line += node_text(node);
    while ((node = next_of(node)) && line.size() < limit)
        line += fmt::format("\tDyn Bucket 0x{:x} (native {}): {}", node,
                            static_cast<void*>(hash_memory<u8>(node)), node_text(node));
    out.line("{}", line.substr(0, limit));
}

void print_collision_bucket(cli_output& out, bool host, u32 number) {
    if (const memaddr_t node = infra_of(host).bucket_addr(number); entries_of(node))
        print_chain(out, fmt::format("Col Bucket Idx {:08}:       MMAP addr 0x{:x} ", number, node), node,
                    255);
}

maybe_error dpa_show_hashinfra(unformat_input_t& in, cli_output& out) {
    const std::string_view side = in.word();  // the host's by default
    if (!side.empty() && side != "host" && side != "dp") return failure("invalid input '{}'", side);
    const bool host = side != "dp";
    if (in.at_end()) return dpa_print_bucket_chain(out, host), maybe_error{};

    const bool dynamic = in.word() == "dyn";
    const maybe_error invalid = failure("invalid input '{}'", in.rest());
    if (u32 number; !dynamic) {
        if (!in.match(number) || number >= infra_of(host).bucket_count) return invalid;
        if (const auto error = in.expect_end()) return error;
        print_collision_bucket(out, host, number);
    } else if (memaddr_t node; !in.match(unformat_hex(node)) || !is_node_of(host, node)) {
        return invalid;
    } else if (const auto error = in.expect_end()) {
        return error;
    } else if (entries_of(node)) {
        print_chain(out, fmt::format("Dyn Bucket MMAP Addr 0x{:08x}:                   ", node), node, 511);
    }
    return {};
}

// False if the node has no such slot. The entry itself stays, and so do the counts.
bool unlink_slot(memaddr_t node, memaddr_t previous, u8 slot) {
    if (slot >= entries_of(node)) return false;
    hash_delete({.bucket_addr = node, .prev_bucket_addr = previous, .bucket_entry_index = slot},
                host_hash_infra.bucket_index_q);
    return true;
}

maybe_error dpa_test_hash_delete(unformat_input_t& in, cli_output& out) {
    std::string mode;
    u32 slot, number;
    if (!in.match(mode, slot)) return in.unknown();
    if (mode != "single" && mode != "multi") return failure("expected single or multi, not `{}'", mode);
    if (slot >= bucket_slots) return failure("invalid index wtihin bucket `{}'", in.rest());
    const bool repeat = mode != "single" && slot != 2;
    const maybe_error invalid = failure("invalid input '{}'", in.rest());
    memaddr_t node = 0, previous = 0;
    const bool dynamic = in.match("dyn", unformat_hex(node), unformat_hex(previous));
    const bool collision = !dynamic && in.match("col", number);
    if (const auto error = in.expect_end()) return error;
    if (mode != "single" && slot == 2) fmt::print("reverting to single delete for idx_entry_del of 2...\n");

    if (dynamic) {
        const bool linked = previous ? is_node_of(true, previous) && next_of(previous) == node : !repeat;
        if (!is_node_of(true, node) || !linked) return invalid;
        fmt::print(
            "DPA delete for Host Dynamic bucket MMAP addr 0x{:x} (prev MMAP addr 0x{:x}) {} idxDel {}....\n",
            node, previous, mode, slot);
        while (unlink_slot(node, previous, slot) && repeat && next_of(previous)) {
        }
    } else if (collision) {
        if (number >= host_hash_infra.bucket_count) return invalid;
        fmt::print("DPA delete for Host Collision bucket ID {} {} idxDel {}....\n", number, mode, slot);
        print_collision_bucket(out, true, number);
        while (unlink_slot(host_hash_infra.bucket_addr(number), 0, slot)) {
            print_collision_bucket(out, true, number);
            if (!repeat) break;
        }
    }
    return {};
}

const cli_command commands[] = {
    {"show dpa indexQ", "Show DPA index Q:  show dpa indexQ",
     [](auto& in, auto& out) {
         if (const auto error = in.expect_end()) return error;
         dpa_print_indexq_descriptor(out);
         return maybe_error{};
     }},
    {"show dpa hashinfra",
     "Show DPA hash infra:  show dpa hashinfra <host|dp> <dyn|col> <collision bucket Idx|dyn bucket MMAP "
     "addr>",
     dpa_show_hashinfra},
    {"clear dpa hashinfra",
     "clear dpa hashinfra [single|multi] [entry position in bucket] [col [idx bucket] | dyn [cur MMAP ptr] "
     "[prev "
     "MMAP ptr]]",
     dpa_test_hash_delete},
};

}  // namespace

void dpa_print_indexq_descriptor(cli_output& out) {
    out.line("DPA indexQ Descriptor");
    for (u32 id = 0; id <= UINT8_MAX; id++)
        if (const q_index_q_st& q = index_q_at(index_q_addr_of(id)); q[queue_f::index_array])
            out.line(
                "indexQ {}, index array 0x{:x} index_array_size {} free_count {} push_index {} pop_index {} "
                "oor_status {}",
                id, q[queue_f::index_array], q[queue_f::index_array_size], q[queue_f::free_count],
                q[queue_f::push_index], q[queue_f::pop_index], q[queue_f::oor_status]);
}

void dpa_print_bucket_chain(cli_output& out, bool is_host_infra) {
    for (u32 number = 0; number < infra_of(is_host_infra).bucket_count; number++)
        print_collision_bucket(out, is_host_infra, number);
}

}  // namespace fwd
