#include "plan.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <toml++/toml.h>

namespace fwd {

namespace {

constexpr i64 max_vrf = 16383, max_bridge = 1023, max_vni = 0xffffff;
constexpr size_t max_next_hops = 64, max_far_ends = 80;

std::string place_of(const toml::source_region& source) {
    const std::string file = source.path ? *source.path : "";
    return source.begin.line ? fmt::format("{}:{}", file, source.begin.line) : file;
}

template <class... Args>
[[noreturn]] void refuse(const toml::node& node, fmt::format_string<Args...> format, Args&&... args) {
    throw control_error(place_of(node.source()) + ": " + fmt::format(format, std::forward<Args>(args)...));
}

std::string text_of(const toml::node& node) {
    if (!node.is_string()) refuse(node, "a text in quotes belongs here");
    return *node.value<std::string>();
}

// The text of a node, made into a value by a function that may throw.
auto parsed(const toml::node& node, auto parse) {
    const std::string text = text_of(node);
    try {
        return parse(text);
    } catch (const control_error& error) {
        refuse(node, "{}", error.what());
    }
}

cp_prefix prefix_of(const toml::node& node) {
    return parsed(node, [](const std::string& text) { return cp_prefix(text); });
}

cp_prefix host_of(const toml::node& node) {
    const cp_prefix address = prefix_of(node);
    if (address.length != address_bits(address)) refuse(node, "an address belongs here, not a prefix");
    return address;
}

bool same(const cp_prefix& a, const cp_prefix& b) {
    return a.is_v6 == b.is_v6 && a.length == b.length && a.address == b.address;
}

// A table of the file, which may have the given keys and no others.
class section {
public:
    section(const toml::node& node, std::initializer_list<std::string_view> keys) : table_(node.as_table()) {
        if (!table_) refuse(node, "a table belongs here");
        for (const auto& [key, value] : *table_)
            if (!std::ranges::count(keys, key.str()))
                refuse(value, "unknown key \"{}\"; the keys here are {}", key.str(), fmt::join(keys, ", "));
    }

    bool has(std::string_view key) const { return table_->contains(key); }

    const toml::node& operator[](std::string_view key) const {
        if (!has(key)) refuse(*table_, "\"{}\" is missing", key);
        return *table_->get(key);
    }

    i64 number(std::string_view key, i64 least, i64 most, i64 otherwise) const {
        if (!has(key)) return otherwise;
        const auto value = (*this)[key].value_exact<i64>();
        if (!value || *value < least || *value > most)
            refuse((*this)[key], "\"{}\" must be a number from {} to {}", key, least, most);
        return *value;
    }

    // Calls `action` for each element of a list, or for a single value.
    void for_each(std::string_view key, auto action) const {
        if (!has(key)) return;
        if (const toml::array* const list = (*this)[key].as_array())
            std::ranges::for_each(*list, action);
        else
            action((*this)[key]);
    }

private:
    const toml::table* table_;
};

class plan_reader {
public:
    explicit plan_reader(const toml::table& file) {
        const section top(file, {"listen", "port", "node", "interface", "neighbour", "route", "vxlan"});
        plan.control.port = top.number("port", 1024, 65000, 5000);
        read_address(top, "listen", plan.control.address);
        read_address(top, "node", plan.control.node_address);
        top.for_each("interface", [&](const toml::node& node) { read_interface(node); });
        top.for_each("neighbour", [&](const toml::node& node) { read_neighbour(node); });
        top.for_each("route", [&](const toml::node& node) { read_route(node); });
        top.for_each("vxlan", [&](const toml::node& node) { read_vxlan(node); });
    }

    router_plan plan;

private:
    static void read_address(const section& top, std::string_view key, std::string& address) {
        if (!top.has(key)) return;
        parsed(top[key], parse_ipv4);
        address = text_of(top[key]);
    }

    // Every address, neighbour and route becomes a prefix of its VRF, which can lead to one place only.
    void claim(const toml::node& node, const cp_prefix& prefix, u16 vrf) {
        if (!claimed_.emplace(vrf, prefix.is_v6, prefix.length, prefix.address).second)
            refuse(node, "{} is given twice in VRF {}", text_of(node), vrf);
    }

    void read_interface(const toml::node& node) {
        const section keys(node, {"name", "port", "vlan", "vrf", "mtu", "addresses", "bridge"});
        router_plan::interface added {
            .name = text_of(keys["name"]), .port = text_of(keys["port"]),
            .vrf = u16(keys.number("vrf", 0, max_vrf, 0)), .mtu = u16(keys.number("mtu", 576, 9216, 1500)),
            .place = place_of(keys["port"].source())
        };
        if (keys.has("vlan")) added.vlan = keys.number("vlan", 1, 4094, 0);
        if (keys.has("bridge")) added.bridge = keys.number("bridge", 1, max_bridge, 0);
        if (added.bridge && keys.has("addresses"))
            refuse(keys["addresses"], "a bridge port has no addresses");
        for (const router_plan::interface& other : plan.interfaces) {
            if (other.name == added.name)
                refuse(keys["name"], "there is already an interface \"{}\"", added.name);
            if (other.port == added.port && other.vlan == added.vlan)
                refuse(keys["port"], "the interface \"{}\" has the same port and VLAN", other.name);
        }
        keys.for_each("addresses", [&](const toml::node& item) {
            cp_prefix address = added.addresses.emplace_back(prefix_of(item));
            address.length = address_bits(address);
            claim(item, address, added.vrf);
        });
        plan.interfaces.push_back(std::move(added));
    }

