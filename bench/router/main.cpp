// router_bench: one row of scripts/bench. The real host loads the real plug-in, the stand-in control plane
// programs it over TCP, and 64-byte frames pass from one in-memory port to another as fast as they can.
#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <tuple>

#include <dlfcn.h>

#include <CLI/CLI.hpp>

#include "base/text.h"
#include "host/cli.h"
#include "host/host.h"
#include "host/threads.h"
#include "npu/settings.h"
#include "wire.h"

namespace fwd {

namespace {

// A switch of the plug-in, which keeps its own settings; before any packet is forwarded.
void set_plugin_switch(const std::filesystem::path& plugin, const char* name, bool on) {
    void* const loaded = dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    const auto set = loaded ? reinterpret_cast<void (*)(bool)>(dlsym(loaded, name)) : nullptr;
    if (!set) throw control_error(fmt::format("the plug-in has no switch {}", name));
    set(on);
    dlclose(loaded);
}

using std::chrono::steady_clock;

auto& scenarios() {
    static std::map<std::string, std::function<traffic(bench_router&)>> all;
    return all;
}

// Cores are left to the kernel, so that this runs on any machine; `taskset` narrows its choice, and
// `--cores` gives each thread one of its own. A layout of several I/O threads whose name counts them
// ("4rx") gives each port a receive queue for each, spread by the device.
struct layout {
    std::string cpu;
    u32 rx_queues = 1;
};
const std::map<std::string, layout> layouts = {
    {"main", {""}},
    {"superworker", {"superworker any"}},
    {"superrx+1", {"superrx any workerx any"}},
    {"rx+1+tx", {"rx0 any worker0 any tx0 any"}},
    {"rx+3+tx", {"rx0 any worker0 any,any,any tx0 any"}},
    {"2rx+1+tx", {"rx0 any,any worker0 any tx0 any"}},
    {"2rx+3+tx", {"rx0 any,any worker0 any,any,any tx0 any"}},
    {"2rx+2+tx", {"rx0 any,any worker0 any,any tx0 any", 2}},
    {"4rx+4+tx", {"rx0 any,any,any,any worker0 any,any,any,any tx0 any", 4}},
    // With the traffic manager, each transmit thread runs it for its own ports.
    {"4rx+4+2tx", {"rx0 any,any,any,any worker0 any,any,any,any tx0 any,any", 4}},
    {"4rx+4+4tx", {"rx0 any,any,any,any worker0 any,any,any,any tx0 any,any,any,any", 4}},
};

struct options {
    std::string scenario;
    std::string layout = "superworker";
    u32 inputs = 1;
    u32 outputs = 1;
    std::vector<unsigned> cores;  // the main thread's, then one for each "any" of the layout
    bool tm = false;
    bool two_stage_nodes = false;
    bool general_input = false;
    double seconds = 2;
    std::vector<std::string> commands;
};

double seconds_since(steady_clock::time_point start) {
    return std::chrono::duration<double>(steady_clock::now() - start).count();
}

u64 resident_mib() {
    u64 size = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) >> 20;
}

// Frames sent a second. Where other threads forward, the main thread only serves the control plane,
// and naps when it has nothing to do, so that a thread that shares its core can have it.
double forward_for(control_plane& cp, double seconds) {
    const bool naps = vlib_worker_threads().size() > 1;
    const auto start = steady_clock::now();
    const u64 before = frames_sent();
    while (seconds_since(start) < seconds) {
        for (int turn = 0; turn < 64; ++turn)
            if (!host_run_once() && naps) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                break;
            }
        cp.poll();
    }
    return (frames_sent() - before) / seconds_since(start);
}

// Frames sent a second while the change is made, and the seconds until it is in force.
std::pair<double, double> forward_while(control_plane& cp, const std::function<void()>& change) {
    const auto start = steady_clock::now();
    const u64 before = frames_sent();
    change();
    cp.sync();
    const double seconds = seconds_since(start);
    return {(frames_sent() - before) / seconds, seconds};
}

// Every frame received has left by the one port it should, none lost and none astray.
void check_all_left(control_plane& cp) {
    stop_traffic();
    forward_for(cp, 0.1);  // for those under way
    if (frames_astray() || frames_sent() != frames_received())
        throw control_error(fmt::format("of {} frames received, {} left by the wrong port and {} by none",
                                        frames_received(), frames_astray(),
                                        frames_received() - frames_sent() - frames_astray()));
}

