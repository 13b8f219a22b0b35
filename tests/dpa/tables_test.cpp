// The messages that write and read table memory.
#include "dpa/show/show.h"
#include "lookup/fib.h"
#include "lookup/hash/index_queue.h"
#include "lookup/hash/storage.h"
#include "npu/env.h"
#include "npu/ports.h"
#include "npu/vrrp.h"
#include "support/agent.h"
#include "tables/bridge/logical.h"
#include "tables/bridge/physical.h"
#include "tables/l2_services/logical.h"
#include "tables/policing/logical.h"
#include "tables/port/logical.h"
#include "tables/resources.h"

namespace fwd {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using bytes = std::vector<u8>;

class Tables : public Agent {
protected:
    // `plu` sizes the pool of prefix trees. It is kept small here so that a thousand prefixes are
    // enough to fill it.
    Tables() { start("sim plu 8"); }

    // Expects exactly one refusal, with this error and these arguments. The default for `line` is
    // evaluated where the call stands, so a failure names the caller's line and not this one.
    void expect_refusal(dpa_error_e error, std::vector<u32> args = {}, int line = __builtin_LINE()) {
        EXPECT_THAT(cp.refusals(), ElementsAre(cp_refusal{error, args})) << "at line " << line;
    }
    // Returns a copy, because the table's bytes are only viewed: a value saved before a request
    // must not change with the table.
    static bytes entry(str_numbers_en table, u32 index) {
        const bytes_view found = table_entry_bytes(table, index);
        return {found.begin(), found.end()};
    }
    // The entries of the out-of-resource reports that the requests so far have drawn.
    std::vector<dpa_oor_status_t> oor_reports() {
        // Waits until the agent has dealt with what was sent, or reports still on their way would
        // be missed. Taking the messages also uses them up, so each call gives only what is new
        // since the last.
        cp.sync();
        std::vector<dpa_oor_status_t> all;
        // One message can hold several entries; they are put into a single list in the order they
        // came.
        for (const cp_message& report : cp.take(DPA_OOR_STATUS))
            for (u32 i = 0; i < report.body<dpa_oor_status_notification_t>().num_status; ++i)
                all.push_back(report.view().item<dpa_oor_status_notification_t, dpa_oor_status_t>(i).value());
        return all;
    }
};

// ---- Direct tables

TEST_F(Tables, ADirectEntryIsWrittenAndRemovedWithoutTouchingItsNeighbours) {
    const u32 last = table_index_bound(TX_ADJ_STR, true) - 1;
    // Three neighbours at the very end of the table get the same value and the middle one is
    // removed. Comparing the outer two afterwards shows a removal that clears too much on either
    // side.
    for (const u32 index : {last - 2, last - 1, last})
        cp.write<HVY_TID_TX_ADJ>(index, tx_adj_st{}.set(tx_adj_st::l3_mtu, 1500));
    cp.erase(HVY_TID_TX_ADJ, last - 1);
    cp.sync();
    EXPECT_THAT(entry(TX_ADJ_STR, last - 1), Each(0));
    EXPECT_THAT(entry(TX_ADJ_STR, last), testing::Not(Each(0)));
    EXPECT_EQ(entry(TX_ADJ_STR, last), entry(TX_ADJ_STR, last - 2));

    // An entry that cannot be translated must be refused before anything is written, so the bytes
    // are compared with those from before the request.
    const bytes before = entry(R_LDI_STR, 3);
    cp.write<HVY_TID_R_LDI>(3, r_ldi_entry_st{}.set(r_ldi_entry_st::label_offset, 6));
    expect_refusal(DPA_ERR_TRANSLATION, {HVY_TID_R_LDI});
    EXPECT_EQ(entry(R_LDI_STR, 3), before);
}

TEST_F(Tables, DirectRequestsForWhatDoesNotExistAreRefused) {
    constexpr dpa_msg_e insert = DPA_INSERT_DIRECT_TABLE_ENTRY, remove = DPA_REMOVE_DIRECT_TABLE_ENTRY,
                        get = DPA_REQ_GET_TABLE_ENTRY;
    // The refusals are compared with their arguments, which differ by request for the same error:
    // an insert past the end of a table gives none, while a removal or a read gives the index,
    // such as 512.
    const struct {
        dpa_msg_e type;
        u32 table_id, index;
        cp_refusal refusal;
    } cases[] = {
        {insert, 165, 0, {DPA_ERR_INVALID_TABLE, {165}}},
        {remove, 165, 0, {DPA_ERR_INVALID_TABLE, {165}}},
        {get, 165, 0, {DPA_ERR_INVALID_TABLE, {165}}},
        {insert, HVY_TID_TEST, 0, {DPA_ERR_NO_MAPPING}},
        {remove, HVY_TID_TEST, 0, {DPA_ERR_NO_MAPPING}},
        {get, HVY_TID_ING_UIDB, 0, {DPA_ERR_NO_MAPPING}},
        {insert, HVY_TID_VRRP_MAC, 0, {DPA_ERR_INVALID_TABLE}},
        {remove, HVY_TID_VRRP_MAC, 0, {DPA_ERR_INVALID_TABLE, {HVY_TID_VRRP_MAC}}},
        {insert, HVY_TID_STATIC_POLICER, 512, {DPA_ERR_INVALID_INDEX}},
        {remove, HVY_TID_STATIC_POLICER, 512, {DPA_ERR_INVALID_INDEX, {512}}},
        {get, HVY_TID_STATIC_POLICER, 512, {DPA_ERR_INVALID_INDEX, {512}}},
        {insert, HVY_TID_TX_ADJ, table_index_bound(TX_ADJ_STR, true), {DPA_ERR_INVALID_INDEX}},
        {get, HVY_TID_TX_ADJ, 1, {DPA_ERR_READ_BACK}},
        {DPA_INSERT_RAW_CONFIG_ENTRY, HVY_TID_WRED, 0, {DPA_ERR_INVALID_TABLE, {HVY_TID_WRED}}},
        {DPA_REMOVE_RAW_CONFIG_ENTRY, 129, 0, {DPA_ERR_INVALID_TABLE, {129}}},
        {DPA_REQ_REGION_ADJUSTMENT, resources(true).num_regions, 0, {DPA_ERR_INVALID_REGION}},
    };
    for (const auto& [type, table_id, index, refusal] : cases) {
        // Every type is sent with the body of a direct insert. For the region request the first
        // field, called `table_id` here, carries the number of the region.
        cp.send(type, dpa_insert_direct_table_entry_t{table_id, index, 0});
        EXPECT_THAT(cp.refusals(), ElementsAre(refusal)) << msg_type_str[type] << " of " << table_id;
    }
    // The last region that exists is answered, where the number after it was refused above, so the
    // limit is exact.
    EXPECT_THAT(cp.request(DPA_REQ_REGION_ADJUSTMENT, resources(true).num_regions - 1).data,
                ElementsAre(0, 0, 0, 0));
}

TEST_F(Tables, APolicerReadsBackInKilobitsWhateverWasSentBefore) {
    log_qos_pol_cfg_params_st policer{};
    // The rate is not kept exactly as sent, so what is read back may differ by 64 kbps, a
    // thousandth of the value.
    policer.rb.kbps.cir_kbps = 64'000;
    policer.rb.kbps.cb_bytes = 100'000;
    cp.write(HVY_TID_STATIC_POLICER, 300, bytes_of(policer));
    // Two other requests come between the write and the read, one with a body of 40 non-zero
    // bytes. Anything left over from them in the reply would spoil the rate type or the rate.
    cp.request(DPA_REQ_PORT_ATTRIBUTES);
    cp.request(DPA_REQ_HEARTBEAT, bytes(40, 1));

    const auto back = cp.read<HVY_TID_STATIC_POLICER>(300);
    EXPECT_EQ(back.rate_type, HVX_QOS_RATE_KBPS);
    EXPECT_NEAR(back.rb.kbps.cir_kbps, 64'000, 64);
}

TEST_F(Tables, UpdatingABridgeDomainKeepsItsCountOfLearnedAddresses) {
    using bd_f = logical_result<HVY_TID_BD>;
    // The count is taken from the request only when `init_learn_count` is set. The second write
    // leaves both fields at zero, and the 3 must survive it, or each update would forget how many
    // addresses were learned.
    cp.write<HVY_TID_BD>(4, bd_f{}.set(bd_f::init_learn_count, 1).set(bd_f::bd_learn_count, 3));
    cp.write<HVY_TID_BD>(4, {});
    cp.sync();
    EXPECT_THAT(entry(BD_LEARN_COUNT_STR, 4), ElementsAre(3, 0, 0, 0));
}

TEST_F(Tables, TheGlobalRegisterReachesEveryWorker) {
    // With every byte at 0xff, each field that reaches the worker reads as all ones, whatever its
    // place in the register.
    cp.write(HVY_TID_GLOBAL_REGISTER, 0, bytes(sizeof(uidb_global_ingress_log_st), 0xff));
    cp.sync();
    // The checks below index the first worker, so the test stops here if there is none.
    ASSERT_THAT(worker_envs(), SizeIs(1));
    EXPECT_EQ(worker_envs()[0]->global_uidb_reg.router_id, ~0u);
    EXPECT_TRUE(worker_envs()[0]->global_uidb_reg.mpls_ttl_propagate);
}

// ---- Hash tables

constexpr mac_addr_t virtual_router{0, 0, 0x5e, 0, 1, 1};

// The key is the address together with the port, so the same address on two ports makes two
// entries.
auto vrrp_key(u32 port, mac_addr_t mac = virtual_router) {
    using key_f = logical_key<HVY_TID_VRRP_MAC>;
    return key_f{}.set(key_f::mac, mac).set(key_f::src_port, port);
}

TEST_F(Tables, AVirtualRoutersAddressBelongsToOnePort) {
    // Port 5 comes twice and the second insert replaces the first, which leaves three entries for
    // four requests.
    for (const u32 port : {5, 5, 2, 60000}) cp.insert<HVY_TID_VRRP_MAC>(vrrp_key(port), {});
    cp.sync();
    EXPECT_EQ(host_hash_table_stats[VRRP_MAC_STR].count, 3u);
    // Bucket and tag are written out as numbers. Inserts and lookups share one hash and would
    // still agree if it or the key's layout changed; this line would not.
    EXPECT_TRUE(slot_has_tag(read_bucket_node(host_hash_infra.bucket_addr(132'542)), 0, 0x99));
    EXPECT_TRUE(eth_lookup_vrrp_mac(virtual_router, 5));
    EXPECT_FALSE(eth_lookup_vrrp_mac(virtual_router, 6));
    // An insert also sets the port's secondary address, outside the hash table, and a removal has
    // to clear it again.
    EXPECT_EQ(vekinput_main.port_config[5].secondary_mac_address, virtual_router);

    // The address differs in its last byte, so nothing matches. Port 2 must keep its entry and its
    // secondary address, although the request names that port.
    cp.remove<HVY_TID_VRRP_MAC>(vrrp_key(2, {0, 0, 0x5e, 0, 1, 2}));  // absent
    for (const u32 port : {5, 60000}) cp.remove<HVY_TID_VRRP_MAC>(vrrp_key(port));
    cp.sync();
    EXPECT_FALSE(eth_lookup_vrrp_mac(virtual_router, 5));
    EXPECT_THAT(vekinput_main.port_config[5].secondary_mac_address, Each(0));
    EXPECT_EQ(vekinput_main.port_config[2].secondary_mac_address, virtual_router);

    // Port 2 holds the one entry that is left, and initialising the tables has to drop it.
    cli("test dpa tableinit");
    EXPECT_FALSE(eth_lookup_vrrp_mac(virtual_router, 2));
}

TEST_F(Tables, HashRequestsThatCannotBeServedChangeNothing) {
    const std::pair<u32, dpa_error_e> tables[] = {{0, DPA_ERR_NO_MAPPING},
                                                  {165, DPA_ERR_NO_MAPPING},
                                                  {HVY_TID_L2_SMAC, DPA_ERR_HASH_REQUEST},
                                                  {HVY_TID_TX_ADJ, DPA_ERR_HASH_REQUEST},
                                                  {HVY_TID_FLOW_QOS, DPA_ERR_HASH_FULL}};
    for (const auto& [table_id, error] : tables) {
        // The same 8-byte key and result go to every table, so what decides the error is the table
        // itself.
        cp.send_entry(DPA_INSERT_HASH_TABLE_ENTRY, table_id, bytes(8, 1), bytes(8, 1));
        expect_refusal(error, {table_id});
    }
    // Each pair of lengths is wrong for this table. In the last one the two add up to 3 in 32
    // bits, so a check of the sum alone would take a huge key for a short one.
    for (const auto [key_len, result_len] : {std::array{9u, 0u}, {8, 1}, {256, 0}, {~0u, 4}}) {
        cp.send(DPA_INSERT_HASH_TABLE_ENTRY,
                dpa_variable_sized_entry_t{HVY_TID_VRRP_MAC, key_len, result_len}, vrrp_key(1));
        expect_refusal(DPA_ERR_HASH_REQUEST, {HVY_TID_VRRP_MAC});
    }
    cp.insert<HVY_TID_LPTS_HASH>({}, lpts_result_log_t{}.set(lpts_result_log_t::sid, 72));
    expect_refusal(DPA_ERR_TRANSLATION, {HVY_TID_LPTS_HASH});

    EXPECT_THAT(host_hash_table_stats, Each(testing::Field(&dpa_hash_stats_t::count, 0)));
    // The malformed requests carried a key for port 1, so a secondary address there would mean
    // that one of them was acted on.
    EXPECT_THAT(vekinput_main.port_config[1].secondary_mac_address, Each(0));
    // Only a table without room counts a refusal as its own.
    for (const auto& [table, stats] : hash_tables_in_use())
        EXPECT_EQ(stats.refused, u64{table.struct_number == FLOW_QOS_HASH_STR}) << table.name;
}

TEST_F(Tables, AHashHeapWarnsBeforeItIsFull) {
    constexpr u32 table_id = HVY_TID_ACL_INTF;
    const u16 region = resources(true).table[table_id].region_id;
    u32 count = 0;
    // The keys are 1, 2, 3 and so on. `count` lives outside the lambda, so each call goes on from
    // the last key and adds only what is missing up to the new mark.
    const auto insert_up_to = [&](u32 last) {
        while (count < last) cp.send_entry(DPA_INSERT_HASH_TABLE_ENTRY, table_id, bytes_of(++count));
    };
    // The heap holds 262,144 entries. With 40 free there is no warning, by 10 free it is yellow,
    // and with none free it is red. A report comes when the level changes, not for each insert.
    insert_up_to(262'104);
    EXPECT_THAT(oor_reports(), IsEmpty());
    insert_up_to(262'134);
    EXPECT_THAT(oor_reports(), ElementsAre(dpa_oor_status_t{region, 1, HVY_PRM_OOR_MODE_YELLOW}));
    insert_up_to(262'144);
    EXPECT_THAT(oor_reports(), ElementsAre(dpa_oor_status_t{region, 1, HVY_PRM_OOR_MODE_RED}));
    insert_up_to(262'145);
    expect_refusal(DPA_ERR_HASH_FULL, {table_id});
    EXPECT_EQ(host_hash_table_stats[ACL_INTF_STR].refused, 1u);

    // Removing 50 entries leaves 50 free and passes both marks on the way back, so yellow and
    // green are each reported once.
    for (u32 key = 1; key <= 50; ++key) cp.send_entry(DPA_REMOVE_HASH_TABLE_ENTRY, table_id, bytes_of(key));
    EXPECT_THAT(oor_reports(), ElementsAre(dpa_oor_status_t{region, 1, HVY_PRM_OOR_MODE_YELLOW},
                                           dpa_oor_status_t{region, 1, HVY_PRM_OOR_MODE_GREEN}));
}

TEST_F(Tables, WithoutChainedNodesAFullBucketTakesNoMore) {
    // Six addresses that fall into one bucket, and a single node left to chain.
    std::vector<decltype(vrrp_key(0))> keys;
    const memaddr_t bucket = hash_search_part_1<VRRP_MAC_STR>(vrrp_key(1)).bucket_addr;
    for (u64 n = 0; keys.size() < 6; ++n) {
        // The shift keeps the lowest byte at zero and lets the counter fill the ones above it.
        // Most candidates fall into other buckets, so the loop runs until six have matched.
        const auto key = vrrp_key(1, zero_extended<mac_addr_t>(bytes_of(n << 8)));
        if (hash_search_part_1<VRRP_MAC_STR>(key).bucket_addr == bucket) keys.push_back(key);
    }
    // One node is set aside, the queue is emptied until a pop gives zero, and the node is put
    // back. That leaves exactly one to chain.
    const memaddr_t node = q_index_q_pop(host_hash_infra.bucket_index_q);
    while (q_index_q_pop(host_hash_infra.bucket_index_q)) {
    }
    q_index_q_push(host_hash_infra.bucket_index_q, node);

    for (const auto& key : std::span(keys).first(5)) cp.insert<HVY_TID_VRRP_MAC>(key, {});
    // The nodes are shared by the hash tables, so when they run out the warning covers all 43 hash
    // regions and not only the one that took the last node.
    EXPECT_THAT(oor_reports(),
                testing::AllOf(SizeIs(43), Each(testing::Field(&dpa_oor_status_t::status, 2))));
    // The sixth insert may take room on the heap before it finds no slot in the bucket. It has to
    // give that back, or every refusal would use up some of the heap.
    const u32 allocated = hash_heap_of(catalogue[VRRP_MAC_STR])->allocated_aunits;
    cp.insert<HVY_TID_VRRP_MAC>(keys[5], {});
    expect_refusal(DPA_ERR_HASH_FULL, {HVY_TID_VRRP_MAC});
    EXPECT_EQ(hash_heap_of(catalogue[VRRP_MAC_STR])->allocated_aunits, allocated);
    // The five that went in are still found after the refusal, and only the sixth is missing.
    for (const auto& key : keys) EXPECT_EQ(bool(hash_find<VRRP_MAC_STR>(key)), key != keys[5]);
}

// ---- Prefix trees

TEST_F(Tables, PrefixesGoIntoTheTreeAndVrfThatTheyName) {
    const bytes prefix{10, 0, 0, 0}, host{10, 0, 0, 1}, v6(16, 0x20);
    // Each tree gets a leaf of its own, 5 to 8, so a prefix that lands in the wrong tree shows up
    // as the wrong number.
    cp.insert_prefix(DPA_TREE_IPV4, 3, prefix, 8, 5);
    cp.insert_prefix(DPA_TREE_IPM4, 3, prefix, 8, 6);
    cp.insert_prefix(DPA_TREE_IPV6, 3, v6, 128, 7);
    cp.insert_prefix(DPA_TREE_IPM6, 3, v6, 128, 8);
    // Looks up one address in all four trees of a VRF, after waiting for the requests so far. A
    // leaf of 0 means that nothing matched.
    const auto leaves = [&](u32 vrf) {
        cp.sync();
        return std::array{vekfib_lookup<IPV4_TABLE_ID>(vrf, host.data()),
                          vekfib_lookup<IPV4_MCAST_TABLE_ID>(vrf, host.data()),
                          vekfib_lookup<IPV6_TABLE_ID>(vrf, v6.data()),
                          vekfib_lookup<IPV6_MCAST_TABLE_ID>(vrf, v6.data())};
    };
    EXPECT_THAT(leaves(3), ElementsAre(5, 6, 7, 8));
    EXPECT_THAT(leaves(0), Each(0));
    cp.remove_prefix(DPA_TREE_IPV6, 3, v6, 128);
    // Empties one tree of one VRF. The other trees of VRF 3 must keep their prefixes, which the
    // lookup below shows with 5 and 8.
    cp.send(DPA_DEL_ALL_TABLE_ENTRY, dpa_req_del_all_table_entry{HVY_TID_IPM4, 3});
    EXPECT_THAT(leaves(3), ElementsAre(5, 0, 0, 8));

    // A prefix that is not there, or no longer, is refused, and what is there stays.
    for (const auto& [tree, vrf, key, length] : {std::tuple{DPA_TREE_IPV6, 3u, v6, 128u},
                                                 {DPA_TREE_IPV4, 3u, prefix, 16u},
                                                 {DPA_TREE_IPV4, 0u, prefix, 8u},
                                                 {DPA_TREE_IPM4, 3u, prefix, 8u},
                                                 {DPA_TREE_IPV4, 3u, prefix, 0u},
                                                 {DPA_TREE_IPM6, 3u, v6, 0u}}) {
        cp.remove_prefix(tree, vrf, key, length);
        expect_refusal(DPA_ERR_TREE_REMOVE, {DPA_FIB_MTRIE_LEAF_NOT_PRESENT_ON_DELETE});
    }
    EXPECT_THAT(leaves(3), ElementsAre(5, 0, 0, 8));

    cp.insert_prefix(DPA_TREE_IPV4, 0, host, 24, 5);
    expect_refusal(DPA_ERR_TREE_INSERT, {13});
    // Leaf 0 is what a lookup gives when nothing matches, so it cannot be stored as a result.
    cp.insert_prefix(DPA_TREE_IPV4, 0, prefix, 8, 0);
    expect_refusal(DPA_ERR_TREE_INSERT, {11});
    cp.insert_prefix(DPA_TREE_IPV6_LINK_LOCAL, 0, v6, 128, 5);
    expect_refusal(DPA_ERR_TREE_INSERT, {1});
    // A tree that does not exist is refused with the insert error even when the request is a
    // removal.
    cp.remove_prefix(dpa_tree_e(7), 0, prefix, 8);
    expect_refusal(DPA_ERR_TREE_INSERT, {1});
    // An IPv4 prefix has at most 32 bits, so 33 is the first length that is too long.
    cp.remove_prefix(DPA_TREE_IPV4, 0, prefix, 33);
    expect_refusal(DPA_ERR_TREE_REMOVE, {3});
    cp.send(DPA_DEL_ALL_TABLE_ENTRY, dpa_req_del_all_table_entry{20, 0});
    expect_refusal(DPA_ERR_INVALID_TABLE, {20});
}

// The four prefix trees draw on one pool, so a change of level is reported for all of them
// together, in this order, whichever tree caused it.
auto all_trees(u8 status) {
    using entry = dpa_oor_status_t;
    return ElementsAre(entry{18, 0, status}, entry{19, 0, status}, entry{66, 0, status},
                       entry{67, 0, status});
}

TEST_F(Tables, TheTreesWarnBeforeTheirPagesRunOut) {
    // Each address lies in a /24 of its own, so the prefixes cannot share their lowest pages and
    // use up the pool quickly. For example, n = 300 gives 10.1.44.0.
    for (u32 n = 0; n < 1000; ++n) cp.insert_prefix(DPA_TREE_IPV4, 0, bytes{10, u8(n >> 8), u8(n), 0}, 32, 1);
    EXPECT_THAT(cp.refusals(),
                testing::AllOf(testing::Not(IsEmpty()), Each(cp_refusal{DPA_ERR_TREE_INSERT, {10}})));
    // Many inserts were refused, but the level changed only once, so there is one report.
    EXPECT_THAT(oor_reports(), all_trees(HVY_PRM_OOR_MODE_YELLOW));
    cp.sync();
    EXPECT_EQ(vekfib_lookup<IPV4_TABLE_ID>(0, bytes{10, 0, 0, 0}.data()), 1u);  // what was in stays

    // Sets the level by hand. It is reported with the next removals, once for all hundred of them,
    // and holds until -1 lifts it. The removal after that brings back the real level, green by now
    // because of the pages set free.
    cli("debug dpa oor 2");
    for (u8 n = 0; n < 100; ++n) cp.remove_prefix(DPA_TREE_IPV4, 0, bytes{10, 0, n, 0}, 32);
    EXPECT_THAT(oor_reports(), all_trees(HVY_PRM_OOR_MODE_RED));
    cli("debug dpa oor -1");
    cp.remove_prefix(DPA_TREE_IPV4, 0, bytes{10, 0, 100, 0}, 32);
    EXPECT_THAT(oor_reports(), all_trees(HVY_PRM_OOR_MODE_GREEN));
}

TEST_F(Tables, AFullTreesRefusalNamesTheSettingThatSizesIt) {
    for (u32 n = 0; n < 1000; ++n) cp.insert_prefix(DPA_TREE_IPV4, 0, bytes{10, u8(n >> 8), u8(n), 0}, 32, 1);
    // The refusals are kept in a variable because reading them uses them up, and the first is
    // needed again for its text.
    const std::vector<cp_refusal> refused = cp.refusals();
    ASSERT_THAT(refused, testing::Not(IsEmpty()));
    EXPECT_THAT(refused.front().text(),
                testing::EndsWith("; the pool of prefix trees is full, and `plu` in `agent` sizes it"));
    // The log has to carry the same hint as the refusal. The prefix is printed in hex, so 10 shows
    // as 0a.
    EXPECT_THAT(log(),
                testing::ContainsRegex("DPA_ERROR: Failed to insert prefix to mtrie: rc: 10 table_id: 0 "
                                       "\\(IPV4_TABLE_ID\\) .* prefix: 0a[0-9a-f]+ \\(the pool of prefix "
                                       "trees is full, and `plu` in `agent` sizes it\\)\n"));
}

TEST_F(Tables, AnOutOfResourceReportCanBeForged) {
    // The command itself prints nothing when it works; its effect is seen only in the reports that
    // reach the control plane.
    const auto forged = [&](std::string_view words) {
        EXPECT_EQ(cli(fmt::format("test dpa oor {}", words)), "");
        cp.send(DPA_REQ_HELLO);
        return oor_reports();
    };
    // With a level alone the report is for region 18, while `hash` forges one for each of the 43
    // hash regions. Level 3 is refused, since 2 is the highest.
    EXPECT_THAT(forged("2"), ElementsAre(dpa_oor_status_t{18, 0, 2}));
    EXPECT_THAT(forged("region 1"), ElementsAre(dpa_oor_status_t{14, 1, 1}));
    EXPECT_THAT(forged("hash 0"), SizeIs(43));
    EXPECT_EQ(cli("test dpa oor 3"), "bad level `3'");
}

// ---- TCAM

TEST_F(Tables, TcamLinesAreReadBackAsTheyWereWritten) {
    std::vector<superkey_vmr_t> rules(3);
    // The rules differ only in the port they match, 0 to 2, so a line that is lost or out of order
    // shows when they are read back.
    for (u32 i = 0; i < rules.size(); ++i)
        rules[i]
            .set(superkey_vmr_t::value / superkey_t::dst_port, i)
            .set(superkey_vmr_t::mask / superkey_t::dst_port, 0xffff);
    cp.write_tcam(TCAM_ID_IPV4_ACL, 2, rules);
    EXPECT_THAT(cp.request(DPA_READ_TCAM_LINE, dpa_req_tcam_read_line_t{TCAM_ID_IPV4_ACL, 2, 0, 9}).data,
                SizeIs(1161));

    const dpa_req_tcam_write_line_t refused[] = {{TCAM_ID_IPV4_ACL, 2, 1, 3, 0, 1, 380},
                                                 {8, 0, 1, 1, 0, 1, 379},
                                                 {TCAM_ID_IPV4_ACL, 2, 1, 3, 0, 2, 379}};
    for (const auto& write : refused) {
        // The body is all ones, so a refused write that still reached the rules would change what
        // is read back below.
        cp.send(DPA_WRITE_TCAM_LINE, write, bytes(400, 0xff));
        expect_refusal(DPA_ERR_TCAM_WRITE);
    }
    EXPECT_EQ(cp.read_tcam(TCAM_ID_IPV4_ACL, 2), rules);
    cp.send(DPA_READ_TCAM_LINE, dpa_req_tcam_read_line_t{TCAM_ID_IPV4_ACL, 1002, 0, 1});
    expect_refusal(DPA_ERR_TCAM_READ);

    // So many rules in one write are refused with the error for compiling, not with the one for a
    // bad write.
    cp.write_tcam(TCAM_ID_EDPL, 0, std::vector<superkey_vmr_t>(1025));
    expect_refusal(DPA_ERR_TCAM_COMPILE);

    const cp_message attributes = cp.request(DPA_REQ_TCAM_ATTRIBUTES);
    // The attributes follow the head as an array with the TCAM's id as its index, so the
    // description is compared too, to show that the entry is the right one.
    const auto qos =
        attributes.view().item<dpa_res_tcam_attributes_t, dpa_tcam_attributes_t>(TCAM_ID_QOS).value();
    EXPECT_THAT(attributes.data, SizeIs(884));
    EXPECT_EQ(fmt::format("{} {} {}", field_text(qos.description), qos.max_groups, qos.max_VMRs),
              "TCAM_ID_QOS 5000 5120");
}

}  // namespace
}  // namespace fwd
