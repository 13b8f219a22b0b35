// fwdcp: the stand-in control plane as a program. It programs the forwarding plane from a file, answers ARP
// and neighbour discovery for the router's addresses, and says in words what else it is told.
#include <csignal>
#include <map>
#include <set>
#include <tuple>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "base/text.h"
#include "controlplane/bridge.h"
#include "controlplane/shared_leaves.h"
#include "discovery.h"
#include "plan.h"
#include "progress.h"
#include "wire/ethernet.h"
#include "wire/ip.h"

namespace {

using namespace fwd;

std::string counted(size_t n, std::string_view thing) {
    return fmt::format("{} {}{}", n, thing, n == 1 ? "" : "s");
}

constexpr hvx_punt_reason wanted_punts[] = {
    PUNT_ARP,          PUNT_UNKNOWN_IFIB,   PUNT_FOR_ICMP,     PUNT_FOR_ICMPV6,
    PUNT_TTL_EXCEEDED, PUNT_IPV6_TTL_ERROR, PUNT_IPv4_OPTIONS, PUNT_IPV6_HOP_BY_HOP,
    PUNT_FRAG_NEEDED,  PUNT_IPV6_TOO_BIG,
};

// Written by the signal handler and tested by the loops below, so a stop takes effect between two
// pauses and not in the middle of programming.
volatile std::sig_atomic_t stop_requested;

// "10.0.0.2 > 10.1.0.2, protocol 1"
std::string describe_packet(const cp_punt& punt) {
    const bytes_view packet = skip(bytes_view(punt.packet), punt.header[punt_hdr_f::network_start_offset]);
    const u8 type = punt.header[punt_hdr_f::pkt_type];
    // HVX_PKT_LPTS does not tell the IP version, so the version field of the header decides. A
    // packet that fits neither is described by the size of all that was punted.
    const bool is_ip = type == HVX_PKT_IPV4 || type == HVX_PKT_IPV6 || type == HVX_PKT_LPTS;
    if (const auto* ip = header_in<ipv4_hdr_st>(packet); is_ip && ip && ip->version() == 4)
        return fmt::format("{} > {}, protocol {}", ipv4_text(ip->src.value()), ipv4_text(ip->dst.value()),
                           ip->protocol);
    if (const auto* ip = header_in<ipv6_hdr_st>(packet); is_ip && ip && ip->version() == 6)
        return fmt::format("{} > {}, protocol {}", ipv6_text(ip->src), ipv6_text(ip->dst), ip->protocol);
    return fmt::format("{} bytes", punt.packet.size());
}

// One forwarding plane's connection, from its first message to its last.
class stand_in {
public:
    stand_in(const router_plan& plan, control_options options) : plan_(plan), cp_(std::move(options)) {}

    const std::shared_ptr<const control_sockets>& sockets() const { return cp_.sockets(); }

    // Programs the plane and serves it. False when the plane has gone, true when asked to stop.
    bool run() {
        for (; !cp_.connected(); pause())
            if (stop_requested) return true;
        try {
            program();
        } catch (const control_error&) {
            // An error with the connection lost means the plane went away during programming, and
            // serve() waits for it again. With the connection still up the fault lies elsewhere,
            // such as a port the plane lacks, and ends the program.
            if (cp_.connected()) throw;
            return false;
        }
        for (; !stop_requested; pause()) {
            if (!cp_.connected()) return false;
            report_links();
            for (const cp_punt& punt : cp_.punts()) serve(punt);
        }
        return true;
    }

private:
    // Ports are checked first, so a wrong port name stops the work before any interface is added.
    // Interfaces come before bridges and routes, which look them up in interfaces_ by their place
    // in the plan.
    void program() {
        cp_.connect();
        check_ports();
        std::vector<cp_refusal> refusals;
        {
            // The block ends the progress line before the refusals and the summary are printed.
            progress_line progress(progress_terminal(), "programming", plan_.routes.size(),
                                   progress_unit::routes);
            add_interfaces();
            add_bridges();
            add_routes(progress);
            for (const hvx_punt_reason reason : wanted_punts) cp_.enable_punt(reason);
            refusals = cp_.refusals();
        }
        const bool accepted = report_refusals(refusals);
        // The counts are the plan's and include entries that were refused.
        fmt::print("{} {}, {} and {}\n", accepted ? "programmed" : "partly programmed",
                   counted(plan_.interfaces.size(), "interface"),
                   counted(plan_.neighbours.size(), "neighbour"), counted(plan_.routes.size(), "route"));
    }

