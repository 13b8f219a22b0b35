// The commands on the traffic managers as wholes. Those that show read while the instances run, so
// their figures may be in motion.

#include "host/cli.h"
#include "tm/config.h"
#include "tm/garbage.h"
#include "vek/tm/instances.h"
#include "vek/tm/nodes.h"

namespace fwd {
namespace {

u32 count_subports(const tm_t& tm, bool (*test)(const tm_t&, u32)) {
    u32 count = 0;
    for (u32 subport = 0; subport <= tm.num_subports; subport++) count += test(tm, subport);
    return count;
}

maybe_error dpa_show_tm_state(unformat_input_t& in, cli_output& out) {
    if (!in.at_end()) return in.unknown();
    for (u32 t = 0; const tm_t* tm : vek_tm_main.instances()) {
        out.line("Traffic Manager {} State:", t++);
        out.line("Num Ports:                  {}", tm->num_ports);
        out.line("Num vPorts:                 {}", tm->num_vports);
        out.line("Num Subports:               {}", tm->num_subports);
        out.line("Num Queues:                 {}", tm->num_subports * tm_subport_queues);
        // Each count is a walk of its own, so a subport that changes state in between can appear
        // in two of them or in none.
        out.line("Subports configured:        {}", count_subports(*tm, tm_is_subport_configured));
        out.line("Subports marked for delete: {}", count_subports(*tm, tm_is_subport_marked_for_delete));
        out.line("Subports in use:            {}", count_subports(*tm, tm_is_subport_inuse));
        out.line("Subport recently freed:     {}", tm_subport_recently_freed(*tm) ? "yes" : "no");
        out.line("Pipeline steps:             {}", tm->stats.pipe_step_counter);
        out.line("Pkt Enqueues:               {}", tm->stats.enqueue_pkt_counter);
        out.line("Burst Dequeues:             {}", tm->stats.dequeue_bud_counter);
        out.line("Pkt Dequeues:               {}", tm->stats.dequeue_pkt_counter);
        out.line("");
    }
    return {};
}

maybe_error dpa_show_tm_bud(unformat_input_t& in, cli_output& out) {
    if (!in.at_end()) return in.unknown();
    for (u32 t = 0; const tm_t* tm : vek_tm_main.instances()) {
        // Read once, so that the free and the used figures add up to the total even while the list
        // changes.
        const u32 free_count = tm->bud_list.free_count();
        out.line("Traffic Manager {} Burst Descriptors:", t++);
        out.line("Total BuD's:    {}", tm->num_buds);
        out.line("Free BuD's:     {}", free_count);
        out.line("In Use BuD's:   {}", tm->num_buds - free_count);
        out.line("Byte Threshold: {}", tm_bud_byte_threshold);
    }
    return {};
}

// The columns of the flow control table, in the order of its headings, and also what the clear
// command resets. Another counter needs a heading and a total in show_flow_control as well.
constexpr thread_counter vek_port_flow_t::*flow_counters[] = {
    &vek_port_flow_t::xoff_counter, &vek_port_flow_t::xon_counter, &vek_port_flow_t::xon_not_ready_counter,
    &vek_port_flow_t::xon_try_skipped_counter};

// Keeps the walks of the ports within max_ports, even if the port maps name more.
u32 port_count() { return std::min(port_maps.num_ports, max_ports); }

void show_flow_control(cli_output& out) {
    out.line("Port   TM  {:>10} {:>10} {:>10} {:>10}", "XOFF", "XON", "Not Ready", "Skipped");
    u64 total[std::size(flow_counters)] = {};
    for (u32 port = 0; port < port_count(); port++) {
        out.print(" {:3}   {:2} ", port, vek_tm_main.port_index_to_tm_index[port]);
        for (size_t i = 0; i < std::size(flow_counters); i++) {
            // Read once, so that the total is the sum of the figures shown even if the counter
            // moves.
            const u64 count = vek_tm_main.flow_of(port).*flow_counters[i];
            out.print(" {:10}", count);
            total[i] += count;
        }
        out.print("\n");
    }
    out.line("           {0} {0} {0} {0}", "----------");
    out.line("   Total   {:10} {:10} {:10} {:10}", total[0], total[1], total[2], total[3]);
}

// The successor of each vport from 0 on, in as many rows as the members would fill.
void show_dequeue_sets(cli_output& out) {
    constexpr u32 row = 16;
    out.line("\nTM    Count       Bitmap        Vport Next Dequeue List");
    u64 members = 0, bitmap = 0;
    for (u32 t = 0; const tm_t* tm : vek_tm_main.instances()) {
        const tm_vport_set_t& set = tm->vport_deq_set;
        // The bitmap has room for 64 vports, while the count is that of the whole set.
        out.print("{:2}    {:3}    {:016x}  ", t++, set.size(), set.first_64());
        // An empty set still gets one row, by the test for zero. A set of 20 gets two, from vports
        // 0 and 16.
        for (u32 first = 0; first == 0 || first < set.size(); first += row) {
            // Indents later rows past the first three columns: 2 + 4 + 3 + 4 + 16 + 2 = 31
            // characters.
            if (first) out.print("{:31}", "");
            // The column is the vport number, member or not. A row may reach beyond tm_max_vports,
            // where there is no successor to ask for.
            for (u32 vport = first; vport < first + row; vport++)
                out.print(" {:3}", vport < tm_max_vports ? tm_next_vport_to_deq(*tm, vport) : -1);
            out.print("\n");
        }
        // A vport in the sets of two instances adds two to the members but only one bit to the
        // bitmap, so the totals need not agree.
        members += set.size();
        bitmap |= set.first_64();
    }
    out.line("Total {:03}    {:016x} ", members, bitmap);
}

maybe_error dpa_show_tm_port(unformat_input_t& in, cli_output& out) {
    if (!in.at_end()) return in.unknown();
    show_flow_control(out);
    show_dequeue_sets(out);
    return {};
}

maybe_error dpa_clear_tm_port(unformat_input_t& in, cli_output&) {
    // Testing for the end in the loop condition means that trailing text clears nothing;
    // expect_end then turns it into the error.
    for (u32 port = 0; in.at_end() && port < port_count(); port++)
        for (const auto counter : flow_counters) (vek_tm_main.flow_of(port).*counter).set(0);
    return in.expect_end();
}

maybe_error dpa_set_tm_passthru(unformat_input_t& in, cli_output&) {
    const bool on = in.match("on");
    if (!on && !in.match("off")) return in.unknown();
    // Checked before the switch, so that "on" with trailing text changes nothing.
    if (const auto error = in.expect_end()) return error;
    vek_tm_set_passthru(on);
    return {};
}

maybe_error dpa_set_bg_deq(unformat_input_t& in, cli_output&) {
    u32 count = 0;
    if (!in.match(count)) return in.unknown();
    if (const auto error = in.expect_end()) return error;
    // Taken only once the input is known to be good, so a mistyped command does not hold up the
    // workers, and held until after the write.
    const barrier_guard barrier;
    vek_tm_main.bg_deq_count = count;
    return {};
}

const cli_command commands[] = {
    {"show dpa tm state", "show dpa tm state", dpa_show_tm_state},
    {"show dpa tm bud", "show dpa tm bud", dpa_show_tm_bud},
    {"show dpa tm port", "show dpa tm port", dpa_show_tm_port},
    {"clear dpa tm port", "clear dpa tm port", dpa_clear_tm_port},
    {"test dpa tm passthru", "test dpa tm passthru (on|off)", dpa_set_tm_passthru},
    {"test dpa bg dequeue", "test dpa bg dequeue <count>", dpa_set_bg_deq},
};

}  // namespace
}  // namespace fwd
