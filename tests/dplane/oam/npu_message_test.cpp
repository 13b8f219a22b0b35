// In-band messages: memory writes and updates, and the hash tables that the control plane manages.
#include "base/frame_memo.h"
#include "dplane/l2/bridge/mac_table.h"
#include "oam_router.h"
#include "tables/key_hash.h"

namespace fwd {
namespace {

using req_f = hash_host_update_request_st;

// Unused by the tests' other tables.
const u32 scratch = convert_index_to_ptr(LMM_COUNTER_STR, 0);

// Packs each value as four little-endian bytes, the form in which memory_write and memory_update
// take their data; read_words turns the bytes back into numbers.
std::vector<u8> words(std::initializer_list<u32> values) {
    std::vector<u8> bytes;
    for (const u32 value : values) {
        bytes.resize(bytes.size() + 4);
        store_le<u32>(&bytes[bytes.size() - 4], value);
    }
    return bytes;
}

// Reads the memory shared with the router directly, a word at a time, so a test sees what a
// message left behind without trusting any lookup of the data plane.
std::vector<u32> read_words(u32 address, size_t count) {
    std::vector<u32> values;
    for (size_t i = 0; i < count; ++i) values.push_back(load_le<u32>(&memory(address + 4 * i, 4)[0]));
    return values;
}

TEST_F(Oam, WritesAndUpdatesTableMemoryInOneTrain) {
    // The update must run after the write, whose seven words would otherwise cover it. Only the
    // bits set in a mask change: 0x11112222 with 0xaaaabbbb under 0x0000ffff becomes 0x1111bbbb, a
    // mask of 0 leaves the 3 alone, and a full mask replaces the 4 with 0x12345678.
    const auto result = messages({memory_write(scratch, words({1, 0x1111'2222, 3, 4, 5, 6, 7})),
                                  memory_update(scratch + 4, words({0xaaaa'bbbb, 0xcccc'dddd, 0x1234'5678}),
                                                words({0x0000'ffff, 0, 0xffff'ffff}))});
    EXPECT_THAT(result, AllOf(Vanished(), Counted(npu_message)));
    EXPECT_THAT(read_words(scratch, 7), ElementsAre(1, 0x1111'bbbb, 3, 0x1234'5678, 5, 6, 7));
}

// What the threads keep from frame to frame (an interface's plain frames among them) holds while no table is
// written: a write that comes in band must count as one, as the agent's do.
TEST_F(Oam, CountsEachWriteOfTableMemoryAsATableWrite) {
    for (const auto& message : {memory_write(scratch, words({1, 2})),
                                memory_update(scratch, words({3, 4}), words({0xffff'ffff, 0}))}) {
        // The count is taken again for each message, so the write and the update must each raise
        // it by themselves.
        const u64 before = table_writes::count();
        EXPECT_THAT(messages({message}), AllOf(Vanished(), Counted(npu_message)));
        EXPECT_GT(table_writes::count(), before);
    }
}

TEST_F(Oam, WritesNothingOfAMessageThatDoesNotHold) {
    // Checked after every case, so that a message which counts the right reason but has already
    // written some of its words still fails the test.
    const auto untouched = [&] { return read_words(scratch, 4) == std::vector<u32>{0, 0, 0, 0}; };
    std::vector<u8> bad_checksum = memory_write(scratch, words({1}));
    // Flipped after the message was sealed and not sealed again, so the checksum no longer fits
    // the bytes.
    bad_checksum[9] ^= 1;
    std::vector<u8> past_message = memory_write(scratch, words({1, 2, 3, 4}));
    // Claims 24 bytes where 16 were given. The message is sealed again afterwards, so that its
    // checksum holds and the length check is what has to refuse it.
    store_le<u32>(&past_message[8], 24);  // the padding holds 4 of them
    seal_npu_message(past_message);
    std::vector<u8> no_units = memory_write(scratch, words({1}));
    // A length of zero is refused under the checksum's counter even though the message has been
    // sealed anew.
    npu_message_hdr_type::at(no_units.data()).set(npu_message_hdr_type::length, 0);
    seal_npu_message(no_units);
    // The aborted writes each break another rule: six bytes are no whole number of words, 24 bytes
    // run past the message, and two words that start 4 bytes before the end of memory would put
    // the second one outside it.
    const std::pair<std::vector<u8>, counter> cases[] = {
        {bad_checksum, npu_message_invalid_checksum},
        {no_units, npu_message_invalid_checksum},
        {memory_write(scratch, from_hex("010203040506")), npu_message_memory_write_update_abort},
        {past_message, npu_message_memory_write_update_abort},
        {memory_write(get_ucode_mem_size(false) - 4, words({1, 2})), npu_message_memory_write_update_abort},
        {make_npu_message(NPU_MSG_HWBFD_RESYNC_ALL, {}), npu_message_invalid_type},
        {make_npu_message(npu_msg_type_e(9), {}), npu_message_invalid_type},
    };
    for (const auto& [message, why] : cases) {
        EXPECT_THAT(messages({message}), AllOf(Vanished(), Counted(why))) << int(why);
        EXPECT_TRUE(untouched());
    }
}

TEST_F(Oam, StopsAtAMessageThatRunsPastThePacketButKeepsWhatCameBefore) {
    std::vector<u8> train =
        npu_message_train({memory_write(scratch, words({9})), memory_write(scratch + 4, words({8}))});
    // Cut after the train was built, so the second header still promises the bytes that are gone.
    // Messages are carried out one by one: the 9 is written before the fault is met, and the 8
    // never is.
    train.resize(train.size() - 8);  // the second message loses its last unit
    send_npu_messages(cp, {train});
    EXPECT_THAT(settle(), AllOf(Vanished(), Counted(npu_message_invalid_length)));
    EXPECT_THAT(read_words(scratch, 2), ElementsAre(9, 0));
}

TEST_F(Oam, CarriesOutATrainThatRunsOnIntoTheNextBuffer) {
    // 14 messages of 216 bytes: more than one buffer holds, so that one of them lies across two.
    std::vector<std::vector<u8>> train;
    // Together 3024 bytes. Each message fills its own 200 bytes, 256 apart, with its own nonzero
    // value, so a message that is lost, misplaced or joined wrongly across the buffers shows up.
    for (u32 i = 0; i < 14; ++i)
        train.push_back(memory_write(scratch + 256 * i, std::vector<u8>(200, u8(i + 1))));
    EXPECT_THAT(messages(train), AllOf(Vanished(), Not(Counted(npu_message_invalid_length))));
    for (u32 i = 0; i < 14; ++i) EXPECT_THAT(memory(scratch + 256 * i, 200), testing::Each(i + 1)) << i;
}

// An entry of the MAC table that the control plane has written itself, at an index of its own.
struct host_entry {
    l2_ufib_key_st key;
    u32 address;

    // Lays the entry out in place: the table's id in byte 0, the key from byte 1 and the result
    // from byte 16. Nothing links it yet, so a search finds it only after an insert request has
    // named its address.
    host_entry(u32 bd, const mac_addr_t& mac, u32 index)
        : key(mac_key(bd, mac)), address(mac_table.vbase + index * mac_table.entry_size) {
        const auto block = memory(address, mac_table.entry_size);
        std::ranges::fill(block, 0);
        block[0] = mac_table.hash.id;
        std::copy_n(key.bytes, sizeof key.bytes, &block[1]);
    }

    // The sender supplies the hash in the request, so it must come out as the router's own search
    // computes it. The zeros behind the key keep stray bytes from changing it.
    u32 hash() const {
        u8 hashed[16] = {};
        std::memcpy(hashed, key.bytes, sizeof key.bytes);
        return generic_hash_func(mac_table.hash.hash_fn_type, hashed);
    }

    // Names the same entry as old and new, so one builder serves every kind of request; a test
    // overrides the single field that it needs to differ. Fields not set here, age_step among
    // them, stay zero.
    req_f request(hash_host_request_e kind) const {
        return req_f{}
            .set(req_f::request_type, kind)
            .set(req_f::hash_tbl_id, mac_table.hash.id)
            .set(req_f::hash_key_size, sizeof key.bytes)
            .set(req_f::hash_value, hash())
            .set(req_f::new_hash_entry_addr, address)
            .set(req_f::old_hash_entry_addr, address);
    }

    // Refers to the entry in table memory itself: what a test sets is there for the router at
    // once, and what a message changes can be read back here.
    l2_ufib_st& result() const { return l2_ufib_st::at(&memory(address + 16, 32)[0]); }
};

TEST_F(Oam, LinksAndUnlinksAnEntryOfTheControlPlanes) {
    const host_entry entry(5, {2, 0, 0, 0, 0, 9}, 524'000);
    entry.result().set(mac_f::timestamp, 10);
    EXPECT_THAT(messages({hash_host_update(entry.request(HASH_HOST_INSERT))}), Vanished());
    ASSERT_TRUE(mac_search(entry.key).finish());

    // The constructor zeroed the result, so one step takes bd_learn_key from 0 to 1. Ageing
    // subtracts the step from the timestamp: 10 - 3 = 7.
    EXPECT_THAT(messages({hash_host_update(entry.request(HASH_HOST_STEP_BD_LEARN_KEY)),
                          hash_host_update(entry.request(HASH_HOST_AGE).set(req_f::age_step, 3))}),
                Vanished());
    EXPECT_EQ(entry.result()[mac_f::bd_learn_key], 1);
    EXPECT_EQ(entry.result()[mac_f::timestamp], 7);

    EXPECT_THAT(messages({hash_host_update(entry.request(HASH_HOST_DELETE))}), Vanished());
    EXPECT_FALSE(mac_search(entry.key).finish());
    // The entry's bytes are still in memory, but it is no longer linked. Delete and replace both
    // need a linked entry and count a miss, each under its own counter.
    EXPECT_THAT(messages({hash_host_update(entry.request(HASH_HOST_DELETE))}),
                Counted(hash_delete_request_for_non_existing_entry));
    EXPECT_THAT(messages({hash_host_update(entry.request(HASH_HOST_REPLACE))}),
                Counted(hash_replace_request_for_non_existing_entry));
    // An address outside table memory is refused under the same counter as a bad memory write.
    EXPECT_THAT(
        messages({hash_host_update(entry.request(HASH_HOST_INSERT).set(req_f::new_hash_entry_addr, ~0U))}),
        Counted(npu_message_memory_write_update_abort));
}

TEST_F(Oam, ReplacesAMacEntryAndFreesTheOldOne) {
    // Both have the same bridge domain and address and so the same key and hash; only their place
    // in the table differs.
    const host_entry old(5, {2, 0, 0, 0, 0, 9}, 524'000), moved(5, {2, 0, 0, 0, 0, 9}, 524'001);
    messages({hash_host_update(old.request(HASH_HOST_INSERT))});
    moved.result().set(mac_f::timestamp, 42);
    // Inserting a key that is already linked replaces its entry. The old result has a timestamp of
    // 0, so the 42 can only come from the new one.
    EXPECT_THAT(messages({hash_host_update(moved.request(HASH_HOST_INSERT))}), Vanished());
    const auto found = mac_search(moved.key).finish();
    ASSERT_TRUE(found);
    EXPECT_EQ((*found)[mac_f::timestamp], 42);
    EXPECT_EQ(memory(old.address, 1)[0], 0);  // given back
}

}  // namespace
}  // namespace fwd