    void pause() {
        cp_.idle(0.2);
        cp_.poll();
    }

    void check_ports() {
        std::vector<std::string> names;
        for (const cp_port& port : cp_.ports()) names.push_back(port.description);
        for (const router_plan::interface& wanted : plan_.interfaces)
            if (!std::ranges::count(names, wanted.port))
                throw control_error(fmt::format("{}: the forwarding plane has no port \"{}\"; it has {}",
                                                wanted.place, wanted.port, fmt::join(names, ", ")));
    }

    // A port that carries only VLANs gets a main interface that routes nothing.
    void add_interfaces() {
        const auto options_of = [](const router_plan::interface& wanted) {
            return interface_options{.name = wanted.name, .vrf = wanted.vrf, .icmp_punts = true};
        };
        // Two passes, because the plan may list a VLAN before the main interface of its port. The
        // first makes the main interfaces that the plan describes; the second can then hang each
        // VLAN on the right one instead of creating a bare main in its place.
        std::map<std::string, cp_interface*> mains;
        for (const router_plan::interface& wanted : plan_.interfaces)
            if (!wanted.vlan)
                mains[wanted.port] = &cp_.add_interface(cp_.port(wanted.port), options_of(wanted));
        for (const router_plan::interface& wanted : plan_.interfaces) {
            // A reference into the map: a port seen for the first time gets a null entry, which
            // the next line fills, so a second VLAN on that port finds the same main interface.
            cp_interface*& main = mains[wanted.port];
            if (!main) main = &cp_.add_interface(cp_.port(wanted.port), {.ipv4 = false, .ipv6 = false});
            // One entry for each interface of the plan, in its order: interfaces_[n] must stay the
            // counterpart of plan_.interfaces[n], because bridges, neighbours and serve() go from
            // one to the other by index.
            interfaces_.push_back(wanted.vlan ? &cp_.add_vlan(*main, *wanted.vlan, options_of(wanted))
                                              : main);
        }
    }

    void add_bridges() {
        std::map<u32, cp_bridge> bridges;
        // The first port of a bridge domain creates the cp_bridge, and try_emplace gives later
        // ports the same one.
        for (size_t n = 0; n < interfaces_.size(); ++n)
            if (const std::optional<u32> id = plan_.interfaces[n].bridge)
                bridges.try_emplace(*id, cp_, *id).first->second.add(*interfaces_[n]);
        // at() finds the bridge, since read_vxlan refuses a segment whose bridge has no port in
        // the plan.
        for (const router_plan::vxlan& segment : plan_.segments)
            bridges.at(segment.bridge).add_vxlan(segment.vni, segment.source, segment.far_ends);
    }

    void add_routes(progress_line& progress) {
        std::set<u16> vrfs;
        for (const router_plan::interface& wanted : plan_.interfaces) {
            for (const cp_prefix& address : wanted.addresses)
                cp_.receive(masked(address, address_bits(address)), wanted.vrf);
            vrfs.insert(wanted.vrf);
        }
        for (const u16 vrf : vrfs)
            cp_.receive("ff02::/16", vrf);  // the link's groups, where solicitations go

        std::vector<cp_path> paths;
        // paths gets one entry for each neighbour in plan order, because the routes' via lists
        // hold indices of neighbours. Each neighbour also becomes a route to its own address.
        for (const auto& [interface, address, mac] : plan_.neighbours) {
            paths.push_back(cp_.path(*interfaces_[interface], mac, plan_.interfaces[interface].mtu));
            cp_.route(address, paths.back(), plan_.interfaces[interface].vrf);
        }
        // Routes of one length over the same next hops share their leaf, which packets then find cached.
        cp_shared_leaves leaves(cp_);
        size_t added = 0;
        for (const auto& [prefix, vrf, via] : plan_.routes) {
            std::vector<cp_path> next_hops;
            for (const size_t neighbour : via) next_hops.push_back(paths[neighbour]);
            leaves.route(prefix, next_hops, vrf);
            // 2500 routes report 1024 and 2048 here and 2500 after the loop.
            if (++added % 1024 == 0) progress.advance(added);
        }
        progress.advance(added);
    }

