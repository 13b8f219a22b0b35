// Hardware BFD beyond a plain IPv4 interface: sessions over IPv6, and micro-BFD on a bundle's members.
#include "dplane/oam/bfd.h"

#include "dplane/oam/common.h"
#include "oam_router.h"
#include "support/packet_in_hand.h"
#include "tables/logical/bfd.h"
#include "tables/logical/global.h"
#include "wire/l2_protocols.h"

namespace fwd {
namespace {

using f = punt_hdr_f;
using ctx_f = hvx_hwbfd_async_session_ctx_result_st;
using host_f = hvx_hwbfd_host_ctx_st;
using pkt_f = hvx_hwbfd_async_session_pkt_result_st;
using parts_f = hvx_hwbfd_packet_parts_st;

// Builds hardware BFD sessions out of ready-made frames and runs traffic through them, for a
// single-hop IPv6 session and for micro-BFD over IPv4 and IPv6. `add_session` cuts a frame into
// the parts of a stored packet template, then links the template, the session context and the
// discriminator key. The tests send frames into port0 and expect the first to be reported and an
// identical second one to vanish. A session must be in place before its traffic, because the
// engine finds it by the discriminator that the packet carries.
constexpr u32 discriminator = 91;

frame_bytes control_packet(u32 your_discr) {
    frame_bytes bfd = from_hex("20 c0 03 18 00002222 00000000 000f4240 000f4240 00000000");
    // The hex string is 24 bytes long, as its length octet 0x18 says. Bytes 8 to 11 are Your
    // Discriminator, big-endian, and are 0 until this store names the session.
    store_be<u32>(&bfd[8], your_discr);
    return bfd;
}

class BfdPaths : public Oam {
protected:
    BfdPaths() {
        using g = global_cfg_st;
        cp.write<HVY_TID_GLOBAL_CFG>(GLOBAL_BFD_INDEX,
                                     g{}.set(g::type, GLOBAL_BFD_INDEX).set(g::bfd::hwbfd_enabled, true));
    }

    // An asynchronous session whose packets leave by port1 as `sent` (Ethernet, IP, UDP, BFD) shows them.
    u32 add_session(bfd_pd_rxtx_info_t type, const frame_bytes& sent, bool start_detection = false,
                    u32 discr = discriminator) {
        // The type alone picks the IP header's length, so it must agree with the family of `sent`.
        // A mismatch would cut the UDP and BFD parts at the wrong offsets.
        const bool v6 = type == BFD_PD_SH_IPV6 || type == BFD_PD_IETFBOB_IPV6;
        const size_t ip_length = v6 ? sizeof(ipv6_hdr_st) : sizeof(ipv4_hdr_st);
        const auto* const at = sent.data();
        // Copies as many bytes as the target array holds, so `sent` must reach that far. The
        // longest copy is the 60 bytes of `mac_string`, which fit even the IPv4 frame of 14 + 20 +
        // 8 + 24 = 66 bytes.
        const auto copy = [](const u8* from, auto into) {
            std::copy_n(from, into.size(), into.begin());
            return into;
        };
        // With IPv6 the UDP header starts at 14 + 40 = 54 and the BFD packet at 62; with IPv4 they
        // start at 34 and 42. This holds for untagged frames without IP options.
        const size_t udp_at = sizeof(ether_hdr) + ip_length, bfd_at = udp_at + sizeof(udp_hdr_st);
        parts_f parts = parts_f{}
                            .set(parts_f::output_ifh, port1.handle)
                            .set(parts_f::mac_len, sizeof(ether_hdr))
                            .set(parts_f::mac_string, copy(at, std::array<u8, 60>{}))
                            .set(parts_f::udp_header, copy(at + udp_at, std::array<u8, 8>{}))
                            .set(parts_f::bfd_pak, copy(at + bfd_at, std::array<u8, 24>{}));
        if (v6)
            parts.set(parts_f::ipv6_header, copy(at + sizeof(ether_hdr), std::array<u8, 40>{}));
        else
            parts.set(parts_f::ipv4_header, copy(at + sizeof(ether_hdr), std::array<u8, 20>{}));
        // Built from the bottom up: the context needs the template's handle, and the discriminator
        // entry needs the context's.
        const auto packet = cp.add<HVY_TID_HWBFD_ASYNC_SESSION_PKT>(
            pkt_f{}.set(pkt_f::pd_info_type, type).set(pkt_f::parts, parts));

        const host_f host = host_f{}
                                .set(host_f::local_discr, discr)
                                .set(host_f::pd_info_type, type)
                                .set(host_f::start_detection, start_detection);
        const auto session = cp.add<HVY_TID_HWBFD_ASYNC_SESSION_CTX>(
            ctx_f{}.set(ctx_f::host_ctx, host).set(ctx_f::hwbfd_async_pkt_hndl, packet.handle()));
        using key_f = hvx_hwbfd_session_key_st;
        cp.insert<HVY_TID_HWBFD_SESSION>(
            key_f{}.set(key_f::discriminator, discr),
            hvx_hwbfd_session_result_st{}.set(hvx_hwbfd_session_result_st::session_ctx_hndl, session.handle()));
        cp.sync();
        // The timer entry `bfd_async_rx_expiry` takes this index, whereas packets and messages
        // name the session by its discriminator.
        return session.handle()[hvx_lptr_t::index];
    }

