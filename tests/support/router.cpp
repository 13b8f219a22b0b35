#include "support/router.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <thread>

#include <sched.h>

#include "base/clock.h"
#include "base/log.h"
#include "host/cli.h"
#include "host/detail/graph.h"
#include "host/host.h"
#include "npu/env.h"
#include "npu/settings.h"
#include "support/counter_changes.h"
#include "support/ring_port.h"

namespace fwd {

namespace {

std::string make_root() {
    std::string path = std::filesystem::temp_directory_path() / "fwdplane-test-XXXXXX";
    if (!mkdtemp(path.data())) throw std::runtime_error("cannot make " + path);
    return path;
}

std::string ring_name(unsigned n) { return fmt::format("wire{}", n); }

// Threads take the cores that this process may use in turn, from a place that differs between processes.
std::string cpu_section(const router_options& options) {
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof allowed, &allowed);
    unsigned core = getpid();
    std::string keys;
    for (const auto& [role, count] : options.threads) {
        for (unsigned n = 0; n < count; ++n) {
            do core = (core + 1) % CPU_SETSIZE;
            while (!CPU_ISSET(core, &allowed));
            keys += n ? fmt::format(",{}", core) : fmt::format(" {} {}", role, core);
        }
    }
    return fmt::format("cpu {{{} }}", keys);
}

// Packets that any node of any thread has handled. Found by name once a settle, and read at every turn.
class graph_activity {
public:
    graph_activity() {
        for (const char* const node : {"vek-input", "vek-ingress", "vek-egress", "vek-tx"}) {
            const u32 index = vlib_node_by_name(node);
            const auto& errors = graph_nodes().at(index).description.errors;
            counters_.emplace_back(index,
                                   u32(std::ranges::find(errors, "packets received") - errors.begin()));
        }
    }
    u64 operator()() const {
        u64 total = 0;
        for (const vlib_worker_thread_t& thread : vlib_worker_threads())
            for (const auto& [node, code] : counters_) total += thread.vm->node(node).error_counters.at(code);
        return total;
    }

private:
    std::vector<std::pair<u32, u32>> counters_;  // node and error
};

}  // namespace

BareRouter::BareRouter(const router_options& options)
    : root(make_root()), cp({.pump = [] { host_run_once(); }}), last_counts_(num_static_counters) {
    hold_clock(test_clock_hz);
    const std::string config = fmt::format(
        "unix {{ root {} }}\n{}\ndpdk {{ no-huge num-mbufs {} rx-queues {} }}\n"
        "agent {{ hostname 127.0.0.1 port {} sim lite plu 16 {} }}\n{}",
        root, cpu_section(options), options.buffers, options.rx_queues, cp.control_port(), options.agent,
        options.sections);
    const auto make_ports = [&] {
        for (unsigned n = 0; n < options.ports; ++n)
            rings_.push_back(std::make_unique<ring_port>(
                ring_name(n), options.ring_size, n < options.one_queue_ports ? 1 : options.rx_queues));
    };
    if (const maybe_error error = host_start({.config = config, .make_ports = make_ports, .random_seed = 1}))
        throw std::runtime_error(*error);
    cp.connect();
    for (unsigned n = 0; n < options.ports; ++n)
        wired_indexes_.push_back(wired_port(n).index);  // as named now
    run("test dpa inject interval 0");  // or an inject would wait for a clock that stands still
    settled_ =
        options.reasons
            ? std::make_unique<counter_changes>(
                  std::initializer_list<counter_part>{counter_part::single, counter_part::node_reason})
            : std::make_unique<counter_changes>(std::initializer_list<counter_part>{counter_part::single});
}

