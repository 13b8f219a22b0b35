// The sequenced channel: its answers, built from what arrived, and the messages that its data carries.
#include "dplane/oam/rmi.h"

#include "oam_router.h"
#include "support/packet_in_hand.h"
#include "tables/inject/physical.h"

namespace fwd {
namespace {

using rmi_f = hvx_rmi_header_t;
using mcb_f = rmi_mcb_t;

constexpr u16 control_port = 5000, our_port = 6000;
// Where the channel's header starts in an untagged packet whose IPv4 header has no options: 14 +
// 20 + 8 = 42 bytes in.
constexpr size_t rmi_at = sizeof(ether_hdr) + sizeof(ipv4_hdr_st) + sizeof(udp_hdr_st);

rmi_f header(hvx_rmi_type type, u16 seq, bool ack = false, u8 client = RMI_CLIENT_ID_TEST) {
    return rmi_f{}
        .set(rmi_f::type, type)
        .set(rmi_f::seq_num, seq)
        .set(rmi_f::ack, ack)
        .set(rmi_f::client_id, client);
}

class Rmi : public Oam {
protected:
    // Four zero bytes separate the channel's header from the data. The expected answer has
    // neither, so comparing the two also shows that the reply was cut down to the header.
    frame_bytes packet(const rmi_f& rmi, bytes_view data = {}) const {
        const frame_bytes payload = frame_bytes{} + bytes_of(rmi) + frame_bytes(4) + data;
        return arriving(
            port0, ip_udp(peer, own, {.src_port = control_port, .dst_port = our_port, .payload = payload}));
    }

    // What goes back: the headers turned round, and nothing behind the channel's header.
    frame_bytes answer(const rmi_f& rmi) const {
        // Built afresh, not by editing the received packet, so the lengths in the IP and UDP
        // headers must fit the shorter datagram.
        const frame_bytes datagram = ip_udp(
            own, peer,
            {.src_port = our_port, .dst_port = control_port, .payload = frame_bytes{} + bytes_of(rmi)});
        const frame_bytes received = packet(rmi);
        return ethernet(header_at<ether_hdr>(received.data()).src, header_at<ether_hdr>(received.data()).dst,
                        ETHERTYPE_IPV4, datagram);
    }

    // The answer, and the packet if it outlived it.
    std::pair<frame_bytes, bool> receive(const frame_bytes& bytes) {
        // Calls the handler directly, without the rest of the graph. An answer can come back in
        // two ways: as a new buffer, which leaves the packet itself alive, or in the packet's own
        // buffer, marked as a punt. With neither, the result is empty.
        packet_in_hand held(bytes);
        process_rmi_rx(held.env, held.env->pkt_start + rmi_at);
        const vek_vnet_buffer_st& metadata = held.env->metadata();
        if (held.env->new_buffer_count) return {content_of(held.copy(0)), true};
        if (metadata.disposition == DISP_PUNT) return {content_of(held.buffer()), false};
        return {{}, false};
    }

