#include "host/ethernet.h"

#include <memory>
#include <utility>

#include "base/text.h"
#include "host/detail/port.h"
#include "wire/ethernet.h"

namespace fwd {

namespace {

constexpr u32 VLAN_IDS = 4096;
constexpr u32 MAX_TAGS = 3;
constexpr u8 ANY_TAG_COUNT = 0b1111;

struct subint_config_t {
    u32 sw_if_index : 28 = 0;
    u32 tag_counts : 4 = 0;  // bit n: it takes frames with n tags
};

struct vlan_table {
    struct vlan {
        subint_config_t single_tag_subint, inner_any_subint;
        std::unique_ptr<std::array<subint_config_t, VLAN_IDS>> qinqs;  // by inner id
    };
    std::array<vlan, VLAN_IDS> vlans;
    subint_config_t outer_any_subint, any_any_subint;
};

// Tables of tags exist only once a sub-interface has needed them.
struct main_interface {
    subint_config_t untagged_subint, default_subint, main_int;
    bool takes_vlan0 = false;
    std::unique_ptr<vlan_table> tables[2];  // 802.1Q, 802.1ad
};

std::vector<main_interface> main_intfs(1);  // by hw_if_index

template <class Table>
Table& made(std::unique_ptr<Table>& table) {
    if (!table) table = std::make_unique<Table>();
    return *table;
}

// The ids that the innermost tag may have.
std::vector<sub_interface_match::tag_range> innermost_ids(const sub_interface_match& match) {
    const u16 id = match.num_tags == 1 ? match.outer_vlan_id : match.inner_vlan_id;
    return match.tag_ranges.empty() ? std::vector<sub_interface_match::tag_range>{{id, id}}
                                    : match.tag_ranges;
}

maybe_error check(const sub_interface_match& match) {
    if (match.num_tags > 2) return failure("a sub-interface matches at most two tags");
    if (match.default_sub || match.num_tags == 0) return {};
    if (match.num_tags == 2 && match.outer_vlan_id_any && !match.inner_vlan_id_any)
        return failure("any outer vlan needs any inner vlan");
    for (const auto [min, max] : innermost_ids(match))
        if (min > max || max >= VLAN_IDS || match.outer_vlan_id >= VLAN_IDS)
            return failure("invalid vlan id");
    return {};
}

// Every entry that a sound match occupies.
std::vector<subint_config_t*> entries_of(const vnet_sw_interface_t& sub) {
    const sub_interface_match& match = sub.sub;
    main_interface& port = main_intfs[sub.hw_if_index];
    if (match.default_sub) return {&port.default_subint};
    if (match.num_tags == 0) return {&port.untagged_subint};

    vlan_table& table = made(port.tables[match.dot1ad]);
    if (match.outer_vlan_id_any)
        return {match.num_tags == 1 ? &table.outer_any_subint : &table.any_any_subint};
    vlan_table::vlan& outer = table.vlans[match.outer_vlan_id];
    if (match.num_tags == 2 && match.inner_vlan_id_any) return {&outer.inner_any_subint};

    std::vector<subint_config_t*> entries;
    for (const auto [min, max] : innermost_ids(match))
        for (u32 id = min; id <= max; id++)
            entries.push_back(match.num_tags == 1 ? &table.vlans[id].single_tag_subint
                                                  : &made(outer.qinqs)[id]);
    return entries;
}

u8 tag_counts_of(const sub_interface_match& match) {
    if (match.default_sub) return ANY_TAG_COUNT;
    if (match.exact_match || match.num_tags == 0) return 1 << match.num_tags;
    return ANY_TAG_COUNT << match.num_tags & ANY_TAG_COUNT;
}

main_interface* as_main_interface(u32 sw_if_index) {
    const vnet_sw_interface_t* const sw = vnet_get_sw_interface(sw_if_index);
    return sw && sw->hw_if_index && !sw->is_sub() ? &main_intfs[sw->hw_if_index] : nullptr;
}

FWD_INLINE ethernet_tags parse_tags(bytes_view frame) {
    const std::span<const vlan_tag_st> tags = walk_vlan_tags(frame, MAX_TAGS).tags;
    if (tags.empty()) return {};
    u8 count = 1;
    while (count < tags.size() && tags[count].tpid.value() == ETHERTYPE_VLAN) count++;
    return {count, tags[0].tpid.value() == ETHERTYPE_DOT1AD, tags[0].id(), count > 1 ? tags[1].id() : u16{0}};
}

FWD_INLINE u32 match_interface(const main_interface& port, ethernet_tags tags) {
    u32 found = 0;
    const auto takes = [&](subint_config_t entry) {
        found = entry.sw_if_index;
        return entry.tag_counts >> tags.count & 1;
    };
    const vlan_table* const table = tags.count ? port.tables[tags.dot1ad].get() : nullptr;
    if (table) {
        const vlan_table::vlan& outer = table->vlans[tags.outer_vlan_id % VLAN_IDS];
        if (tags.count > 1 && ((outer.qinqs && takes((*outer.qinqs)[tags.inner_vlan_id % VLAN_IDS])) ||
                               takes(outer.inner_any_subint) || takes(table->any_any_subint)))
            return found;
        if (takes(outer.single_tag_subint)) return found;
    }
    if (port.takes_vlan0 && tags.count == 1 && !tags.dot1ad && tags.outer_vlan_id == 0)
        return port.main_int.sw_if_index;
    if (table && takes(table->outer_any_subint)) return found;
    return takes(port.untagged_subint) || takes(port.default_subint) || takes(port.main_int) ? found : 0;
}

enum ethernet_next_e : u32 { NEXT_L2_INPUT };
enum ethernet_error_e : u32 { ERROR_TOO_SHORT, ERROR_NO_INTERFACE };

// The interface that the last frame's tags matched on its port. The tags that parse_tags can walk lie in
// the twelve bytes after the addresses, and in a frame that holds them all it reads no others; so a frame
// whose twelve bytes are those of the last matches the same interface. Interfaces change only while no
// frame is in hand, so this lasts a frame.
class last_match {
public:
    static constexpr size_t walked = sizeof(vlan_tag_st) * MAX_TAGS;
    static_assert(walked == sizeof(u64) + sizeof(u32));

