/*
 * Keeps sfp_cache in step with the plugged modules through two cooperative processes, one that
 * polls the ports and one that serves read requests. Both report by queueing a port and raising an
 * event for the agent, whose notifiers then take one entry per call. A message is built from the
 * cache as it stands when sent, not when the entry was queued. Module calls go through a layer
 * that can answer for a simulated module, so the processes run the same code in either case.
 */
#include "dpa/ports/optics.h"

#include <cerrno>
#include <numeric>

#include "host/process.h"

namespace fwd {

// Starts zeroed, which makes every port unread and not simulated, as dpa_sfp_init is 0.
std::array<sfp_st, max_ports> sfp_cache;

namespace {

// Module types, as ethtool numbers them.
constexpr u32 SFF_8079 = 1;
constexpr u32 SFF_8472 = 2;

struct eeprom_range {
    u32 offset, length;
};
constexpr eeprom_range identity_page{0, 128};
constexpr eeprom_range diagnostics_page{256, 256};  // SFF-8472 only
// Starts 96 bytes into the diagnostics page (256 + 96 = 352) and ends at 361.
constexpr eeprom_range live_diagnostics{352, 10};   // temperature, voltage, bias and power

constexpr double poll_seconds = 5;
constexpr u32 read_request_event = 1;

struct sfp_event_t {
    u32 port_index, msg_tag;
};

// Notifications that wait for the poll.
struct sfp_events {
    dpa_async_event_e async_event;
    std::vector<sfp_event_t> waiting = {};

