// Access lists: the rule as a table entry, and as the result of a TCAM line.
#include "tables/acl/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

void print_acl_rule(const lines<acl_str>& out) {
    using f = acl_str;
    out(f::get_acl_intf, f::match, f::valid, f::abf_set_vrf, f::def_rte_chk, f::nexthop_enable, f::deny,
        f::icmp_punt, f::log_punt, f::per_ace_stats, f::span_capture, f::vrf_id, f::acl_id, f::stats_ace_id);
}

void snprintf__ACL_STR(const lines<acl_str>& out) {
    out(acl_str::rsvd);
    print_acl_rule(out);
    out(dotted{acl_str::ipv4_abf_nexthop_addr}, acl_str::ipv6_abf_nexthop_addr);
}

constexpr printer_row rows[] = {
    PRINTER(ACL_STR),
};

}  // namespace

constinit const printer_list acl_printers = rows;

void print_acl_tcam_result(entry_text& text, bytes_view data) {
    const lines<acl_str> out(text, data);
    print_acl_rule(out);
    out(acl_str::ipv4_abf_nexthop_addr, acl_str::ipv6_abf_nexthop_addr);
}

}  // namespace fwd
