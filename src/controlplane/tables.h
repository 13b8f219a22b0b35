// The forwarding plane's tables, by control-plane id and in their logical records.
//
//     cp.write<HVY_TID_LABEL_UFIB>(index, leaf);
//     cp.insert<HVY_TID_IFH2UIDB>(handle, uidb_ifh_2_uidb_log_st{}.set(f::uidb_index, 9));
//
//     auto adjacency = cp.add<HVY_TID_TX_ADJ>(record);  // at a free index
//     leaf.set(ip_leaf_st::fast_switch::tx_adj_index, adjacency.handle());
//     adjacency.set(tx_adj_st::l3_mtu, 576);            // written again
#pragma once

#include <map>

#include "controlplane/connection.h"
#include "tables/common.h"
#include "tables/tcam/logical.h"
#include "tables/tcam_ids.h"

namespace fwd {

template <hvy_tid_id_e Id>
using logical_key = typename logical_table<Id>::key;
template <hvy_tid_id_e Id>
using logical_result = typename logical_table<Id>::result;

template <hvy_tid_id_e Id>
struct cp_entry;

class control_tables : public control_connection {
public:
    using control_connection::control_connection;

    // ---- Free places. None is 0, and none is used twice.

    // The first of `count` consecutive indexes of a direct table. The dynamic tables of a region lie
    // over one another, and this keeps their entries apart.
    u32 allocate(hvy_tid_id_e id, u32 count = 1);
    // The first of `count` consecutive pairs of a packet and a byte counter.
    u32 allocate_counters(u32 count = 1);

    // Which places are taken, to be given back: a test that puts back what was written since frees the
    // places of what it wrote too, so that what is made again is made where it was.
    struct taken_places {
        std::map<hvx_region_id_en, u64> heap_ends;
        std::map<hvy_tid_id_e, u32> last_indexes;
        u32 counters = 0;
    };
    const taken_places& taken() const { return taken_; }
    void give_back(const taken_places& taken) { taken_ = taken; }  // copied over the record, in its room

    // ---- Direct tables

    void write(u32 id, u32 index, bytes_view result);
    void erase(u32 id, u32 index);
    std::vector<u8> read(u32 id, u32 index);

    template <hvy_tid_id_e Id>
    cp_entry<Id> write(u32 index, const logical_result<Id>& result) {
        write(Id, index, bytes_of(result));
        return {this, index, result};
    }
    template <hvy_tid_id_e Id>
    cp_entry<Id> add(const logical_result<Id>& result) {
        return write<Id>(allocate(Id), result);
    }
    // At consecutive indexes; returns a handle of the first.
    template <hvy_tid_id_e Id>
    hvx_lptr_t add_block(const std::vector<logical_result<Id>>& results) {
        const u32 first = allocate(Id, results.size());
        for (u32 i = 0; i < results.size(); ++i) write<Id>(first + i, results[i]);
        return hvx_lptr_t::of(first);
    }
    template <hvy_tid_id_e Id>
    logical_result<Id> read(u32 index) {
        return zero_extended<logical_result<Id>>(read(Id, index));
    }

    // ---- Hash tables, and the raw configuration that travels in the same form

    void send_entry(dpa_msg_e type, u32 id, bytes_view key, bytes_view result = {});

    template <hvy_tid_id_e Id>
    void insert(const logical_key<Id>& key, const logical_result<Id>& result) {
        send_entry(DPA_INSERT_HASH_TABLE_ENTRY, Id, bytes_of(key), bytes_of(result));
    }
    template <hvy_tid_id_e Id>
    void remove(const logical_key<Id>& key) {
        send_entry(DPA_REMOVE_HASH_TABLE_ENTRY, Id, bytes_of(key));
    }

    // ---- Prefix trees

    void insert_prefix(dpa_tree_e tree, u32 vrf, bytes_view key, u32 length, u32 leaf_index);
    void remove_prefix(dpa_tree_e tree, u32 vrf, bytes_view key, u32 length);

    // ---- TCAM groups

    // Replaces a group's rules. Packets meet the old ones until all the new are in force.
    void write_tcam(logical_tcam_id_e tcam, u32 group, const std::vector<superkey_vmr_t>& rules);
    std::vector<superkey_vmr_t> read_tcam(logical_tcam_id_e tcam, u32 group);

    // The entries behind a key (of a direct table, the index), as the forwarding plane prints them.
    std::string display(u32 id, bytes_view key, u32 vrf = 0);

private:
    taken_places taken_;
};

// An entry of a direct table, as it was last written.
template <hvy_tid_id_e Id>
struct cp_entry {
    control_tables* tables = nullptr;
    u32 index = 0;
    logical_result<Id> record{};

    hvx_lptr_t handle() const { return hvx_lptr_t::of(index); }
    void write() const { tables->write<Id>(index, record); }
    cp_entry& set(auto field, const auto& value) {
        record.set(field, value);
        write();
        return *this;
    }
};

}  // namespace fwd