BareRouter::~BareRouter() {
    for (const auto& ring : rings_) ring->receive_all();
    settled_.reset();
    stop_watching_words();  // the counters go with the host
    host_stop();
    // Each pool on its own: one that got another's buffer would make up for one that lost it.
    for (const buffer_pool_info& pool : vlib_buffer_pools())
        EXPECT_EQ(pool.in_use, 0) << "buffers of " << pool.name << " were lost or went to another pool";

    std::istringstream lines(log());
    for (std::string line; std::getline(lines, line);) {
        const auto mentioned = [&](const std::string& text) { return line.find(text) != std::string::npos; };
        if (mentioned("DPA_ERROR") && std::ranges::none_of(allowed_errors_, mentioned))
            ADD_FAILURE() << "in the log: " << line;
    }
    std::filesystem::remove_all(root);
}

cp_port& BareRouter::wired_port(unsigned n) {
    if (n < wired_indexes_.size()) return cp.port(wired_indexes_[n]);
    for (cp_port& port : cp.ports())
        if (port.description.ends_with(ring_name(n))) return port;
    throw std::out_of_range("no such port");
}

ring_port& BareRouter::ring_of(const cp_port& port) {
    for (unsigned n = 0; n < rings_.size(); ++n)
        if (wired_port(n).index == port.index) return *rings_[n];
    throw std::out_of_range("that port is a simulated one");
}

outcome BareRouter::send(const cp_interface& in, const frame_bytes& frame) {
    return send(in, std::vector<frame_bytes>(1, frame));
}

outcome BareRouter::send(const cp_interface& in, const std::vector<frame_bytes>& frames) {
    for (const frame_bytes& frame : frames) offer(*in.port, frame);
    return settle();
}

void BareRouter::offer(const cp_port& in, const frame_bytes& frame) {
    cp.sync();
    EXPECT_TRUE(ring_of(in).send(frame)) << "the port or the pool is full";
}

// Progress is measured in turns of the threads' loops, so a busy machine only makes it slower. A settle
// reads the punts once a turn, as it collects them after every thread has had its turn.
void BareRouter::turn(bool read_punts) {
    host_run_once();
    if (read_punts)
        cp.poll();
    else
        cp.control_connection::poll();
    for (const vlib_worker_thread_t& thread : vlib_worker_threads().subspan(1))
        for (const u64 start = thread.vm->main_loop_count; thread.vm->main_loop_count < start + 2;)
            std::this_thread::yield();
}

void BareRouter::collect(outcome& result) {
    for (unsigned n = 0; n < rings_.size(); ++n) {
        while (std::optional<frame_bytes> frame = rings_[n]->receive())
            result.sent.emplace_back(wired_port(n).index, std::move(*frame));
        for (frame_bytes& metadata : rings_[n]->take_metadata())
            result.sent_metadata.emplace_back(wired_port(n).index, std::move(metadata));
    }
    std::vector<cp_punt> punts = cp.punts();
    if (result.punts.empty())
        result.punts = std::move(punts);
    else
        std::ranges::move(punts, std::back_inserter(result.punts));
}

// Where the test's own thread does everything, the host says when it has nothing left to do; another turn
// is needed only while a frame waits in a port or something came out in the last one.
bool BareRouter::idle() const {
    return vlib_worker_threads().size() == 1 && !plane_settings.tm_enabled && host_is_idle() &&
           std::ranges::none_of(rings_, [](const auto& ring) { return ring->holds_frames(); });
}

outcome BareRouter::settle() {
    // Well above the depth of the traffic manager's pipeline, whose stages count nothing; without it, every
    // step that a packet takes is counted in the turn, or the next where it passes between threads.
    const unsigned quiet_turns = plane_settings.tm_enabled ? 24 : 6;
    cp.sync();
    outcome result;
    static const graph_activity handled;  // the graph's nodes keep their numbers
    for (u64 last = 0, quiet = 0; quiet < quiet_turns;) {
        const size_t came_out = result.sent.size() + result.punts.size();
        turn(false);
        collect(result);
        const u64 activity = handled() + result.sent.size() + result.punts.size();
        if (idle() && result.sent.size() + result.punts.size() == came_out) break;
        quiet = std::exchange(last, activity) == activity ? quiet + 1 : 0;
    }
    changed_singles_.clear();  // each once
    changed_reasons_.clear();
    settled_->look([&](const counter_change& change) {
        (change.part == counter_part::single ? changed_singles_ : changed_reasons_).push_back(change.index);
    });
    for (std::vector<u32>* changed : {&changed_singles_, &changed_reasons_}) {
        std::ranges::sort(*changed);
        changed->erase(std::ranges::unique(*changed).begin(), changed->end());
    }
    result.counted = risen_counters(changed_singles_);
    result.reasons = risen_reasons(changed_reasons_);
    return result;
}