    static frame_bytes bfd(const char* from, const char* to, u16 port, u32 discr = discriminator) {
        return ip_udp(from, to, {.ttl = 255, .src_port = 49152, .dst_port = port, .payload = control_packet(discr)});
    }

    static u8 subreason(const outcome& result) {
        // 0xff stands for no punt at all, so a missing report fails the comparison with 1 instead
        // of reading an empty list.
        return result.punts.empty() ? 0xff : u8(result.punts[0].header[f::punt_subreason]);
    }
};

TEST_F(BfdPaths, RunsAnIpv6SessionAsAnIpv4One) {
    const frame_bytes sent = leaving(port1, bfd(own6, peer6, BFD_PORT_SINGLE_HOP));
    const u32 session = add_session(BFD_PD_SH_IPV6, sent, true);
    const frame_bytes arrived = arriving(port0, bfd(peer6, own6, BFD_PORT_SINGLE_HOP));

    const outcome first = send(port0, arrived);
    EXPECT_THAT(first, AllOf(Punted(PUNT_IPV6_BFD, arrived), Counted(hwbfd_session_payload_change)));
    EXPECT_EQ(subreason(first), 1);
    EXPECT_THAT(send(port0, arrived), Vanished());

    // Its packets leave with their UDP checksum over the IPv6 pseudo-header.
    EXPECT_THAT(messages({bfd_send_now(discriminator)}), Sent(port1, sent));

    std::vector<hvx_punt_reason> timed_out;
    // Four silent intervals at a multiplier of 2 give two reports, not three: the packets received
    // above still cover the first interval, and the next one is the first miss.
    for (int interval = 0; interval < 4; ++interval) {
        packet_in_hand held(counting_bytes(64));
        // Any result but FEATURE_RC_SUCCESS means that the entry took the buffer to send its
        // report, so the test must let go of it before `settle` collects what came out.
        if (bfd_async_rx_expiry(held.env, session, 2) != FEATURE_RC_SUCCESS) held.release_to("vek-tx");
        const outcome result = settle();
        if (!result.punts.empty()) timed_out.push_back(result.punts[0].reason());
    }
    EXPECT_THAT(timed_out, ElementsAre(PUNT_IPV6_BFD, PUNT_IPV6_BFD));
}

// A member's session is its own, whatever the member's routing says, and reports under its own reason.
TEST_F(BfdPaths, HandsMicroBfdOnAMemberToTheEngine) {
    const struct {
        const char *from, *to;
        u16 type;
        bfd_pd_rxtx_info_t session;
        u32 discr;
        hvx_punt_reason reason;
    } families[] = {
        {peer, own, ETHERTYPE_IPV4, BFD_PD_IETFBOB_IPV4, 92, PUNT_IPV4_BOB},
        {peer6, own6, ETHERTYPE_IPV6, BFD_PD_IETFBOB_IPV6, 93, PUNT_IPV6_BOB},
    };
    for (const auto& family : families) {
        SCOPED_TRACE(family.to);
        // The template runs from `to` back to `from`, the reverse of the arriving frame. Both
        // sessions stay in the tables together and the key holds no address family, hence a
        // discriminator for each.
        add_session(family.session, leaving(port1, bfd(family.to, family.from, BFD_PORT_MICRO, family.discr)),
                    false, family.discr);
        const frame_bytes frame = ethernet(micro_bfd_mac, neighbour, family.type,
                                           bfd(family.from, family.to, BFD_PORT_MICRO, family.discr));
        const outcome first = send(port0, frame);
        EXPECT_THAT(first, Punted(family.reason, frame));
        EXPECT_EQ(subreason(first), 1);
        EXPECT_THAT(send(port0, frame), Vanished());

        // With its routing off, the member still brings its packets, to the engine, which saw this one.
        const auto route = [&](bool on) {
            if (family.type == ETHERTYPE_IPV4)
                port0.set(uidb_ing_l3_st::ipv4_en_bit, on);
            else
                port0.set(uidb_ing_l3_st::ipv6_en_bit, on);
        };
        route(false);
        EXPECT_THAT(send(port0, frame),
                    AllOf(Vanished(), Counted(family.type == ETHERTYPE_IPV4
                                                  ? bfd_packet_rx_with_ipv4_disabled_on_l3_ingress
                                                  : bfd_packet_rx_with_ipv6_disabled_on_l3_ingress)));
        // Restores the bit, so that the next family does not start with this one's routing still
        // off.
        route(true);
    }
}

}  // namespace
}  // namespace fwd