    // Once for each table and error: a table that runs out refuses every entry beyond its size.
    static bool report_refusals(const std::vector<cp_refusal>& refusals) {
        std::map<std::tuple<std::string, dpa_error_e, std::vector<u32>>, std::pair<size_t, const cp_refusal*>>
            alike;
        std::vector<const cp_refusal*> in_order;
        for (const cp_refusal& refusal : refusals) {
            // A new key starts with a count of 0, so only its first refusal enters in_order, which
            // keeps the lines in the order of arrival. The args are part of the key: refusals that
            // differ only there get lines of their own.
            auto& [count, first] = alike[{refusal.table, refusal.error, refusal.args}];
            if (count++ == 0) in_order.push_back(first = &refusal);
        }
        for (const cp_refusal* first : in_order) {
            const size_t count = alike[{first->table, first->error, first->args}].first;
            if (count == 1)
                fmt::print("{}\n", first->text());
            else
                fmt::print("{}; {} requests {} were refused so in all\n", first->text(), count, first->table);
        }
        return refusals.empty();
    }

    void report_links() {
        for (const cp_message& message : cp_.take(DPA_LINK_STATE)) {
            const auto link = message.body<dpa_link_state_t>();
            fmt::print("the link of {} is {}\n", cp_.port(link.port_index).description,
                       link.link_state ? "up" : "down");
        }
    }

    void serve(const cp_punt& punt) {
        const cp_interface* const in = cp_.find_interface(punt.header[punt_hdr_f::input_if_handle]);
        // A null `in` is not found here, nor is a main interface made only to carry VLANs, so
        // their punts are printed and not answered. A bridge port is found but has no addresses to
        // answer for.
        if (const auto known = std::ranges::find(interfaces_, in); known != interfaces_.end()) {
            const auto& addresses = plan_.interfaces[known - interfaces_.begin()].addresses;
            if (const auto reply = answer_discovery(punt.packet, in->port->mac, addresses))
                return cp_.inject(*in, *reply);
        }
        // A reason beyond the table is shown as a question mark, as it must not index
        // punt_reasons.
        fmt::print("punt from {}: {}: {}\n", in ? in->name : "an unknown interface",
                   punt.reason() < MAX_PUNT_REASON ? punt_reasons[punt.reason()].display_name : "?",
                   describe_packet(punt));
    }

    // A reference: the plan in main() outlives every connection.
    const router_plan& plan_;
    control_plane cp_;
    std::vector<cp_interface*> interfaces_;  // as in the plan
};

// A plane that goes and comes back, as a restarted fwdhost does, is programmed again from the file. The
// listening socket outlives each connection, so a plane that connects in between is not turned away.
void serve(const router_plan& plan) {
    control_options options = plan.control;
    for (std::string_view waiting = "waiting for the forwarding plane";; waiting = "waiting for it again") {
        stand_in connection(plan, options);
        // Kept before run(), so that the next stand_in is built on the same sockets after this one
        // is destroyed at the end of the round.
        options.sockets = connection.sockets();
        fmt::print("{} on {} port {}\n", waiting, plan.control.address, options.sockets->port);
        if (connection.run()) return;
        fmt::print("the forwarding plane has gone\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string file;
    CLI::App app(
        "A stand-in control plane: programs fwdplane from a file, and answers ARP and neighbour discovery.");
    app.set_version_flag("--version", "fwdcp " FWD_VERSION);
    app.add_option("FILE", file, "Interfaces, neighbours and routes, in TOML")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // exit() gives 0 for --help and --version, and its various error codes all become 1.
        return app.exit(error) ? 1 : 0;
    }

    // Line buffering makes each message appear at once when the output goes to a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    for (const int signal : {SIGINT, SIGTERM}) std::signal(signal, [](int) { stop_requested = true; });
    try {
        // The lambda ends the progress line as soon as the file is read, before serve() prints.
        const router_plan plan = [&] {
            progress_line progress(progress_terminal(), "reading " + file, 0, progress_unit::bytes);
            return read_plan(file, &progress);
        }();
        serve(plan);
    } catch (const control_error& error) {
        fmt::print(stderr, "fwdcp: {}\n", error.what());
        return 1;
    }
}
