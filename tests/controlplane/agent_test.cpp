// The library's longer conversations, with the real agent.
#include "support/router.h"
#include "tables/global/logical.h"

namespace fwd {
namespace {

TEST_F(BareRouter, ATcamGroupOfSeveralMessagesReplacesTheLastAndReadsBack) {
    // The sizes shrink, so rules left over from a larger group would show in the next read; the
    // empty group must leave none. Adding size to i gives each round different addresses.
    for (const u32 size : {400, 172, 0}) {
        std::vector<superkey_vmr_t> rules(size);
        for (u32 i = 0; i < size; ++i)
            rules[i]
                .set(superkey_vmr_t::value / superkey_t::dst_ipv4, size + i)
                .set(superkey_vmr_t::mask / superkey_t::dst_ipv4, ~0U);
        cp.write_tcam(TCAM_ID_IPV4_ACL, 2, rules);
        EXPECT_TRUE(cp.read_tcam(TCAM_ID_IPV4_ACL, 2) == rules) << size;
    }
}

TEST_F(BareRouter, ATypedEntryReadsBackAsItWasLastSet) {
    using f = global_cfg_st;
    // The field is set on what write returns, after the call, and must still reach the agent.
    cp.write<HVY_TID_GLOBAL_CFG>(GLOBAL_L2VPN_INDEX, f{}.set(f::type, GLOBAL_L2VPN_INDEX))
        .set(f::l2vpn::max_index_blocks, 7);
    EXPECT_EQ(cp.read<HVY_TID_GLOBAL_CFG>(GLOBAL_L2VPN_INDEX)[f::l2vpn::max_index_blocks], 7);
    EXPECT_THROW(cp.read<HVY_TID_ING_UIDB>(1), control_error);
}

}  // namespace
}  // namespace fwd
