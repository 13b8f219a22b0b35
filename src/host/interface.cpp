/*
 * Keeps the host's tables of hardware and software interfaces, and turns changes to them into work
 * for the Ethernet layer, the graph and the device. Ports are only ever appended, while a deleted
 * sub-interface frees its index for the next record. A port is built in full by add_port() and
 * then made known by announce_port(), which runs the functions that static objects registered.
 * State changes write the record under the barrier; a change of administrative state may also be
 * posted, and a process then applies it through the same call. Counters are put together on
 * request from the device's figures and the host's own.
 */
#include "host/interface.h"

#include <memory>

#include <rte_ethdev.h>

#include "host/detail/graph.h"
#include "host/detail/lasting.h"
#include "host/detail/packet_rings.h"
#include "host/detail/port.h"
#include "host/process.h"
#include "host/startup.h"

namespace fwd {

namespace {

struct interface_table {
    // Takes index 0 of both kinds for local0, so real ports start at hw_if_index 1 and code here
    // can treat 0 as "no port".
    interface_table() {
        ports.emplace_back().hw.name = "local0";
        software.push_back(std::make_unique<vnet_sw_interface_t>());
    }

    // Only grows at the end, so references to a port stay valid when others are added.
    std::deque<port> ports;
    std::vector<std::unique_ptr<vnet_sw_interface_t>> software;  // null where one was deleted
    // Used as a stack: the index freed last is handed out first.
    std::vector<u32> free_indexes;
    std::vector<void (*)(u32)> add_callbacks;
    std::vector<void (*)(u32, u32)> link_callbacks;
    u64 (*reported_speed)(u32) = nullptr;

    // Only looks, so two calls without an insert() between them give the same index. With five
    // slots of which 3 was freed, it gives 3, and after the insert 5.
    u32 next_index() const { return free_indexes.empty() ? software.size() : free_indexes.back(); }