    void post(sfp_event_t event) {
        waiting.push_back(event);
        dpa_post_async_event(async_event);
    }
    // Clears the event when this call empties the queue. With three entries waiting, the first two
    // calls leave it raised and the third clears it.
    std::optional<sfp_event_t> take_last() {
        if (waiting.size() <= 1) dpa_clear_async_event(async_event);
        if (waiting.empty()) return std::nullopt;
        const sfp_event_t last = waiting.back();
        waiting.pop_back();
        return last;
    }
} read_port_events{DPA_EVENT_SFP_READ}, oir_events{DPA_EVENT_SFP_OIR};

// What a module call answers without asking the host, if the port simulates a module's state.
std::optional<int> simulated_result(u32 port) {
    // The real states init and contents_valid fall to the default, which sends the call to the
    // host.
    switch (sfp_cache[port].debug_override_state) {
    case dpa_sfp_not_present: return -EINVAL;
    case dpa_sfp_unknown: return -EIO;
    case dpa_sfp_present: return 0;
    default: return std::nullopt;
    }
}

// A device that is being started or stopped must be left alone.
void wait_for_admin_updown() {
    while (dpdk_get_admin_up_down_in_progress()) vlib_process_yield();
}

// Each byte lands at its module offset, so the range must fit within the buffer. The cache can be
// read by others at every yield, hence a separate buffer. An empty range succeeds without touching
// the module.
bool dpa_sfp_read_bytes(u32 port, sfp_eeprom& buffer, eeprom_range range) {
    for (u32 offset = range.offset; offset < range.offset + range.length; ++offset) {
        if (dpa_dpdk_get_module_eeprom(port, offset, {&buffer[offset], 1}) != 0) return false;
        vlib_process_yield();
    }
    return true;
}

bool read_contents(u32 port, module_info info, sfp_eeprom& buffer) {
    // Stops a reported length over 640 from running past the buffer in the default case; the two
    // fixed pages end at 512.
    if (info.eeprom_len > buffer.size()) return false;
    vlib_process_yield();
    switch (info.type) {
    case SFF_8079: return dpa_sfp_read_bytes(port, buffer, identity_page);
    case SFF_8472:
        return dpa_sfp_read_bytes(port, buffer, identity_page) &&
               dpa_sfp_read_bytes(port, buffer, diagnostics_page);
    default: return dpa_sfp_read_bytes(port, buffer, {0, info.eeprom_len});
    }
}

// The cache changes only at the end, so nobody sees half a module.
void dpa_sfp_read_eeprom(u32 port) {
    sfp_st& sfp = sfp_cache[port];
    module_info info;
    if (const int error = dpa_dpdk_get_module_info(port, info)) {
        // Only -EINVAL says that the slot is empty; other errors leave presence unknown.
        sfp.state = error == -EINVAL ? dpa_sfp_not_present : dpa_sfp_unknown;
        sfp.eeprom_len = 0;
        return;
    }
    sfp_eeprom buffer{};
    const bool complete = read_contents(port, info, buffer);
    sfp.state = complete ? dpa_sfp_contents_valid : dpa_sfp_present;
    sfp.sff_type = info.type;
    // Readers take the first eeprom_len bytes, so 0 keeps them away from contents left by an
    // earlier module.
    sfp.eeprom_len = complete ? info.eeprom_len : 0;
    if (complete) sfp.eeprom_contents = buffer;
}

// Only the live diagnostics change while a module is plugged in. One of an unknown type is read just to
// see that it still answers.
void refresh_eeprom(u32 port) {
    sfp_st& sfp = sfp_cache[port];
    if (!sfp.present()) return;

    const bool has_diagnostics = sfp.sff_type == SFF_8472;
    // Offset 0 with length 0 reads nothing, as an SFF-8079 module has no live values.
    const eeprom_range range =
        has_diagnostics ? live_diagnostics : eeprom_range{0, sfp.sff_type == SFF_8079 ? 0 : sfp.eeprom_len};
    sfp_eeprom buffer;
    const bool complete = dpa_sfp_read_bytes(port, buffer, range);
    sfp.state = complete ? dpa_sfp_contents_valid : dpa_sfp_present;
    if (!complete)
        sfp.eeprom_len = 0;
    else if (has_diagnostics)
        std::copy_n(&buffer[range.offset], range.length, &sfp.eeprom_contents[range.offset]);
}

// A link that is up proves a module without a slow bus read, but counts only where presence can be
// detected. Otherwise a one-byte read is the probe.
bool module_seems_present(u32 port) {
    if (sfp_cache[port].detectable() && dpdk_get_rte_eth_link(port_maps.port_index_to_hw_if_index[port]))
        return true;
    u8 first_byte;
    return dpa_dpdk_get_module_eeprom(port, 0, {&first_byte, 1}) == 0;
}

void poll_module(u32 port) {
    const sfp_st& sfp = sfp_cache[port];
    if (module_seems_present(port) == sfp.present()) return;

    // Copied before the reread, because `sfp` refers to the cache entry that it changes. A reread
    // that ends with the same two answers is not announced.
    const std::pair announced{sfp.detectable(), sfp.present()};
    dpa_sfp_read_eeprom(port);
    if (std::pair{sfp.detectable(), sfp.present()} != announced) oir_events.post({port, 0});
}

void dpa_sfp_oir_process() {
    while (!dpa_input_main.ports_ready) vlib_process_suspend(0.01);
    const u32 ports = dpa_port_count();
    for (u32 port = 0; port < ports; ++port) dpa_sfp_read_eeprom(port);

    while (!dpa_input_main.ports_requested) vlib_process_suspend(0.01);
    // Every port is announced once at the start, empty ones too; after that only changes are.
    for (u32 port = 0; port < ports; ++port) oir_events.post({port, 0});

    for (;;) {
        vlib_process_suspend(poll_seconds);
        for (u32 port = 0; port < ports; ++port) {
            poll_module(port);
            vlib_process_yield();
        }
    }
}
process oir_process{"dpa-sfp-oir-process", dpa_sfp_oir_process};

void dpa_sfp_read_dynamic_process() {
    for (;;) {
        // The datum packs two numbers: port 3 with tag 7 arrives as 0x0000000300000007.
        const u64 request = vlib_process_wait_for_event().datum;
        const u32 port = request >> 32, msg_tag = u32(request);
        // A port out of range skips the refresh but is still answered. A valid one waits until the
        // other process has made its first read.
        if (port < dpa_port_count()) {
            while (sfp_cache[port].state == dpa_sfp_init) vlib_process_suspend(0.05);
            refresh_eeprom(port);
        }
        read_port_events.post({port, msg_tag});
    }
}
process read_process{"dpa-sfp-read-dynamic-process", dpa_sfp_read_dynamic_process};

}  // namespace

int dpa_dpdk_get_module_info(u32 port_index, module_info& info) {
    if (const auto result = simulated_result(port_index)) {
        // Filled in even when the simulated result is an error. The length is 256 + 256 = 512.
        info = {.type = SFF_8472, .eeprom_len = diagnostics_page.offset + diagnostics_page.length};
        return *result;
    }
    wait_for_admin_updown();
    return dpdk_i40e_get_module_info(port_maps.port_index_to_hw_if_index[port_index], info);
}

int dpa_dpdk_get_module_eeprom(u32 port_index, u32 offset, bytes_span data) {
    if (const auto result = simulated_result(port_index)) {
        // The byte at offset n is n modulo 256, so offset 300 gives 44, whether read singly or in
        // one block.
        if (*result == 0) std::iota(data.begin(), data.end(), u8(offset));
        return *result;
    }
    wait_for_admin_updown();
    return dpdk_i40e_get_module_eeprom(port_maps.port_index_to_hw_if_index[port_index], offset, data);
}

void post_dpa_sfp_read_request(u32 port_index, u32 msg_tag) {
    // Widened before the shift, or the port number would be lost from a 32-bit value.
    read_process.signal(read_request_event, u64{port_index} << 32 | msg_tag);
}

bool dpa_handle_sfp_request(const dpa_msg_view& rx, dpa_msg_t&) {
    post_dpa_sfp_read_request(rx.body<dpa_req_sfp_msg_t>().port_index, rx.tag);
    return no_reply;
}

bool write_sfp_read_response(dpa_msg_t& tx) {
    const auto event = read_port_events.take_last();
    if (!event) return false;
    tx.hdr.msg_tag = event->msg_tag;
    const u32 port = event->port_index;
    // The requester still gets its tag back, with the other fields zero and no contents.
    if (port >= dpa_port_count()) return tx.put(DPA_RES_SFP, dpa_res_sfp_msg_t{.port_index = port});

    const sfp_st& sfp = sfp_cache[port];
    tx.put(DPA_RES_SFP,
           dpa_res_sfp_msg_t{port, sfp.detectable(), sfp.present(), sfp.sff_type, sfp.eeprom_len});
    // The appended size must equal the eeprom_len in the body just written; 0 appends nothing.
    return tx.append(bytes_view(sfp.eeprom_contents).first(sfp.eeprom_len));
}

bool write_sfp_oir_msg(dpa_msg_t& tx) {
    const auto event = oir_events.take_last();
    if (!event) return false;
    const sfp_st& sfp = sfp_cache[event->port_index];
    return tx.put(DPA_SFP_OIR, dpa_sfp_oir_msg_t{event->port_index, sfp.detectable(), sfp.present()});
}

}  // namespace fwd
