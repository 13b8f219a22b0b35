// The commands that show vports, subports and queues. Every instance holds all of them, but only the one
// that owns the port has their packets: that one is shown, unless "test dpa tm index" has named another.

#include "host/cli.h"
#include "tm/config.h"
#include "vek/tm/instances.h"

namespace fwd {
namespace {

// Empty for the owner of the port. A number in it has been checked against num_tm by the command
// that sets it, as it goes into tm[] unchecked.
std::optional<u8> show_tm_index;

const char* yes_no(bool value) { return value ? "yes" : "no"; }

// Instance 0 can tell the parent port, since all hold the same configuration, and the port gives
// the instance. A vport unknown to it leads to instance 0, so there is a reference to return, and
// the caller looks the vport up again.
const tm_t& instance_of_vport(u32 vport) {
    const tm_vport_t* vp = tm_get_vport_info(*vek_tm_main.tm[0], vport);
    return *vek_tm_main.tm[show_tm_index.value_or(vp ? vek_tm_main.port_index_to_tm_index[vp->port] : 0)];
}

// Goes from the subport to its parent vport and from there to the port. A number without a subport
// is treated as a child of the garbage vport.
const tm_t& instance_of_subport(u32 subport) {
    const tm_subport_t* sp = tm_get_subport_info(*vek_tm_main.tm[0], subport);
    return instance_of_vport(sp ? sp->vport_index : tm_garbage_vport);
}

// What became of one number of a walk.
enum class shown { yes, skipped, out_of_range };

shown display_vport(cli_output& out, u32 vport) {
    const tm_t& tm = instance_of_vport(vport);
    const tm_vport_t* vp = tm_get_vport_info(tm, vport);
    if (!vp) return shown::out_of_range;
    out.line("vPort {}", vport);
    out.line("  Parent port:        {}", vp->port);
    out.line("  Rate:               {}{} ({} kbps)", vp->rate, vp->rate ? "" : " (unshaped)",
             tm_rate_kbps(tm, *vp));
    out.line("  Flow control:       {}", tm.port_fc[vp->port]);
    out.line("  In vport deq list:  {}", yes_no(tm.vport_deq_set.contains(vport)));
    return shown::yes;
}

// The subport must exist, since its number indexes the array directly; display_subport has looked
// it up by then. The instance is a parameter because a garbage subport is printed once for each.
void display_subport_info_cli_output_tm(cli_output& out, const tm_t& tm, u32 subport) {
    const tm_subport_t& sp = tm.subport[subport];
    out.line("Subport {}", subport);
    out.line("  Parent vPort:       {}", sp.vport_index);
    out.line("  Weight:             {}", sp.weight);
    out.line("  Rate:               {} ({} kbps)", sp.rate, tm_rate_kbps(tm, sp));
    out.line("  Being Deleted:      {}", yes_no(sp.mark_for_delete));
    out.line("  Configured:         {}", yes_no(tm_is_subport_configured(tm, subport)));
    // Queues are numbered through all subports: those of subport 2 start at 2 * tm_subport_queues.
    // display_queue_info_cli_output divides to get back.
    for (u32 number = subport * tm_subport_queues; const tm_queue_t& queue : sp.queue)
        out.line("    Queue {:6} pkts: {:8} bytes: {:10}", number++, queue.packet_count, queue.length);
    out.line("  Priority Queues:            {}", tm_strict_queues(sp));
    out.line("  Best effort Queues:         {}", tm_subport_queues - tm_strict_queues(sp));
    out.line("  Rate Shift:                 {}", sp.rate_shift);
    // The clips are held scaled up by rate_shift, so shifting right gives bytes: with a shift of
    // 3, a clip of 8000 is 1000 bytes.
    const u32 pri_clip = sp.pri_bucket.clip, be_clip = sp.be_bucket.clip;
    out.line("  Priority Max Burst size:    {} ({} bytes)", pri_clip, pri_clip >> sp.rate_shift);
    out.line("  Best Effort Max Burst size: {} ({} bytes)", be_clip, be_clip >> sp.rate_shift);
    out.line("");
}

shown display_subport(cli_output& out, u32 subport) {
    const tm_subport_t* sp = tm_get_subport_info(*vek_tm_main.tm[0], subport);
    if (!sp) return shown::out_of_range;
    if (sp->vport_index != tm_garbage_vport) {
        display_subport_info_cli_output_tm(out, instance_of_subport(subport), subport);
        return shown::yes;
    }
    // Every instance collects its own garbage.
    for (u32 t = 0; const tm_t* tm : vek_tm_main.instances()) {
        out.line("Traffic Manager {}", t++);
        display_subport_info_cli_output_tm(out, *tm, subport);
    }
    return shown::yes;
}

shown display_configured_subport(cli_output& out, u32 subport) {
    return tm_is_subport_configured(*vek_tm_main.tm[0], subport) ? display_subport(out, subport)
                                                                 : shown::skipped;
}

shown display_queue_info_cli_output(cli_output& out, u32 number) {
    const tm_t& tm = instance_of_subport(number / tm_subport_queues);
    const tm_queue_t* queue = tm_get_queue_info(tm, number);
    if (!queue) return shown::out_of_range;
    out.line("Queue {}", number);
    out.line("  Parent Subport:       {}", number / tm_subport_queues);
    out.line("  Weight:               {}{}", queue->weight, queue->strict() ? " (Priority)" : "");
    out.line("  Subport shape exclude {}", yes_no(queue->rate_mode == TM_Q_RATE_EXCLUDE));
    out.line("  Q-Limit:              {}", tm_queue_limit(tm, number));
    out.line("  Packets:              {}", queue->packet_count);
    out.line("  Bytes:                {}", queue->length);
    out.line("");
    return shown::yes;
}

// The instances share one WRED table, and so the limits.
shown display_configured_queue(cli_output& out, u32 number) {
    const tm_t& tm = *vek_tm_main.tm[0];
    // A number out of range must not count as unconfigured: it goes on to the display, which
    // reports it and so ends the walk. Skipping it would let the walk run on past the last queue.
    const bool unconfigured = tm_get_queue_info(tm, number) && tm_queue_limit(tm, number) == 0;
    return unconfigured ? shown::skipped : display_queue_info_cli_output(out, number);
}

// A command that takes a first number and a count, and ends early at the first number out of range.
struct walk_t {
    shown (*display)(cli_output&, u32);
    std::string_view kind;            // for the line that says so; empty to end in silence
    u32 count_without_arguments = 0;  // 0: the first number is required

