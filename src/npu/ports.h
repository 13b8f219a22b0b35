// Ports and interfaces as the packet path sees them. Three numberings meet here: the control plane's
// (port index, UIDB index), the host's (hw_if_index, sw_if_index) and the ingress header's.
//
// The agent writes all of this on the main thread, under the barrier, and each write is counted
// (table_writes), for what a thread learns of its interfaces from frame to frame. Every index may be hostile:
//
//     vekinput_main.uidb_config[sw_if_index]           // past the end, a record of zeros
//     port_maps.port_index_to_sw_if_index[port]        // 0, as for a port that does not exist
//     if (auto* config = vekinput_main.port_config.find(port)) config->secondary_mac_address = mac;
#pragma once

#include "base/frame_memo.h"
#include "wire/ingress_header.h"

namespace fwd {

inline constexpr u32 max_ports = 200;
inline constexpr u32 max_uidbs = 65536;
inline constexpr u32 max_sw_interfaces = 65536;

// Count entries that start as zeros, and one more that stays so and answers for every other index.
template <class T, u32 Count>
class index_map {
public:
    static constexpr u32 size() { return Count; }

    FWD_INLINE const T& operator[](u32 index) const {
        if (index >= Count) [[unlikely]]
            return entries_[Count];
        return entries_[index];
    }

    // For writers: null past the end, where `set` does nothing. A writer writes what `find` gives before the
    // next frame, as the count of writes that each notes holds it to.
    T* find(u32 index) {
        table_writes::note();
        return index < Count ? &entries_[index] : nullptr;
    }
    void set(u32 index, const T& value) {
        table_writes::note();
        if (index < Count) entries_[index] = value;
    }

private:
    T entries_[Count + 1]{};
};

// What the input node needs to know of the interface that received a frame.
struct alignas(32) uidb_config_t {
    baf_hdr_ing_st baf_hdr;  // the template of the ingress header: marks, UIDB index and port
    u16 v4_vrf;
    u16 v6_vrf;
    u8 v4_rpf_enable;
    u8 v6_rpf_enable;
    u16 parent_uidb;              // the bundle that the port is a member of, or 0
    u32 bdl_vlan_subif_cb_index;  // the agent's member table of a bundle's VLAN, or 0

    // The control plane has written the interface's ingress record.
    FWD_INLINE bool configured() const { return baf_hdr[baf_f::l3_offset] != 0; }
};
static_assert(sizeof(uidb_config_t) == 32);

struct alignas(16) port_config_t {
    u32 portbits;  // as they lie in word 1 of the ingress header
    mac_addr_t mac_address;
    mac_addr_t secondary_mac_address;  // all zeros when there is none
};
static_assert(sizeof(port_config_t) == 16);

struct vekinput_main_t {
    index_map<uidb_config_t, max_sw_interfaces> uidb_config;  // by sw_if_index
    index_map<port_config_t, 257> port_config;                // by port index, or any `baf_port`
};
extern vekinput_main_t vekinput_main;

// Host index 0 is no interface, so a value of 0 says that there is no entry.
struct port_maps_t {
    // Ports in use, numbered from 0. Once the agent has put them in order, at most max_ports.
    u32 num_ports = 0;
    index_map<u32, 256> port_index_to_hw_if_index;
    index_map<u32, 256> port_index_to_sw_if_index;  // the port's main interface
    index_map<u32, 1025> hw_if_index_to_port_index;

    // A bundle's VLAN has one interface on each member port, and maps to 0 here.
    index_map<u32, max_uidbs> uidb_index_to_sw_if_index;
    index_map<u32, max_sw_interfaces> sw_if_index_to_uidb_index;

    // The master record of each UIDB index, bound to an interface or not. Those of vekinput_main are
    // copies of these with a port filled in.
    index_map<uidb_config_t, max_uidbs> precreate_uidb_config;
};
extern port_maps_t port_maps;

}  // namespace fwd
