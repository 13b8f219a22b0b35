// Hardware BFD on the associated channel of a transport path.
#include "dplane/mpls/mpls_router.h"
#include "tables/bfd/logical.h"
#include "tables/global/logical.h"

namespace fwd {
namespace {

using enum counter;
using ctx_f = hvx_hwbfd_async_session_ctx_result_st;
using host_f = hvx_hwbfd_host_ctx_st;

constexpr u32 discriminator = 77;

frame_bytes on_channel(u32 your_discr) {
    frame_bytes bfd = from_hex("1000 0007  20 c0 03 18 00001111 00000000 000f4240 000f4240 00000000");
    store_be<u32>(&bfd[4 + 8], your_discr);
    return bfd;
}

class TransportBfd : public Mpls {
protected:
    TransportBfd() {
        cp.enable_punt(PUNT_MPLS_TP_BFD);
        bind_label(cp, 40, mpls_leaf_st{}.set(leaf_log_f::mpls_tp, 1));
        using g = global_cfg_st;
        cp.write<HVY_TID_GLOBAL_CFG>(GLOBAL_BFD_INDEX,
                                     g{}.set(g::type, GLOBAL_BFD_INDEX).set(g::bfd::hwbfd_enabled, 1));
        const auto session = cp.add<HVY_TID_HWBFD_ASYNC_SESSION_CTX>(ctx_f{}.set(
            ctx_f::host_ctx,
            host_f{}.set(host_f::local_discr, discriminator).set(host_f::pd_info_type, BFD_PD_MPLSTP_PRE)));
        using key_f = hvx_hwbfd_session_key_st;
        cp.insert<HVY_TID_HWBFD_SESSION>(
            key_f{}.set(key_f::discriminator, discriminator),
            hvx_hwbfd_session_result_st{}.set(hvx_hwbfd_session_result_st::session_ctx_hndl,
                                              session.handle()));
    }

    outcome receive_bfd(u32 your_discr) { return receive({{40}, {13, 1}}, on_channel(your_discr)); }
    static u8 subreason(const outcome& result) {
        return result.punts.empty() ? 0xff : u8(result.punts[0].header[punt_hdr_f::punt_subreason]);
    }
};

TEST_F(TransportBfd, ReportsOnlyWhatChangedOnTheChannel) {
    const outcome first = receive_bfd(discriminator);
    ASSERT_THAT(first, Punted(PUNT_MPLS_TP_BFD));
    EXPECT_EQ(subreason(first), 1);
    EXPECT_THAT(receive_bfd(discriminator), Vanished());

    const outcome unknown_to_peer = receive_bfd(0);
    ASSERT_THAT(unknown_to_peer, Punted(PUNT_MPLS_TP_BFD));
    EXPECT_EQ(subreason(unknown_to_peer), 0);
    EXPECT_THAT(receive_bfd(5), Dropped(hwbfd_session_not_found_sw_sessions_not_allowed));
}

}  // namespace
}  // namespace fwd
