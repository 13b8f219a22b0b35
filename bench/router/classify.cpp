// The rows of IPv4 routing behind a long access list: alone, and with QoS and a reverse-path check.
#include <random>

#include "controlplane/classifiers.h"
#include "scenario.h"

namespace fwd {

namespace {

// Two set-ups register under their row names. The first puts a thousand-line access list in front
// of the sixteen IPv4 routes; the second programs marking, a policer and a reverse-path check,
// then calls the first for the rest. As marking changes the header, the second wraps the frame
// check that the first returns.
constexpr u16 group = 7;
constexpr u32 acl_lines = 1000;
constexpr u8 expedited = 46;

// Lines on networks, hosts and services, as an edge filter has them. The traffic matches only the last.
traffic filter(bench_router& router) {
    std::mt19937 random(1);
    const auto network = [&](u8 length) {
        return cp_prefix(be32((random() % 128 << 24 | random() >> 8) & ~0U << (32 - length)), length);
    };
    std::vector<superkey_vmr_t> lines;
    while (lines.size() < acl_lines - 1) {
        tcam_match match = tcam_match().from(network(16 + random() % 9)).to(network(24 + random() % 9));
        if (random() % 4)
            (random() % 2 ? match.tcp() : match.protocol(IP_PROTO_UDP)).dst_port(random() % 1024);
        lines.push_back(match.then(random() % 2 ? acl_permit(router.cp) : acl_deny(router.cp)));
    }
    lines.push_back(tcam_match().to("198.18.0.0/15").protocol(IP_PROTO_UDP).then(acl_permit(router.cp)));
    router.cp.write_tcam(TCAM_ID_IPV4_ACL, group, lines);
    for (cp_interface* const in : router.ins) apply_acl(*in, direction::in, TCAM_ID_IPV4_ACL, group);
    return route_sixteen_ipv4(router);
}

// Every packet is metered, conforms and is marked.
traffic filter_mark_police(bench_router& router) {
    control_plane& cp = router.cp;
    using entry_f = hvx_qos_hash_result_log_st;
    constexpr u32 rate = 100'000'000, burst = 100'000'000;
    const auto policed =
        marking(qos_class_result(1), QOS_OPCODE_DSCP, expedited).set(qos_rule_result::flags_policer, 1);
    // Offered frames carry DSCP 0, so they take the first entry into class 1, to which the policer
    // is bound below.
    cp.write_tcam(TCAM_ID_QOS, group,
                  {tcam_match().ip().dscp(0).then(policed), tcam_match().then(qos_class_result(2))});
    apply_qos(router.in, direction::in, group);
    bind_qos_class(cp, router.in, direction::in, 1,
                   qos_class_entry(cp).set(entry_f::token_bucket, add_policer(cp, rate, burst, rate, burst)));

    cp.route("198.19.0.0/24", cp.path(router.in, next_hop_mac(0)));
    router.in.set(uidb_ing_l3_st::ipv4_rpf_check_bit, 1);

    traffic routed = filter(router);
    // The capture copies the old check before the assignment replaces it, so the wrapper does not
    // call itself.
    routed.is_right = [is_right = routed.is_right](u32 n, bytes_view sent) {
        std::vector<u8> unmarked(sent.begin(), sent.end());
        auto* const ip = header_in<ipv4_hdr_st>(skip(bytes_span(unmarked), sizeof(ether_hdr)));
        if (!ip || ip->tos != expedited << 2 || internet_checksum(bytes_of(*ip)) != 0) return false;
        // DSCP 46 arrived as 46 << 2 = 184; undoing it lets the plain routing check compare the
        // whole header.
        ip->tos = 0;
        ip->compute_checksum();
        return is_right(n, unmarked);
    };
    return routed;
}

const scenario rows[] = {{"ipv4-acl", filter}, {"ipv4-acl-qos-urpf", filter_mark_police}};

}  // namespace

}  // namespace fwd
