#include "controlplane/l2tp.h"

namespace fwd {

cp_interface& add_l2tp_subscriber(control_plane& cp, cp_interface& parent, const cp_l2tp_session& session) {
    cp_interface& subscriber = cp.add_unbound_interface({}, parent.port);
    subscriber.set(uidb_ing_l2_st::vpws_pw_l2tp, 1).set(uidb_ing_l2_st::vpws_dxid, session.session);
    subscriber.set(uidb_egr_l2_st::l2tp_mode, 1).set(uidb_egr_l2_st::ce_mac, session.subscriber_mac);
    subscriber.set(uidb_egr_l2_st::pppoe_session_id, session.pppoe_session);

    using pppoe_f = pppoe_sid_leaf_key_st;
    cp.insert<HVY_TID_PPOE>(pppoe_f{}
                                .set(pppoe_f::parent_uidb_index, parent.uidb_index)
                                .set(pppoe_f::pppoe_sid, session.pppoe_session),
                            pppoe_sid_leaf_st{}.set(pppoe_sid_leaf_st::sub_uidb, subscriber.uidb_index));
    parent.set(uidb_ing_l3_st::pppoe_enabled, 1);

    write_l2tp_session(cp, subscriber, session, {});
    return subscriber;
}

void write_l2tp_session(control_plane& cp, const cp_interface& subscriber, const cp_l2tp_session& session,
                        const l2tp_sid_leaf_st& marks) {
    using f = l2tp_sid_leaf_st;
    cp.insert<HVY_TID_L2TP>(
        l2tp_sid_xid_leaf_key_st{}.set(l2tp_sid_xid_leaf_key_st::l2tp_sid, session.session),
        f(marks)
            .set(f::output_uidb, subscriber.uidb_index)
            .set(f::ttl, 64)
            .set(f::src_port, session.source_port)
            .set(f::lac_ip, session.lac)
            .set(f::lns_ip, session.lns)
            .set(f::lns_tunnel_id, session.lns_tunnel)
            .set(f::lns_session_id, session.lns_session));
}

}  // namespace fwd