    // Null if the frame is short, or its tags differ from the last.
    FWD_INLINE const last_match* same_for(bytes_view frame) {
        keyed_ = frame.size() >= sizeof(ether_hdr) + walked;
        if (!keyed_) [[unlikely]]
            return nullptr;
        const u8* const tags = frame.data() + ether_type_offset;
        const u64 first = load_le<u64>(tags);
        const u32 last = load_le<u32>(tags + sizeof(u64));
        if (first == first_ && last == last_ && sw_if_index) [[likely]]
            return this;
        first_ = first;
        last_ = last;
        sw_if_index = 0;  // to be found anew
        return nullptr;
    }

    // Of the frame that same_for last declined, unless it was short.
    FWD_INLINE void remember(u32 match, u8 l2_length) {
        if (!keyed_) return;
        sw_if_index = match;
        l2_len = l2_length;
    }
    FWD_INLINE void forget() { sw_if_index = 0; }

    u32 sw_if_index = 0;
    u8 l2_len = 0;

private:
    u64 first_ = 0;
    u32 last_ = 0;
    bool keyed_ = false;  // the last frame's bytes are the key
};

void ethernet_input(vlib_node_runtime_t& node, vlib_frame_t frame) {
    u32 received_on = 0;
    const main_interface* port = main_intfs.data();
    last_match last;
    for (const u32 index : frame) {
        vlib_buffer_t& buffer = vlib_get_buffer(index);
        if (buffer.current_length < sizeof(ether_hdr)) [[unlikely]] {
            node.drop(index, ERROR_TOO_SHORT);
            continue;
        }
        if (buffer.sw_if_index[RX] != received_on) [[unlikely]] {
            received_on = buffer.sw_if_index[RX];
            const vnet_sw_interface_t* const sw = vnet_get_sw_interface(received_on);
            port = &main_intfs[sw ? sw->hw_if_index : 0];
            last.forget();
        }
        if (const last_match* const same = last.same_for(buffer.bytes())) [[likely]] {
            buffer.sw_if_index[RX] = same->sw_if_index;
            buffer.l2_len = same->l2_len;
            node.enqueue(NEXT_L2_INPUT, index);
            continue;
        }
        const ethernet_tags tags = parse_tags(buffer.bytes());
        const u32 sw_if_index = match_interface(*port, tags);
        if (sw_if_index == 0) [[unlikely]] {
            node.drop(index, ERROR_NO_INTERFACE);
            continue;
        }
        const u8 l2_len = sizeof(ether_hdr) + sizeof(vlan_tag_st) * std::min<u32>(tags.count, 2);
        buffer.sw_if_index[RX] = sw_if_index;
        buffer.l2_len = l2_len;
        last.remember(sw_if_index, l2_len);
        node.enqueue(NEXT_L2_INPUT, index);
    }
}

std::string trace_ethernet(const vlib_node_runtime_t&, const vlib_buffer_t& buffer) {
    const auto* const header = header_in<ether_hdr>(buffer.bytes());
    if (!header) return {};
    const vlan_walk walk = walk_vlan_tags(buffer.bytes(), MAX_TAGS);
    std::string text = fmt::format("{} -> {}", mac_text(header->src), mac_text(header->dst));
    for (const vlan_tag_st& tag : walk.tags)
        text += fmt::format(" tag 0x{:04x} vlan {}", tag.tpid.value(), tag.id());
    return text + fmt::format(" type 0x{:04x}", walk.type);
}

const graph_node ethernet_input_node{{
    .name = "ethernet-input",
    .function = ethernet_input,
    // The slot leads to "error-drop" until a node is named for it (ethernet_register_l2_input).
    .next = node_rows<ethernet_next_e>({{NEXT_L2_INPUT, "error-drop"}}),
    .errors = node_rows<ethernet_error_e>({
        {ERROR_TOO_SHORT, "shorter than an Ethernet header"},
        {ERROR_NO_INTERFACE, "no interface for these tags"},
    }),
    .trace = trace_ethernet,
}};

}  // namespace

ethernet_tags ethernet_parse_tags(bytes_view frame) { return parse_tags(frame); }

u32 ethernet_match_interface(u32 hw_if_index, ethernet_tags tags) {
    return hw_if_index < main_intfs.size() ? match_interface(main_intfs[hw_if_index], tags) : 0;
}

void ethernet_register_l2_input(std::string_view node) {
    vlib_node_add_named_next_with_slot(ethernet_input_node.index, node, NEXT_L2_INPUT);
}

void ethernet_sw_interface_set_l2_mode(u32 sw_if_index, bool l2) {
    const barrier_guard barrier;
    if (main_interface* const port = as_main_interface(sw_if_index))
        port->main_int.tag_counts = l2 ? ANY_TAG_COUNT : 1;
}

bool ethernet_configure_vlan0(u32 sw_if_index, bool enable) {
    const barrier_guard barrier;
    main_interface* const port = as_main_interface(sw_if_index);
    return port && std::exchange(port->takes_vlan0, enable);
}

void ethernet_add_port(u32 sw_if_index) { main_intfs.emplace_back().main_int = {sw_if_index, 1}; }

maybe_error ethernet_add_sub_interface(const vnet_sw_interface_t& sub) {
    if (auto error = check(sub.sub)) return error;
    const std::vector<subint_config_t*> entries = entries_of(sub);
    for (const subint_config_t* const entry : entries)
        if (entry->tag_counts)
            return failure("vlan is already in use by interface {}", u32{entry->sw_if_index});
    for (subint_config_t* const entry : entries) *entry = {sub.sw_if_index, tag_counts_of(sub.sub)};
    return {};
}

void ethernet_remove_sub_interface(const vnet_sw_interface_t& sub) {
    for (subint_config_t* const entry : entries_of(sub)) *entry = {};
}

}  // namespace fwd