// Each sample is right, and left by the port whose MAC it carries as its source.
void check(const traffic& offered, const bench_router& router) {
    const auto samples = sent_samples();
    if (samples.empty()) throw control_error("nothing was forwarded");
    for (const auto& [output, bytes] : samples) {
        const bytes_view sample = bytes;
        const size_t number_at = sample.size() - frame_number_bytes;
        const u32 number = load_le<u32>(&sample[number_at]);
        if (number >= offered.count || !offered.is_right(number, sample.first(number_at)) ||
            (router.outs.size() > 1 &&
             header_at<ether_hdr>(sample.data()).src != router.outs[output]->port->mac))
            throw control_error(
                fmt::format("a frame came out wrong by output {}: {}", output, hex_text(sample)));
    }
}

// With the traffic manager on transmit threads, a port's frames leave by the one thread of its traffic
// manager, and ports spread over the threads: no two share one while some thread has none.
void check_transmit_threads(const options& chosen) {
    std::map<size_t, u32> outputs_of_thread;
    for (u32 output = 0; output < chosen.outputs; ++output) {
        const std::vector<u64> by_thread = sent_by_thread(output);
        const auto senders = std::ranges::count_if(by_thread, [](u64 sent) { return sent > 0; });
        if (senders != 1)
            throw control_error(fmt::format(
                "output {} was sent by {} threads, not by its traffic manager's alone", output, senders));
        ++outputs_of_thread[std::ranges::find_if(by_thread, [](u64 sent) { return sent > 0; }) -
                            by_thread.begin()];
    }
    const size_t tx_threads = vlib_threads_of_role("tx0").count;
    const size_t threads_used = outputs_of_thread.size();
    if (threads_used < std::min<size_t>(tx_threads, chosen.outputs))
        throw control_error(fmt::format("{} outputs left by {} of {} transmit threads", chosen.outputs,
                                        threads_used, tx_threads));
}

std::string cpu_section(const options& chosen) {
    std::string section = layouts.at(chosen.layout).cpu;
    if (chosen.cores.empty()) return section;
    for (const unsigned core : std::span(chosen.cores).subspan(1)) {
        const size_t any = section.find("any");
        if (any == std::string::npos)
            throw control_error("--cores names more cores than the layout has threads");
        section.replace(any, 3, std::to_string(core));
    }
    if (section.find("any") != std::string::npos)
        throw control_error("--cores names fewer cores than the layout has threads");
    return fmt::format("main-core {} {}", chosen.cores[0], section);
}

void measure(const options& chosen, const std::string& root, FILE* table) {
    control_plane cp({.pump = [] { host_run_once(); }, .timeout_seconds = 600});
    const auto plugin =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../lib/fwdhost/plugins/fwdplane.so";
    // The first output is net_null1, the first input net_null0, and the others follow them. Ports go to the
    // I/O threads in turn, the inputs first; the traffic managers take them in turn too, so the outputs,
    // which are neighbours, go to as many transmit threads as there are of them.
    std::vector<std::string> inputs{"net_null0"}, outputs{"net_null1"};
    for (u32 input = 1; input < chosen.inputs; ++input)
        inputs.push_back(fmt::format("net_null{}", input + 1));
    for (u32 output = 1; output < chosen.outputs; ++output)
        outputs.push_back(fmt::format("net_null{}", chosen.inputs + output));
    std::string devices;
    for (const auto& name : inputs) devices += fmt::format("vdev {},no-rx=1 ", name);
    for (const auto& name : outputs) devices += fmt::format("vdev {},no-rx=1 ", name);
    const std::string config = fmt::format(
        "unix {{ root {} }} cpu {{ {} }} dpdk {{ no-huge eal --no-telemetry rx-queues {} {} }}"
        "agent {{ hostname 127.0.0.1 port {} sim {} }}",
        root, cpu_section(chosen), layouts.at(chosen.layout).rx_queues, devices, cp.control_port(),
        chosen.tm ? "tm_enabled" : "");
    if (const maybe_error error = host_start({.config = config, .plugins = {plugin}}))
        throw control_error(*error);
    set_plugin_switch(plugin, "fwdplane_two_stage_nodes", chosen.two_stage_nodes);
    set_plugin_switch(plugin, "fwdplane_general_input", chosen.general_input);

    cp.connect();
    std::vector<cp_interface*> interfaces, out_interfaces;
    for (const std::string& name : inputs) interfaces.push_back(&cp.add_interface(cp.port(name)));
    for (const std::string& name : outputs) out_interfaces.push_back(&cp.add_interface(cp.port(name)));
    bench_router router{cp, *interfaces[0], *out_interfaces[0], interfaces, out_interfaces};
    cp.wait_until("the links", [&] {
        const auto up = [](const cp_interface* port) { return port->port->link_up; };
        return std::ranges::all_of(interfaces, up) && std::ranges::all_of(out_interfaces, up);
    });

    router.loading_starts = steady_clock::now();
    const traffic offered = scenarios().at(chosen.scenario)(router);
    cp.sync();
    double load_time = seconds_since(router.loading_starts);
    u64 memory = resident_mib();
    {
        const barrier_guard still;
        std::vector<bench_input> offered_on;
        for (size_t input = 0; input < inputs.size(); ++input)
            offered_on.push_back({inputs[input], interfaces[input]->port->mac});
        start_traffic(offered, offered_on, outputs);
    }

    forward_for(cp, chosen.seconds / 4);  // warms the caches
    double rate = 0;
    if (offered.while_forwarding) {
        std::tie(rate, load_time) = forward_while(cp, offered.while_forwarding);
        memory = resident_mib();
        check_all_left(cp);
    } else {
        rate = forward_for(cp, chosen.seconds);
    }
    for (const std::string& command : chosen.commands) {
        cli_output out;
        const maybe_error error = cli_run(command, out);
        fmt::print(table, "{}\n", error.value_or(out.text));
    }
    if (chosen.tm && vlib_threads_of_role("tx0").count) check_transmit_threads(chosen);
    host_stop();
    check(offered, router);

    const double forwarded = 100.0 * frames_sent() / (frames_received() * offered.copies);
    fmt::print(table, "{:18} {:12} {:4} {:6} {:7.2f} {:10.1f} {:9.1f}% {:12} {:8.2f}\n", chosen.scenario,
               chosen.layout, chosen.tm ? "tm" : "", fmt::format("{}/{}", chosen.inputs, chosen.outputs),
               rate / 1e6, 1e9 / rate, forwarded, memory, load_time);
}

}  // namespace