void BareRouter::advance(double seconds) {
    cp.sync();
    advance_clock(seconds);
    for (int i = 0; i < 4; ++i)
        if (turn(); idle()) break;
}

// Of the counters whose memory changed since the last settle.
std::map<counter, u64> BareRouter::risen_counters(const std::vector<u32>& changed) {
    static const std::vector<bool> named = [] {
        std::vector<bool> rows(num_static_counters);
        for (const hvx_static_stats_t& row : hvx_static_stats_data()) rows[u32(row.index)] = true;
        return rows;
    }();
    std::map<counter, u64> risen;
    for (const u32 which : changed) {
        if (!named[which]) continue;
        const u64 now = counted(counter(which)), before = std::exchange(last_counts_[which], now);
        if (now > before) risen[counter(which)] = now - before;
    }
    return risen;
}

// Summed over the nodes and threads. "clear errors" sets them back to zero.
std::map<counter, u64> BareRouter::risen_reasons(const std::vector<u32>& changed) {
    std::map<counter, u64> risen;
    for (const u32 reason : changed) {
        u64 count = 0;
        for (u32 node = 0; node < graph_nodes().size(); ++node)
            for (const vlib_worker_thread_t& thread : vlib_worker_threads())
                if (const auto& reasons = thread.vm->node(node).reason_counters; reason < reasons.size())
                    count += reasons[reason];
        const u64 before = std::exchange(last_reasons_[counter(reason)], count);
        if (count && count != before) risen[counter(reason)] = count > before ? count - before : count;
    }
    return risen;
}

std::string BareRouter::run(std::string_view command) {
    cp.sync();
    cli_output out;
    EXPECT_EQ(cli_run(command, out), std::nullopt) << command;
    return out.text;
}

std::string BareRouter::run_failing(std::string_view command) {
    cp.sync();
    cli_output out;
    const maybe_error error = cli_run(command, out);
    EXPECT_NE(error, std::nullopt) << command;
    return error.value_or("");
}

cp_count BareRouter::counted(u32 stats_ptr) const {
    cp_count sum;
    for (const env_t env : worker_envs()) {
        sum.packets += env->stats.dual[stats_ptr].pkt_count;
        sum.bytes += env->stats.dual[stats_ptr].byte_count;
    }
    return sum;
}

u64 BareRouter::counted(counter which) const {
    u64 sum = dpa_env()->stats.single[u32(which)];
    for (const env_t env : worker_envs()) sum += env->stats.single[u32(which)];
    return sum;
}

u64 BareRouter::node_errors(std::string_view node, std::string_view error) const {
    return vlib_error_count(node, error);
}

std::string BareRouter::log() const { return read_file(rooted_path(dpa_log_path)).value_or(""); }

Router::Router(const router_options& options)
    : BareRouter(options),
      port0(cp.add_interface(wired_port(0))),
      port1(cp.add_interface(wired_port(1))),
      port2(cp.add_interface(wired_port(2))),
      port3(cp.add_interface(wired_port(3))) {
    cp.wait_until("the links to come up", [&] {
        advance(0.05);
        return port0.port->link_up && port1.port->link_up && port2.port->link_up && port3.port->link_up;
    });
}

}  // namespace fwd