    // The record's index is next_index().
    void insert(const vnet_sw_interface_t& record) {
        // Must take the same branch as next_index() did: either a new slot appears at the end, or
        // the index being used leaves the free list.
        free_indexes.empty() ? void(software.emplace_back()) : free_indexes.pop_back();
        software[record.sw_if_index] = std::make_unique<vnet_sw_interface_t>(record);
    }
};

interface_table& table() { return lasting<interface_table>(); }

// Locally administered, and unlikely to be another host's.
mac_addr_t invent_address(u32 hw_if_index) {
    // With a seed ending in 0xabcdef, port 3 gets 02:ab:cd:ef:00:03. The index in the last two
    // bytes keeps the host's own ports apart.
    const u64 seed = vlib_random_seed();
    return {0x02, u8(seed >> 16), u8(seed >> 8), u8(seed), u8(hw_if_index >> 8), u8(hw_if_index)};
}

// Requests posted and not yet carried out in full.
u32 posted_changes;

process admin_process{"admin-up-down-process", [] {
                          // The count falls in the loop's step, after the change has returned, so
                          // a change that the driver is still working on counts as in progress.
                          for (;; posted_changes--) {
                              // The order of the pair is that of the arguments to signal() in
                              // post_sw_interface_set_flags().
                              const auto [flags, sw_if_index] = vlib_process_wait_for_event();
                              vnet_sw_interface_set_flags(sw_if_index, flags);
                          }
                      }};

}  // namespace

std::deque<port>& ports() { return table().ports; }

hw_interface_add_callback::hw_interface_add_callback(void (*function)(u32)) {
    table().add_callbacks.push_back(function);
}

hw_link_callback::hw_link_callback(void (*function)(u32, u32)) { table().link_callbacks.push_back(function); }

// There is one slot for this function, so a later registration replaces an earlier one.
hw_reported_speed::hw_reported_speed(u64 (*function)(u32)) { table().reported_speed = function; }

u64 vnet_hw_interface_reported_speed(u32 hw_if_index) {
    return table().reported_speed ? table().reported_speed(hw_if_index) : 0;
}

port& add_port(std::string name, mac_addr_t address, u32 tx_queues) {
    const barrier_guard barrier;
    // Both indexes are read before either table grows; the new port's index is its position in the
    // deque.
    const u32 hw_if_index = ports().size(), sw_if_index = table().next_index();
    // The record is its own superior, which is what makes is_sub() false for a main interface.
    table().insert({.sw_if_index = sw_if_index, .sup_sw_if_index = sw_if_index, .hw_if_index = hw_if_index});
    ethernet_add_port(sw_if_index);

    port& added = ports().emplace_back();
    added.hw = {.name = std::move(name),
                .hw_if_index = hw_if_index,
                .sw_if_index = sw_if_index,
                .hw_address = address == mac_addr_t{} ? invent_address(hw_if_index) : address};
    for (u32 number = 0; number < tx_queues; number++) added.tx.emplace_back().number = number;
    // Comes last, so that the node is made from a port whose name, indexes and queues are already
    // set.
    added.hw.output_node_index = add_output_node(added);
    return added;
}

void announce_port(const port& port) {
    const barrier_guard barrier;
    for (const auto callback : table().add_callbacks) callback(port.hw.hw_if_index);
}

vnet_hw_interface_t& vnet_create_loopback_interface(mac_addr_t address) {
    // local0 has no device either and is counted, hence the subtraction: the first loopback finds
    // a count of 1 and becomes loop0.
    const auto number = std::ranges::count_if(ports(), [](const port& other) { return !other.has_device(); });
    port& loopback = add_port(fmt::format("loop{}", number - 1), address, 1);
    announce_port(loopback);
    return loopback.hw;
}

u32 vnet_hw_interface_count() { return ports().size(); }

vnet_hw_interface_t* vnet_get_hw_interface(u32 hw_if_index) {
    return hw_if_index < ports().size() ? &ports()[hw_if_index].hw : nullptr;
}

vnet_hw_interface_t* ethernet_get_interface(u32 hw_if_index) {
    return hw_if_index ? vnet_get_hw_interface(hw_if_index) : nullptr;
}

const vnet_sw_interface_t* vnet_get_sw_interface(u32 sw_if_index) {
    // Null covers both an index past the end and the empty slot of a deleted interface.
    return sw_if_index < table().software.size() ? table().software[sw_if_index].get() : nullptr;
}

// Writes through the reference member only on a match, so a failed match leaves the caller's value
// as it was.
bool unformat_ethernet_interface::operator()(std::string_view word) const {
    for (const port& port : ports())
        if (port.hw.hw_if_index && port.hw.name == word) return hw_if_index = port.hw.hw_if_index, true;
    return false;
}

maybe_error no_such_port(unformat_input_t& in, std::string_view index, u32 (*index_of)(u32 hw_if_index)) {
    // Reads the word from a copy, so that `in` still stands before it when unknown() is called.
    const std::string_view word = in.at_end() ? std::string_view{} : unformat_input_t(in).word();
    if (word.empty()) return in.unknown();
    std::string ports;
    // Qualified because the local string hides the function of the same name.
    for (const port& port : fwd::ports()) {
        const u32 number = port.hw.hw_if_index ? index_of(port.hw.hw_if_index) : ~0u;
        if (number != ~0u) ports += fmt::format("{}{} ({})", ports.empty() ? "" : ", ", port.hw.name, number);
    }
    if (ports.empty()) return failure("there is no port `{}': there are no ports", word);
    return failure("there is no port `{}'; give the name or the {} of one of: {}", word, index, ports);
}

void vnet_rename_interface(u32 hw_if_index, std::string_view name) {
    vnet_hw_interface_t* const hw = ethernet_get_interface(hw_if_index);
    if (!hw) return;
    const barrier_guard barrier;
    hw->name = name;
    // The output node's name follows the port's: loop0 has loop0-output. Wired slots hold node
    // indexes, so they still lead to it.
    graph_nodes()[hw->output_node_index].description.name = hw->name + "-output";
}

void vnet_hw_interface_set_flags(u32 hw_if_index, u32 flags) {
    vnet_hw_interface_t* const hw = ethernet_get_interface(hw_if_index);
    if (!hw || hw->flags == flags) return;
    const barrier_guard barrier;
    // Replaces all the flags, so a caller passes the complete new value. The callbacks below run
    // with it in place, still under the barrier.
    hw->flags = flags;
    if (!hw->link_up()) discard_pending(ports()[hw_if_index]);
    for (const auto callback : table().link_callbacks) callback(hw_if_index, flags);
}

void vnet_sw_interface_set_flags(u32 sw_if_index, u32 flags) {
    if (sw_if_index == 0 || !vnet_get_sw_interface(sw_if_index)) return;
    vnet_sw_interface_t& sw = *table().software[sw_if_index];
    if (sw.flags == flags) return;
    port& owner = ports()[sw.hw_if_index];
    {
        const barrier_guard barrier;
        sw.flags = flags;
        // A sub-interface has flags of its own; only the main interface decides the state of the
        // port.
        if (!sw.is_sub()) owner.admin_up = sw.admin_up();
    }
    // Outside the block, so that the guard above does not hold the workers through a driver call
    // that may take long.
    if (!sw.is_sub() && owner.has_device()) apply_admin_state(owner);
}

void post_sw_interface_set_flags(u32 sw_if_index, u32 flags) {
    posted_changes++;
    admin_process.signal(flags, sw_if_index);
}

bool dpdk_get_admin_up_down_in_progress() { return posted_changes != 0; }

maybe_error vnet_create_sw_interface(u32 sup_sw_if_index, u32 sub_id, const sub_interface_match& match,
                                     u32& sw_if_index) {
    const vnet_sw_interface_t* const parent = vnet_get_sw_interface(sup_sw_if_index);
    // Sub-interfaces do not nest, and local0 can have none.
    if (!parent || parent->is_sub() || sup_sw_if_index == 0)
        return failure("interface {} is not a port", sup_sw_if_index);
    const vnet_sw_interface_t sub{.sw_if_index = table().next_index(),
                                  .sup_sw_if_index = sup_sw_if_index,
                                  .hw_if_index = parent->hw_if_index,
                                  .flags = SW_INTERFACE_ADMIN_UP,
                                  .sub_id = sub_id,
                                  .sub = match};
    const barrier_guard barrier;
    // The Ethernet layer may refuse the match, so it is asked before the record is inserted; the
    // index was only looked up and stays available.
    if (auto error = ethernet_add_sub_interface(sub)) return error;
    table().insert(sub);
    ports()[sub.hw_if_index].sub_interfaces.insert(sub.sw_if_index);
    sw_if_index = sub.sw_if_index;
    return {};
}

void vnet_delete_sw_interface(u32 sw_if_index) {
    const vnet_sw_interface_t* const sub = vnet_get_sw_interface(sw_if_index);
    if (!sub || !sub->is_sub()) return;
    const barrier_guard barrier;
    // Needs the record, so it comes before the reset() that destroys it; `sub` must not be used
    // after that. The index becomes free last.
    ethernet_remove_sub_interface(*sub);
    ports()[sub->hw_if_index].sub_interfaces.erase(sw_if_index);
    table().software[sw_if_index].reset();
    table().free_indexes.push_back(sw_if_index);
}

// Packets and bytes are the host's own counts, since not every driver keeps them.
interface_stats dpdk_get_hw_interface_stats(u32 hw_if_index) {
    if (!ethernet_get_interface(hw_if_index)) return {};
    port& counted = ports()[hw_if_index];
    // If the device does not answer, the totals gathered so far are used.
    if (rte_eth_stats device{}; counted.has_device() && rte_eth_stats_get(counted.device(), &device) == 0) {
        counted.imissed.update(device.imissed);
        counted.ierrors.update(device.ierrors);
        counted.rx_nombuf.update(device.rx_nombuf);
        counted.oerrors.update(device.oerrors);
    }
    counted.packet_ring_drops += packet_ring_drops(counted.packet_rings);
    const rx_totals received = counted.received();
    // Drops at packet rings are shown as missed packets. The opackets and obytes left out here
    // start at zero, and the loop adds each queue to them.
    interface_stats stats{.ipackets = received.packets,
                          .ibytes = received.bytes,
                          .imissed = counted.imissed.total + counted.packet_ring_drops,
                          .ierrors = counted.ierrors.total + received.errors,
                          .rx_nombuf = counted.rx_nombuf.total,
                          .oerrors = counted.oerrors.total};
    for (const tx_queue& queue : counted.tx) {
        stats.opackets += queue.packets;
        stats.obytes += queue.bytes;
        stats.oerrors += queue.errors;
    }
    return stats;
}

}  // namespace fwd
