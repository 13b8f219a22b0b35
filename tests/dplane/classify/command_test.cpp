// "show dpa qos interface"
#include "classifying_router.h"

namespace fwd {
namespace {

using class_f = qos_rule_result;
using entry_f = hvx_qos_hash_result_log_st;

class QosCommand : public ClassifyingRouter {
protected:
    // The text is an argument of run(), so the sync here is done before the command starts and
    // reads the tables.
    std::string command(std::string_view rest) {
        cp.sync();
        return "show dpa qos interface " + port1.name + " " + std::string(rest);
    }
    // Rewrites the same group, 3, on each call, so a later policy takes the place of an earlier
    // one. The listing prints this number as its Group ID.
    void egress_policy(const std::vector<superkey_vmr_t>& rules) {
        cp.write_tcam(TCAM_ID_QOS, 3, rules);
        apply_qos(port1, direction::out, 3);
    }
};

// Only the egress side gets a policy, which is why the ingress half has to report that none is
// assigned.
TEST_F(QosCommand, ListsThePoliciesClasses) {
    egress_policy(
        {tcam_match().ip().dscp(10).then(qos_class_result(4)), tcam_match().then(qos_class_result(5))});
    EXPECT_THAT(
        run(command("")),
        AllOf(HasSubstr("INGRESS\n\tThere is no QOS Policy assigned \n\nEGRESS\n"),
              HasSubstr("Group ID   -- 3\n"),
              HasSubstr("IPV4/IPV6/MPLS/L2        simple        DSCP_V4_V6     IP DSCP 10          4\n"),
              HasSubstr("non-IP              5\n")));

    egress_policy({tcam_match().only(TCAM_PROTO_IPV4).from("10.1.0.0/16").then(qos_class_result(6)),
                   tcam_match().only(TCAM_PROTO_IPV6).to("2001:db8::/32").then(qos_class_result(7))});
    EXPECT_THAT(run(command("output")),
                AllOf(Not(HasSubstr("INGRESS")),
                      HasSubstr("IPV4   00   linear  LINEAR_48B  6      10.1.0.0 / 255.255.0.0 "),
                      testing::ContainsRegex("IPV6 .* 7 +N.A +2001:db8::/32")));

    EXPECT_THAT(run_failing("show dpa qos interface nowhere"),
                HasSubstr("Could not find interface: nowhere"));
    EXPECT_THAT(run_failing(command("sideways")), HasSubstr("unknown input `sideways'"));
}

// Supplies what the command needs one piece at a time, so each failure names the next piece: first
// the rule, then the hash entry, then the enable bits.
TEST_F(QosCommand, ShowsAClassAndItsProfiles) {
    using profile_f = log_red_info_entry_type;
    const class_f wred = qos_class_result(4).set(class_f::flags_wred, 1);
    EXPECT_THAT(run_failing(command("class-id 4 output wred")),
                HasSubstr("Tcam Entry for class id 4 not found"));
    egress_policy({tcam_match().then(wred)});
    EXPECT_THAT(run_failing(command("class-id 4 output wred")),
                HasSubstr("Hash Entry for class id 4 not found"));

    // Different thresholds let the output show which of the two profiles was picked, 111 for index
    // 0 and 222 for index 1.
    const hvx_lptr_t profiles = cp.add_block<HVY_TID_WRED_PROFILE>(
        {profile_f{}.set(profile_f::min_threshold, 111), profile_f{}.set(profile_f::min_threshold, 222)});
    // Offset 5 selects profile 1, so precedence 5 should show 222 and the default 111. The queue
    // number 0x10203 is 65536 + 512 + 3 = 66051 in the output.
    bind_qos_class(cp, port1, direction::out, 4,
                   qos_class_entry(cp)
                       .set(entry_f::fid0, 0x10203)
                       .set(entry_f::wred_profile_table_ptr, profiles)
                       .set(entry_f::other_offsets[5], 1));
    EXPECT_THAT(
        run(command("class-id 4")),
        AllOf(HasSubstr("\nINGRESS\n\tUnable to find hash entries in table QOS_INTF_STR\n\nEGRESS\n\nKEY:\n"),
              HasSubstr("   queue_id                            = 66051 (0x10203)\n")));
    // The rule has flags_wred but no bit yet to say what selects the profile.
    EXPECT_THAT(run_failing(command("class-id 4 output wred")),
                HasSubstr("wred enable bits configured incorrectly"));

    // Works on a copy, since set() changes the object it is called on and wred is const.
    egress_policy({tcam_match().then(class_f(wred).set(class_f::wred_prec, 1))});
    EXPECT_THAT(run(command("class-id 4 output wred")),
                testing::ContainsRegex("^PREC 5:\n.*222.*DEFAULT 0:\n.*111"));
}

}  // namespace
}  // namespace fwd
