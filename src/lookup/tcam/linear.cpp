// Compiles the lines of one group and protocol into a linear table.
#include "base/log.h"
#include "lookup/tcam/cut.h"
#include "lookup/tcam/group.h"
#include "tables/tcam/translate.h"

namespace fwd {
namespace {

using key_f = superkey_t;

// A QoS group that uses a MAC address or Ethernet type field takes its layout from the L2 rows.
// Every other case is looked up by TCAM and protocol.
const linear_attributes_t& key_builder(logical_tcam_id_e tcam_id, tcam_protocol_e protocol,
                                       const key_summary64_t& summary) {
    const bool uses_ethernet = summary.active_key_fields & (key_dmac | key_smac | key_etype);
    return tcam_id == TCAM_ID_QOS && uses_ethernet ? l2_acl_qos_attributes[protocol]
                                                   : linear_attributes[tcam_id][protocol];
}

linear_format_e choose_format(logical_tcam_id_e tcam_id, tcam_protocol_e protocol, u32 key_size,
                              const key_summary64_t& summary) {
    constexpr u64 compressible = key_src_ip | key_dst_ip | key_src_port | key_dst_port | key_prot_flags |
                                 key_ip_frag | key_ipv4 | key_tcp | key_udp | key_icmp;
    const bool begins_with_ipv4_acl_key =
        tcam_id == TCAM_ID_IPV4_ACL || (tcam_id == TCAM_ID_PBR && protocol == TCAM_PROTO_IPV4);
    // One active field outside `compressible` is enough to send the group on to the formats below.
    if (begins_with_ipv4_acl_key && !(summary.active_key_fields & ~compressible)) return LINEAR_16B_V4_ACL;

    if (tcam_id == TCAM_ID_IPV6_ACL) {
        // Bytes 8 to 15 of an address mask. Masks no longer than /64 leave them zero and give the
        // 32-byte format; a /65 sets the top bit of byte 8 and gives the 48-byte one.
        const auto lower_half = [&](auto address) { return load_le<u64>(&summary.masks[address][8]); };
        return lower_half(key_f::src_ip) || lower_half(key_f::dst_ip) ? LINEAR_48B_V6_ACL : LINEAR_32B_V6_ACL;
    }
    if (tcam_id == TCAM_ID_IPV6_LI) return LINEAR_64B;  // the rest of its key is padding
    // A 20-byte key takes the 32-byte format, and whatever exceeds 48 bytes takes the 80-byte one.
    return key_size <= 16   ? LINEAR_16B
           : key_size <= 32 ? LINEAR_32B
           : key_size <= 48 ? LINEAR_48B
                            : LINEAR_80B;
}

// Mask 0b11 with value 2 makes the line one for protocol 2 alone. Mask 0 with value 0 fits every
// protocol, so such a line goes into each protocol's table.
bool is_for_protocol(const superkey_vmr_t& line, tcam_protocol_e protocol) {
    return line[line.value / key_f::l3_type] == (line[line.mask / key_f::l3_type] & protocol);
}

void write_key(linear_format_e format, const linear_attributes_t& builder, const superkey_t& logical,
               u8* place, bool is_mask) {
    // Zeroed, so that a byte which `l2p` leaves alone reaches `pack_key` as 0 in the mask and the
    // value alike.
    u8 physical[max_tcam_key_bytes] = {};
    builder.l2p(physical, logical);
    pack_key(format, {physical, builder.key_size}, place, is_mask);
}

void add_to_result(u8* mask, unsigned width, u32 bits) {
    // The result shares the slot's mask half, in its last four bytes: 28 to 31 for a width of 32.
    // The bits are ORed in, so that what the word already holds stays.
    u8* word = mask + width - sizeof bits;
    store_le<u32>(word, load_le<u32>(word) | bits);
}

}  // namespace

compiled_table compile_linear(logical_tcam_id_e tcam_id, u32 group_id, const group_info_t& group,
                              tcam_protocol_e protocol) {
    const linear_attributes_t& builder = key_builder(tcam_id, protocol, group.key_summary);
    const linear_format_e format = choose_format(tcam_id, protocol, builder.key_size, group.key_summary);
    const unsigned width = linear_formats[format].width, slot_bytes = 2 * width;
    const size_t lines = group.vmr.size(), blocks = cut_blocks_for(format, lines);

    compiled_table compiled;
    const size_t summary = blocks ? cut_summary::bytes_for(blocks) : 0;
    // The order is fixed: `search_summarized` steps back from the blocks to find the summary.
    // There is one slot more than lines because `search_slots` has no bound and runs until a slot
    // matches; a slot with mask and value all zero matches whatever the key.
    auto* cuts = reinterpret_cast<multicut_st*>(
        compiled.allocate(summary + blocks * sizeof(multicut_st) + (lines + 1) * slot_bytes) + summary);
    u8* slot = reinterpret_cast<u8*>(cuts + blocks);
    compiled.entry = classification_entry_t::linear(format, slot);

    const bool is_common_acl =
        (tcam_id == TCAM_ID_IPV4_ACL || tcam_id == TCAM_ID_IPV6_ACL) && group_id == common_acl_group;
    // With a builder that has no `l2p`, no line is written.
    for (size_t index = 0; builder.l2p && index < lines; index++) {
        const superkey_vmr_t& line = group.vmr[index];
        if (logical_tcams[tcam_id].protocols > 1 && !is_for_protocol(line, protocol)) continue;
        log_debug(debug_area::tcam, "L2P logical_tcam_id {} protocol {} fmt {} vmr_index {}\n", u32{tcam_id},
                  u32{protocol}, u32{format}, index);
        write_key(format, builder, line.ref(line.mask), slot, true);
        write_key(format, builder, line.ref(line.value), slot + width, false);
        // The result goes by the line's index in the group, not by its slot. If the second of
        // three lines is skipped, the third line's result lands in the second slot.
        add_to_result(slot, width,
                      group.tcam_result_indexes[index] |
                          (is_common_acl && index == lines - 1 ? common_acl_continue : 0));
        slot += slot_bytes;
    }
    if (blocks > 0) compile_cut(compiled.entry, {cuts, blocks}, lines, tcam_id, group_id, protocol);
    return compiled;
}

}  // namespace fwd
