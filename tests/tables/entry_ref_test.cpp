// Entries of a packet's state read in place: where they lie, zeroed beyond their table, and a private copy
// once a step changes one for its packet.
#include <gtest/gtest.h>

#include "lookup/table_memory.h"
#include "tables/adjacency/physical.h"

namespace fwd {
namespace {

using adjacency_ref = entry_ref<entry_of<TX_ADJ_STR>>;

// Adjacencies lie in the 24-bit map.
struct With24BitMemory {
    With24BitMemory() { table_memory.mmap_memory_24b = map_pages(get_ucode_24bit_reg_size(true)); }
    ~With24BitMemory() { unmap_pages(std::exchange(table_memory.mmap_memory_24b, {})); }
};

struct EntryRef : WithTableMemory, With24BitMemory {
    entry_of<TX_ADJ_STR>& entry = *table_entry<TX_ADJ_STR>(5);
};

TEST_F(EntryRef, ReadsWhereTheEntryLiesAndZeroedBeyondItsTable) {
    adjacency_ref adjacency;
    EXPECT_EQ(*adjacency, entry_of<TX_ADJ_STR>{}) << "before any read";

    entry.set(txadj_f::l3_mtu, 1500);
    EXPECT_TRUE(read_entry<TX_ADJ_STR>(5, adjacency));
    EXPECT_EQ(&*adjacency, &entry);
    entry.set(txadj_f::l3_mtu, 9000);
    EXPECT_EQ(adjacency[txadj_f::l3_mtu], 9000U);

    EXPECT_FALSE(read_entry<TX_ADJ_STR>(~0U, adjacency));
    EXPECT_EQ(*adjacency, entry_of<TX_ADJ_STR>{});
}

TEST_F(EntryRef, ChangesOnlyAPrivateCopy) {
    entry.set(txadj_f::l3_mtu, 1500);
    adjacency_ref adjacency;
    read_entry<TX_ADJ_STR>(5, adjacency);
    adjacency.set(txadj_f::uidb_index, 7).set(txadj_f::tx_drop, 1);
    EXPECT_EQ(adjacency[txadj_f::uidb_index], 7U);
    EXPECT_EQ(adjacency[txadj_f::tx_drop], 1U);
    EXPECT_EQ(adjacency[txadj_f::l3_mtu], 1500U) << "the copy starts from the entry";
    EXPECT_EQ(entry[txadj_f::uidb_index], 0U);
    EXPECT_EQ(entry[txadj_f::tx_drop], 0U);

    read_entry<TX_ADJ_STR>(5, adjacency);
    EXPECT_EQ(&*adjacency, &entry) << "the next read is in place again";

    // Nor is the zeroed entry changed, that every index beyond the table shares.
    read_entry<TX_ADJ_STR>(~0U, adjacency);
    adjacency.set(txadj_f::l3_mtu, 1);
    EXPECT_EQ(adjacency_ref::zeroed[txadj_f::l3_mtu], 0U);

    adjacency = entry_of<TX_ADJ_STR>{}.set(txadj_f::invalid, 1);  // one that a step builds
    EXPECT_EQ(adjacency[txadj_f::invalid], 1U);
    EXPECT_EQ(entry[txadj_f::invalid], 0U);
}

// What a monitor's copy puts aside and back: a private copy stays its holder's own.
TEST_F(EntryRef, ACopyOfAPrivateCopyIsItsOwn) {
    adjacency_ref adjacency;
    adjacency = entry_of<TX_ADJ_STR>{}.set(txadj_f::l3_mtu, 1500);
    adjacency_ref aside = adjacency;
    adjacency.set(txadj_f::l3_mtu, 9000);
    EXPECT_EQ(aside[txadj_f::l3_mtu], 1500U);

    adjacency_ref other;
    other = aside;
    aside.set(txadj_f::l3_mtu, 1);
    EXPECT_EQ(other[txadj_f::l3_mtu], 1500U);

    read_entry<TX_ADJ_STR>(5, adjacency);
    other = adjacency;
    EXPECT_EQ(&*other, &entry) << "a copy of one in place is in place";
}

}  // namespace
}  // namespace fwd