    // A reference to the live table entry, through which tests set a channel's state beforehand
    // and read what the handler made of it.
    static mcb_f& channel(u8 client = RMI_CLIENT_ID_TEST) { return *table_entry<RMI_MCB_STR>(client); }
};

TEST_F(Rmi, OpensAChannelWithTheNumbersOfBothSides) {
    // The answer carries our own number, 100, while the peer's 7 is stored both as its number and
    // as the last one acknowledged. The peer's next message must therefore bear 8: a 9 is ignored
    // without a change of state, and the 8 opens the channel.
    channel() = mcb_f{}.set(mcb_f::local_seq_num, 100);
    EXPECT_EQ(receive(packet(header(RMI_TYPE_SYNC_REQ, 7))).first, answer(header(RMI_TYPE_SYNC_RESP, 100)));
    EXPECT_EQ(channel()[mcb_f::state], RMI_STATE_SYNC_ANSWERED);
    EXPECT_EQ(channel()[mcb_f::remote_seq_num], 7);
    EXPECT_EQ(channel()[mcb_f::last_ack], 7);

    EXPECT_TRUE(receive(packet(header(RMI_TYPE_SYNC_RESP, 9, true))).first.empty());  // not the next
    EXPECT_EQ(channel()[mcb_f::state], RMI_STATE_SYNC_ANSWERED);
    EXPECT_TRUE(receive(packet(header(RMI_TYPE_SYNC_RESP, 8, true))).first.empty());
    EXPECT_EQ(channel()[mcb_f::state], RMI_STATE_OPEN);
    EXPECT_EQ(counted(counter::rmi_invalid_sync_response_received), 0U);
    // A wrong number was not counted as an invalid response, but this one is: it lacks the ack
    // flag and reaches a channel that is already open.
    receive(packet(header(RMI_TYPE_SYNC_RESP, 9)));
    EXPECT_EQ(settle().counted.at(rmi_invalid_sync_response_received), 1U);
}

TEST_F(Rmi, AcknowledgesDataAndThenCarriesOutItsMessages) {
    // Sequence numbers have 16 bits and wrap, so the one expected after 65535 is 0.
    channel() = mcb_f{}.set(mcb_f::last_ack, 65535).set(mcb_f::valid, 1);
    const u32 scratch = convert_index_to_ptr(LMM_COUNTER_STR, 0);
    const u8 word[4] = {9, 8, 7, 6};
    // The data must outlive the answer, since its messages are still to be carried out; so the
    // acknowledgement goes in a new buffer and the packet is kept.
    const auto [ack, kept] = receive(packet(header(RMI_TYPE_DATA, 0), memory_write(scratch, word)));
    EXPECT_TRUE(kept);
    EXPECT_EQ(ack, answer(header(RMI_TYPE_DATA, 0, true)));
    EXPECT_THAT(memory(scratch, 4), ElementsAre(9, 8, 7, 6));
    EXPECT_EQ(channel()[mcb_f::last_ack], 0);

    // The same number again is not the next.
    EXPECT_TRUE(receive(packet(header(RMI_TYPE_DATA, 0), memory_write(scratch, {}))).first.empty());

    // Another client has nobody to take its data.
    channel(0) = mcb_f{}.set(mcb_f::last_ack, 4);
    // The number is the expected one, 4 + 1, so the data is acknowledged although no callback
    // takes it. Client 200 gets no answer at all, but raises the same counter, which makes 2.
    EXPECT_EQ(receive(packet(header(RMI_TYPE_DATA, 5, false, 0))).first,
              answer(header(RMI_TYPE_DATA, 5, true, 0)));
    EXPECT_TRUE(receive(packet(header(RMI_TYPE_DATA, 6, false, 200))).first.empty());
    EXPECT_EQ(settle().counted.at(rmi_no_callback_implemented_for_client), 2U);
}

TEST_F(Rmi, ClosesOnlyOnAClose) {
    channel() = mcb_f{}.set(mcb_f::last_ack, 3).set(mcb_f::valid, 1).set(mcb_f::state, RMI_STATE_OPEN);
    // The number is right, 3 + 1, so the ack flag alone makes this close invalid. It leaves
    // last_ack as it was, which is why the same 4 is accepted below once the flag is gone.
    EXPECT_TRUE(receive(packet(header(RMI_TYPE_CLOSE, 4, true))).first.empty());
    EXPECT_EQ(channel()[mcb_f::state], RMI_STATE_OPEN);
    EXPECT_EQ(settle().counted.at(rmi_invalid_close_received), 1U);
    EXPECT_EQ(receive(packet(header(RMI_TYPE_CLOSE, 4))).first, answer(header(RMI_TYPE_CLOSE, 4, true)));
    EXPECT_EQ(channel()[mcb_f::valid], 0);
    EXPECT_EQ(channel()[mcb_f::state], RMI_STATE_CLOSED);
}

}  // namespace
}  // namespace fwd