scenario::scenario(std::string name, std::function<traffic(bench_router&)> set_up) {
    scenarios().emplace(std::move(name), std::move(set_up));
}

}  // namespace fwd

int main(int argc, char** argv) {
    using namespace fwd;
    options chosen;
    CLI::App app("Measures one scenario. Without one, lists them.");
    app.add_option("SCENARIO", chosen.scenario)->check(CLI::IsMember(scenarios()));
    app.add_option("--layout", chosen.layout, "The threads")->check(CLI::IsMember(layouts));
    app.add_option("--inputs", chosen.inputs, "Ports that receive the traffic, each its own copy")
        ->check(CLI::Range(1, 4));
    app.add_option("--outputs", chosen.outputs,
                   "Ports that the routes lead out of, each next hop by one in turn")
        ->check(CLI::Range(1, int(max_outputs)));
    app.add_option("--cores", chosen.cores, "The main thread's core, then one for each other thread")
        ->delimiter(',');
    app.add_flag("--tm", chosen.tm, "Through the traffic manager");
    app.add_flag("--two-stage-nodes", chosen.two_stage_nodes,
                 "The plain packet too through both stage nodes");
    app.add_flag("--general-input", chosen.general_input,
                 "The plain frame too through the input node's general decode");
    app.add_option("--seconds", chosen.seconds, "How long to measure");
    app.add_option("--command", chosen.commands, "To run afterwards, such as \"show run\"");
    CLI11_PARSE(app, argc, argv);
    if (chosen.scenario.empty()) {
        for (const auto& [name, set_up] : scenarios()) fmt::print("{}\n", name);
        return 0;
    }
    // The other scenarios program their first input and output alone, so further inputs would only drop
    // their copies, and further outputs carry nothing.
    constexpr std::array several_ports{"ipv4", "ipv6", "ipv4-acl"};
    if ((chosen.inputs > 1 || chosen.outputs > 1) &&
        std::ranges::find(several_ports, chosen.scenario) == several_ports.end()) {
        fmt::print(stderr,
                   "router_bench: --inputs and --outputs are only for ipv4, ipv6 and ipv4-acl, which program "
                   "every input and spread their routes over the outputs\n");
        return 2;
    }

    // What the router prints as it starts goes to standard error, and the row alone to standard output.
    FILE* const table = fdopen(dup(STDOUT_FILENO), "w");
    dup2(STDERR_FILENO, STDOUT_FILENO);
    std::string root = std::filesystem::temp_directory_path() / "fwdplane-bench-XXXXXX";
    if (!table || !mkdtemp(root.data())) return std::perror("router_bench"), 1;

    int status = 0;
    try {
        measure(chosen, root, table);
    } catch (const control_error& error) {
        host_warning("router_bench", error.what());
        status = 1;
    }
    host_stop();
    std::filesystem::remove_all(root);
    return status;
}