    void read_neighbour(const toml::node& node) {
        const section keys(node, {"interface", "address", "mac"});
        const std::string name = text_of(keys["interface"]);
        const auto link = std::ranges::find(plan.interfaces, name, &router_plan::interface::name);
        if (link == plan.interfaces.end()) refuse(keys["interface"], "there is no interface \"{}\"", name);

        const cp_prefix address = host_of(keys["address"]);
        const auto holds = [&](const cp_prefix& own) {
            return same(masked(own, own.length), masked(address, own.length));
        };
        if (std::ranges::none_of(link->addresses, holds))
            refuse(keys["address"], "{} is in no subnet of \"{}\"", text_of(keys["address"]), name);
        claim(keys["address"], address, link->vrf);
        plan.neighbours.push_back(
            {size_t(link - plan.interfaces.begin()), address, parsed(keys["mac"], parse_mac)});
    }

    size_t find_neighbour(const toml::node& node, u16 vrf) const {
        const cp_prefix address = host_of(node);
        for (size_t n = 0; n < plan.neighbours.size(); ++n)
            if (same(plan.neighbours[n].address, address) &&
                plan.interfaces[plan.neighbours[n].interface].vrf == vrf)
                return n;
        refuse(node, "{} is not a neighbour in VRF {}", text_of(node), vrf);
    }

    void read_route(const toml::node& node) {
        const section keys(node, {"prefix", "vrf", "via"});
        router_plan::route added{prefix_of(keys["prefix"]), u16(keys.number("vrf", 0, max_vrf, 0))};
        if (!same(added.prefix, masked(added.prefix, added.prefix.length)))
            refuse(keys["prefix"], "{} has bits set beyond its length", text_of(keys["prefix"]));
        claim(keys["prefix"], added.prefix, added.vrf);
        keys.for_each("via",
                      [&](const toml::node& item) { added.via.push_back(find_neighbour(item, added.vrf)); });
        if (added.via.empty() || added.via.size() > max_next_hops)
            refuse(keys["via"], "a route has 1 to {} next hops", max_next_hops);
        plan.routes.push_back(std::move(added));
    }

    void read_vxlan(const toml::node& node) {
        const section keys(node, {"bridge", "vni", "source", "far_ends"});
        const auto required = [&](std::string_view key, i64 most) {
            return (keys[key], keys.number(key, 1, most, 0));
        };
        router_plan::vxlan added{.bridge = u32(required("bridge", max_bridge)),
                                 .vni = u32(required("vni", max_vni)),
                                 .source = parsed(keys["source"], parse_ipv4)};
        if (std::ranges::none_of(plan.interfaces,
                                 [&](const auto& port) { return port.bridge == added.bridge; }))
            refuse(keys["bridge"], "no interface is a port of bridge domain {}", added.bridge);
        const cp_prefix source = host_of(keys["source"]);
        const auto own = [&](const router_plan::interface& port) {
            return port.vrf == 0 && std::ranges::any_of(port.addresses, [&](const cp_prefix& address) {
                       return same(masked(address, address_bits(address)), source);
                   });
        };
        if (std::ranges::none_of(plan.interfaces, own))
            refuse(keys["source"], "{} is not an address of an interface in VRF 0", text_of(keys["source"]));
        for (const router_plan::vxlan& other : plan.segments)
            if (other.vni == added.vni) refuse(keys["vni"], "VNI {} is given twice", added.vni);
        keys.for_each("far_ends",
                      [&](const toml::node& item) { added.far_ends.push_back(parsed(item, parse_ipv4)); });
        if (added.far_ends.empty() || added.far_ends.size() > max_far_ends)
            refuse(keys["far_ends"], "a segment has 1 to {} far ends", max_far_ends);
        plan.segments.push_back(std::move(added));
    }

    std::set<std::tuple<u16, bool, u8, ipv6_addr_t>> claimed_;
};

}  // namespace

cp_prefix masked(cp_prefix prefix, u8 length) {
    prefix.length = length;
    for (int byte = 0; byte < int(prefix.address.size()); ++byte)
        prefix.address[byte] &= 0xff00 >> std::clamp(length - 8 * byte, 0, 8);
    return prefix;
}

router_plan read_plan(const std::string& file) {
    try {
        return plan_reader(toml::parse_file(file)).plan;
    } catch (const toml::parse_error& error) {
        throw control_error(fmt::format("{}: {}", place_of(error.source()), error.description()));
    }
}

}  // namespace fwd