    maybe_error operator()(unformat_input_t& in, cli_output& out) const {
        u32 number = 0, count = count_without_arguments;
        const bool has_arguments = in.match(number);
        // A first number alone shows just that one: "40" gives a count of 1, while "40 3" shows
        // 40, 41 and 42 if none is skipped.
        if (has_arguments && !in.match(count)) count = 1;
        if (!in.at_end() || (!has_arguments && !count)) return in.unknown();

        // Each call fills one piece and returns whether more is to come. The lambda's own copies
        // of number and count carry the place over to the next call. It also keeps a pointer to
        // the walk, which must therefore last, as the constants below do.
        out.in_pieces([this, number, count, has_arguments](cli_output& out) mutable {
            // Without instances there is no tm[0] for the display functions to read, so nothing is
            // shown.
            for (; count && vek_tm_main.num_tm && !out.piece_full(); number++) {
                const shown result = display(out, number);
                // Only what was shown uses up the count. If queues 0 and 1 are unconfigured and 2
                // and 3 are configured, "configured 0 2" shows 2 and 3.
                count -= result == shown::yes;
                if (result != shown::out_of_range) continue;
                if (has_arguments && !kind.empty()) out.line("{} {} (out of range)", kind, number);
                return false;
            }
            return count && vek_tm_main.num_tm;
        });
        return {};
    }
};

// Makes a plain function of a walk, for the command table. The walk is a template argument by
// reference, so it needs static storage.
template <const walk_t& Walk>
maybe_error run(unformat_input_t& in, cli_output& out) {
    return Walk(in, out);
}

constexpr u32 all = ~0u;
constexpr walk_t dpa_show_tm_vport{display_vport, "vPort", tm_max_vports};
constexpr walk_t dpa_show_tm_subport{display_subport, "Subport"};
constexpr walk_t dpa_show_tm_configured_subports{display_configured_subport, "", all};
constexpr walk_t dpa_show_tm_queue{display_queue_info_cli_output, "Queue"};
constexpr walk_t dpa_show_tm_configured_queues{display_configured_queue, "Queue", all};

maybe_error dpa_test_tm_index(unformat_input_t& in, cli_output&) {
    // show_tm_index changes only after the rest of the line has been checked, so a malformed
    // command leaves the choice as it was.
    if (u32 index = 0; in.match(index)) {
        if (const auto error = in.expect_end()) return error;
        if (index >= vek_tm_main.num_tm) return failure("index {} out of range", index);
        show_tm_index = index;
    } else if (in.match("auto")) {
        if (const auto error = in.expect_end()) return error;
        show_tm_index.reset();
    } else {
        return in.unknown();
    }
    return {};
}

const cli_command commands[] = {
    {"show dpa tm vport", "show dpa tm vport <vport> [<count>]", run<dpa_show_tm_vport>},
    {"show dpa tm subport", "show dpa tm subport <subport> [<count>]", run<dpa_show_tm_subport>},
    {"show dpa tm subport configured", "show dpa tm subport configured [<subport>] [<count>]",
     run<dpa_show_tm_configured_subports>},
    {"show dpa tm queue", "show dpa tm queue <qid> [<count>]", run<dpa_show_tm_queue>},
    {"show dpa tm queue configured", "show dpa tm queue configured [<qid>] [<count>]",
     run<dpa_show_tm_configured_queues>},
    {"test dpa tm index", "test dpa tm index <index> | auto", dpa_test_tm_index},
};

}  // namespace
}  // namespace fwd
