/*
 * Checks the table catalogue and what is derived from it: sizes, addresses, initial contents, the
 * mapping between ids and tables, and the resource model. Chosen tables are held to numbers
 * written out here, while two of the tests walk every row and hold it to a rule. The lite flag
 * picks one of two memory layouts, and several tests ask for both.
 */
#include "tables/catalogue.h"

#include <gmock/gmock.h>

#include "tables/initial.h"
#include "tables/mapping.h"
#include "tables/resources.h"

namespace fwd {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;

// The flag is lite: the main map takes 0x19800000 bytes without it and 0x14100000 with it. A
// region may have no memory in a layout, and its size is then 0.
TEST(Regions, EndWhereTheirMapsEnd) {
    EXPECT_EQ(memory_map_size(memory_map::main, false), 0x19800000U);
    EXPECT_EQ(memory_map_size(memory_map::main, true), 0x14100000U);
    EXPECT_EQ(memory_map_size(memory_map::bit24, true), 0x1000000U);
    EXPECT_EQ(region_base_addr(HVX_RGN_STATS_DYN, true), 0x414000U);
    EXPECT_EQ(region_phys_size(HVX_RGN_PLU_L3, false), 0U);
}

TEST(Catalogue, SizesEachKindOfTable) {
    // A table's bytes are its entries times the entry size: DYN_STATS_STR has 67108864 / 16 =
    // 4194304 entries, and 262144 with lite. LPTS_HASH_STR has an entry size and yet counts 0
    // bytes, so neither number can be inferred from the other being zero.
    const struct {
        u32 number, entry, bytes, lite_bytes;
    } cases[] = {
        {WRED_STR, 16, 8388480, 8388480},
        {LPTS_HASH_STR, 80, 0, 0},
        {DYN_STATS_STR, 16, 67108864, 4194304},
        {L2_TCAM_POLICY_STR, 8, 524288, 524288},
        {PORT_MARK_BIT_STR, 0, 0, 0},
        {IFIB_STR, 0, 0, 0},
        {19, 0, 0, 0},
        {UNDEF_STR, 0, 0, 0},
    };
    for (const auto& [number, entry, bytes, lite_bytes] : cases) {
        SCOPED_TRACE(number);
        EXPECT_EQ(sizeof_table_entry(number), entry);
        EXPECT_EQ(sizeof_table_str(number, false), bytes);
        EXPECT_EQ(sizeof_table_str(number, true), lite_bytes);
    }
}

TEST(Catalogue, PlacesTablesAndEntries) {
    EXPECT_EQ(table_region_offset(HASH_BUCKET_STR), 0xfff9c0U);
    // The offset is unsigned and wraps: this table starts 0x1000000 below its region's base, and
    // adding the offset to the base in 64 bits comes out at that lower address.
    EXPECT_EQ(table_region_offset(ACL_STR), u64{0} - 0x1000000);
    EXPECT_EQ(table_region_offset(QOS_EXT_STR), 0U) << "not in use";
    EXPECT_EQ(catalogue[LPTS_HASH_STR].hash.index_q_addr, 0x114cc880U);
    // The two conversions must undo each other, so the same pair is checked both ways.
    EXPECT_EQ(convert_index_to_ptr(ING_UIDB_STR, 3), 0x18dcc80U);
    EXPECT_EQ(convert_ptr_to_index(ING_UIDB_STR, 0x18dcc80), 3U);
}

// A row copied into a second family and left with its old number would take that table's place unseen.
TEST(Catalogue, RefusesANumberWithRowsInTwoPlaces) {
    constexpr table_row lag[] = {table_row{.struct_number = LAG_STR},
                                 table_row{.struct_number = LAG_INFO_STR}};
    constexpr table_row copied[] = {table_row{.struct_number = LAG_INFO_STR}};
    constexpr table_row other[] = {table_row{.struct_number = PROT_LAG_STR}};
    constexpr table_row twice[] = {table_row{.struct_number = LAG_STR}, table_row{.struct_number = LAG_STR}};
    using lists = std::span<const table_row>[];
    // The real rows are checked as this compiles, so a repeated number stops the build. The calls
    // below put small lists through the same function.
    static_assert(detail::each_number_has_one_row(detail::table_rows));
    EXPECT_TRUE(detail::each_number_has_one_row(lists{lag, other}));
    // LAG_INFO_STR occurs once in each list but twice over both; `twice` has its repeat inside a
    // single list. Both kinds must be found.
    EXPECT_FALSE(detail::each_number_has_one_row(lists{lag, copied}));
    EXPECT_FALSE(detail::each_number_has_one_row(lists{twice}));
}

TEST(Catalogue, NoIndexWithinItsBoundLeavesTheRegion) {
    EXPECT_EQ(table_index_bound(TX_ADJ_STR, false), 0x800000U);
    for (const bool lite : {false, true})
        for (const table_row& row : catalogue) {
            if (row.struct_type != TABLE && row.struct_type != STAT) continue;
            // The bound itself is converted, not the last index below it. It is exclusive, so its
            // address may equal the region's end but not pass it, and every entry before it then
            // ends inside the region.
            EXPECT_LE(convert_index_to_ptr(row.struct_number, table_index_bound(row.struct_number, lite)),
                      region_base_addr(row.region_id) + region_phys_size(row.region_id, lite))
                << row.name;
        }
}

TEST(Catalogue, PreparesContentsForExactlyTheTablesThatAskForThem) {
    for (const table_row& row : catalogue) {
        // Data covers the whole table at its size without lite, a pattern is a single entry, and a
        // row of any other kind must give nothing at all.
        const u32 size = row.table_init == TABLE_INIT_DATA      ? sizeof_table_str(row.struct_number, false)
                         : row.table_init == TABLE_INIT_PATTERN ? row.entry_size
                                                                : 0;
        EXPECT_EQ(table_init_data(row.struct_number).size(), size) << row.name;
    }
    // A pattern: 16 bytes, one entry, for a table of 8388480.
    EXPECT_THAT(table_init_data(WRED_STR), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0x0c, 0, 0, 0, 0));
    EXPECT_THAT(table_init_data(NHINDEX_STR), ElementsAre(0, 0, 0x80, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    std::vector<u8> leaf(32);
    leaf[1] = 1;
    EXPECT_EQ(table_init_data(MPLS_LEAF_STR), leaf);
}

TEST(Mapping, SendsAnIdToItsTablesInOrder) {
    std::vector<u32> tables;
    for (const auto& mapping : mappings_of(HVY_TID_ING_UIDB)) tables.push_back(mapping.attr_info.str_id);
    // The order is part of the result: 5 comes after 121, so these are not sorted by number, and
    // ElementsAre fails if they are rearranged.
    EXPECT_THAT(tables, ElementsAre(4, 8, 121, 5, 122, 123));
    EXPECT_THAT(mappings_of(HVY_TID_LPTS_HASH),
                ElementsAre(FieldsAre(FieldsAre(66, 60, 19), FieldsAre(110, 32, 20),
                                      FieldsAre(HVX_DATA_ENTRY_TYPE_HASH, 21, 44, LPTS_HASH_STR))));
    // Ids without a mapping, up to the largest u32, give an empty range.
    for (const u32 tid : {0U, 18U, 132U, 164U, 165U, ~0U}) EXPECT_TRUE(mappings_of(tid).empty()) << tid;
    EXPECT_EQ(hvy_tid_of(ACL_STR), HVY_TID_IPV4_ACL_TCAM);
    // In the other direction HVY_TID_MAX stands for no id.
    EXPECT_EQ(hvy_tid_of(INDEX_Q_STR), HVY_TID_MAX);
}

TEST(Resources, AccountEveryTableAgainstItsPool) {
    using testing::StrEq;
    for (const bool lite : {false, true}) {
        const resource_model& model = resources(lite);
        EXPECT_EQ(model.num_regions, 52U);
        // Of the values checked in this loop, only this region's size depends on lite. StrEq
        // compares the names as text, not as pointers.
        EXPECT_THAT(model.region[2], FieldsAre(StrEq("HVX_RGN_UC_HEAP"), 0, lite ? 25038848 : 116264960, 0));
        EXPECT_THAT(model.region[5], FieldsAre(StrEq("HVX_RGN_C_HEAP_HASH"), 0, 8388608, 1));
        EXPECT_THAT(model.region[7], FieldsAre(StrEq(""), 0, 0, 0));
        EXPECT_THAT(model.region[23], FieldsAre(StrEq("l2_smac"), 524288, 524288, 1));
        EXPECT_THAT(model.region[31], FieldsAre(StrEq("stats_dynamic_pool"), 4194304, 4194304, 0));
        EXPECT_THAT(model.region[39], FieldsAre(StrEq(""), 0, 0, 1));

        // The last field agrees with the catalogue's entry size, 80 bytes for LPTS_HASH_STR.
        EXPECT_THAT(model.table[HVY_TID_LPTS_HASH], FieldsAre(0, 3, 1048576, 80));
        EXPECT_THAT(model.table[HVY_TID_IPV6], FieldsAre(0, 6, 2097152, 32));
        EXPECT_THAT(model.table[HVY_TID_L2_MBX_NP_TO_HOST], FieldsAre(0, 40, 1024, 1));
        EXPECT_THAT(model.table[HVY_TID_L2_UIDB_POLICY_TCAM], FieldsAre(0, 0, 0, 1));
        EXPECT_THAT(model.tree, ElementsAre(FieldsAre(18, 6, 4194304, 32), FieldsAre(19, 6, 2097152, 32),
                                            FieldsAre(0, 1, 0xffffffff, 1), FieldsAre(66, 2, 131072, 32),
                                            FieldsAre(67, 2, 131072, 32)));
    }
}

}  // namespace
}  // namespace fwd
