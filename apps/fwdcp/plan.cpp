/*
 * Turns a TOML file into a router_plan, or throws a control_error that names the place of the
 * first fault found. The quick way has list_routes take the routes out of the text and gives the
 * library only the rest; if that yields nothing, the library parses the whole file. Both ways end
 * in plan_reader, whose templates take a library node or a listed one through the same overloads.
 * Later sections refer to earlier ones by index, and one set of claimed prefixes catches
 * duplicates among addresses, neighbours and routes alike.
 */
#include "plan.h"

#include <algorithm>
#include <bit>
#include <fstream>
#include <sstream>
#include <tuple>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "progress.h"
#include "route_list.h"

namespace fwd {

namespace {

constexpr i64 max_vrf = 16383, max_bridge = 1023, max_vni = 0xffffff;
constexpr size_t max_next_hops = 64, max_far_ends = 80;

// ---- A value of the file: a node of the library's, or one that the route list read

struct listed_node {
    const route_list* list;
    const listed_value* value;
};

std::string place_of(const toml::source_region& source) {
    const std::string file = source.path ? *source.path : "";
    return source.begin.line ? fmt::format("{}:{}", file, source.begin.line) : file;
}
std::string place_of(const toml::node& node) { return place_of(node.source()); }
std::string place_of(const listed_node& node) {
    return fmt::format("{}:{}", node.list->file, node.value->line);
}

// Does not return, so code after a call may rely on the check, and find_neighbour can end in one
// without a return value.
template <class... Args>
[[noreturn]] void refuse(const auto& node, fmt::format_string<Args...> format, Args&&... args) {
    throw control_error(place_of(node) + ": " + fmt::format(format, std::forward<Args>(args)...));
}

std::string text_of(const toml::node& node) {
    if (!node.is_string()) refuse(node, "a text in quotes belongs here");
    return *node.value<std::string>();
}
std::string text_of(const listed_node& node) {
    if (node.value->kind != listed_kind::text) refuse(node, "a text in quotes belongs here");
    return std::string(node.value->text);
}

// value_exact converts nothing, so a float such as 5.0 is refused where an integer belongs.
std::optional<i64> number_in(const toml::node& node) { return node.value_exact<i64>(); }
std::optional<i64> number_in(const listed_node& node) {
    return node.value->kind == listed_kind::number ? std::optional(node.value->number) : std::nullopt;
}

// Calls `action` for each element of a list, or for a single value.
void for_each_in(const toml::node& node, auto action) {
    if (const toml::array* const list = node.as_array())
        std::ranges::for_each(*list, action);
    else
        action(node);
}
void for_each_in(const listed_node& node, auto action) {
    if (node.value->kind != listed_kind::list) return action(node);
    // A list's elements lie side by side in the shared items: first 5 and count 2 give items[5]
    // and items[6].
    for (u32 n = 0; n < node.value->count; ++n)
        action(listed_node{node.list, &node.list->items[node.value->first + n]});
}

// The text of a node, made into a value by a function that may throw.
auto parsed(const auto& node, auto parse) {
    // Read outside the try block, because a refusal by text_of already carries its place and would
    // be given it twice.
    const std::string text = text_of(node);
    try {
        return parse(text);
    } catch (const control_error& error) {
        refuse(node, "{}", error.what());
    }
}

cp_prefix prefix_of(const auto& node) {
    return parsed(node, [](const std::string& text) { return cp_prefix(text); });
}

cp_prefix host_of(const auto& node) {
    const cp_prefix address = prefix_of(node);
    if (address.length != address_bits(address)) refuse(node, "an address belongs here, not a prefix");
    return address;
}

bool same(const cp_prefix& a, const cp_prefix& b) {
    return a.is_v6 == b.is_v6 && a.length == b.length && a.address == b.address;
}

// What a table of either kind answers, from `has` and `operator[]`.
template <class Table>
struct keys_of {
    // A key that is absent gives `otherwise` unchecked, even outside the range; a value that is
    // present but of the wrong type or range is refused, not replaced.
    i64 number(std::string_view key, i64 least, i64 most, i64 otherwise) const {
        const Table& keys = static_cast<const Table&>(*this);
        if (!keys.has(key)) return otherwise;
        const auto value = number_in(keys[key]);
        if (!value || *value < least || *value > most)
            refuse(keys[key], "\"{}\" must be a number from {} to {}", key, least, most);
        return *value;
    }

    void for_each(std::string_view key, auto action) const {
        const Table& keys = static_cast<const Table&>(*this);
        // An absent key means no calls and no error, so callers that need at least one element
        // count them afterwards.
        if (keys.has(key)) for_each_in(keys[key], action);
    }
};

// A table of the file, which may have the given keys and no others.
class section : public keys_of<section> {
public:
    // Refusing unknown keys keeps a misspelt one, such as "vlna", from being ignored. The node
    // must outlive the section, which keeps only a pointer to its table.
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

private:
    const toml::table* table_;
};

// A route that the route list read: its keys are those of a route by then.
class listed_section : public keys_of<listed_section> {
public:
    listed_section(const route_list& list, const listed_route& route) : list_(list), route_(route) {}

    bool has(std::string_view key) const { return value(key).kind != listed_kind::absent; }

    listed_node operator[](std::string_view key) const {
        if (!has(key))
            throw control_error(fmt::format("{}:{}: \"{}\" is missing", list_.file, route_.line, key));
        return {&list_, &value(key)};
    }

private:
    const listed_value& value(std::string_view key) const {
        // Whatever is not "prefix" or "vrf" is taken for "via", so only the three keys of a route
        // may be asked for.
        return key == "prefix" ? route_.prefix : key == "vrf" ? route_.vrf : route_.via;
    }

    const route_list& list_;
    const listed_route& route_;
};

// The prefixes of each VRF so far, each of which can lead to one place only. Open addressing keeps a million
// of them in one block, where nodes of their own cost a cache miss each.
class claimed_prefixes {
public:
    // False if it was there already.
    bool insert(u16 vrf, const cp_prefix& prefix) {
        // At most half of the slots are used, which is what ends the probing loops: an unused slot
        // is there to be found. With 64 slots, the 33rd entry gives 2 * 33 = 66 and doubles them
        // first.
        if (2 * (used_ + 1) > slots_.size()) grow();
        const entry wanted{true, prefix.is_v6, prefix.length, vrf, prefix.address};
        for (size_t at = hash(wanted);; ++at) {
            // The mask wraps the position round the end. It stands for a remainder only because
            // the size is a power of two: 64, then doubled each time.
            entry& slot = slots_[at & (slots_.size() - 1)];
            if (!slot.used) {
                slot = wanted;
                ++used_;
                return true;
            }
            if (slot == wanted) return false;
        }
    }

    // Room made in advance spares rehashing while a long list is checked. reserve(1000) doubles
    // from 64 until there are 2048 slots.
    void reserve(size_t count) {
        while (2 * count > slots_.size()) grow();
    }

private:
    struct entry {
        bool used;
        bool is_v6;
        u8 length;
        u16 vrf;
        ipv6_addr_t address;

        bool operator==(const entry&) const = default;
    };

    // Length, family and VRF take separate bits: 0 to 7, 8, and 9 upwards. The low bits of a
    // product depend only on the low bits of its factors, so the shift brings better mixed ones to
    // where the slot mask takes them.
    static size_t hash(const entry& e) {
        const auto words = std::bit_cast<std::array<u64, 2>>(e.address);
        const u64 mixed =
            (words[0] * 0x9e3779b97f4a7c15) ^ (words[1] + (u64{e.vrf} << 9 | u64{e.is_v6} << 8 | e.length));
        return (mixed * 0xff51afd7ed558ccd) >> 17;
    }

    void grow() {
        // The new, empty table is built in `old` and swapped in, which leaves the entries in `old`
        // to be placed again, as their slots depend on the size. used_ restarts at 0 because
        // insert_new counts each of them.
        std::vector<entry> old(std::max<size_t>(64, 2 * slots_.size()));
        std::swap(old, slots_);
        used_ = 0;
        for (const entry& e : old)
            if (e.used) insert_new(e);
    }

    // For grow() only: the entries are known to differ and to fit, so it tests neither.
    void insert_new(const entry& e) {
        for (size_t at = hash(e);; ++at)
            if (entry& slot = slots_[at & (slots_.size() - 1)]; !slot.used) {
                slot = e;
                ++used_;
                return;
            }
    }

    std::vector<entry> slots_;
    size_t used_ = 0;
};

class plan_reader {
public:
    // The routes are the file's, or those of `listed` where the route list read them.
    plan_reader(const toml::table& file, const route_list* listed, progress_line* progress) {
        const section top(file, {"listen", "port", "node", "interface", "neighbour", "route", "vxlan"});
        plan.control.port = top.number("port", 1024, 65000, 5000);
        read_address(top, "listen", plan.control.address);
        read_address(top, "node", plan.control.node_address);
        // This order, not the file's, decides: neighbours look up interfaces by name, and routes
        // look up neighbours, so a file may give its tables in any order.
        top.for_each("interface", [&](const toml::node& node) { read_interface(node); });
        top.for_each("neighbour", [&](const toml::node& node) { read_neighbour(node); });
        if (listed) {
            if (progress)
                progress->stage(fmt::format("checking {}", listed->file), listed->routes.size(),
                                progress_unit::routes);
            plan.routes.reserve(listed->routes.size());
            // Four addresses an interface is only an estimate; insert() still grows the table if
            // there are more.
            claimed_.reserve(listed->routes.size() + plan.interfaces.size() * 4 + plan.neighbours.size());
            for (const listed_route& route : listed->routes) {
                read_route(listed_section(*listed, route));
                if (progress && plan.routes.size() % 4096 == 0) progress->advance(plan.routes.size());
            }
        } else {
            top.for_each("route", [&](const toml::node& node) {
                read_route(section(node, {"prefix", "vrf", "via"}));
            });
        }
        top.for_each("vxlan", [&](const toml::node& node) { read_vxlan(node); });
    }

    router_plan plan;

private:
    static void read_address(const section& top, std::string_view key, std::string& address) {
        if (!top.has(key)) return;
        // Parsed only to refuse a bad address; the text itself is stored. Without the key, the
        // default of the plan stays.
        parsed(top[key], parse_ipv4);
        address = text_of(top[key]);
    }

    // Every address, neighbour and route becomes a prefix of its VRF, which can lead to one place only.
    void claim(const auto& node, const cp_prefix& prefix, u16 vrf) {
        if (!claimed_.insert(vrf, prefix)) refuse(node, "{} is given twice in VRF {}", text_of(node), vrf);
    }

    void read_interface(const toml::node& node) {
        const section keys(node, {"name", "port", "vlan", "vrf", "mtu", "addresses", "bridge"});
        // number() has checked the range, so the casts to u16 lose nothing. The place is kept for
        // check_ports, which can reject the port only once the plane is connected.
        router_plan::interface added {
            .name = text_of(keys["name"]), .port = text_of(keys["port"]),
            .vrf = u16(keys.number("vrf", 0, max_vrf, 0)), .mtu = u16(keys.number("mtu", 576, 9216, 1500)),
            .place = place_of(keys["port"].source())
        };
        // The 0 is never used, as the key is there; a missing VLAN stays an empty optional.
        if (keys.has("vlan")) added.vlan = keys.number("vlan", 1, 4094, 0);
        if (keys.has("bridge")) added.bridge = keys.number("bridge", 1, max_bridge, 0);
        if (added.bridge && keys.has("addresses"))
            refuse(keys["addresses"], "a bridge port has no addresses");
        for (const router_plan::interface& other : plan.interfaces) {
            if (other.name == added.name)
                refuse(keys["name"], "there is already an interface \"{}\"", added.name);
            // Two empty VLANs are equal too, so a port has at most one main interface in the plan.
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

    // A million routes name a few next hops, each as the same text again and again.
    size_t find_neighbour(const auto& node, u16 vrf) {
        const std::string text = text_of(node);
        // A hit skips parsing the text and searching the neighbours. The VRF is part of the key,
        // since the same address may be a different neighbour in another VRF.
        for (const auto& [known_vrf, known_text, n] : found_neighbours_)
            if (known_vrf == vrf && known_text == text) return n;

        const cp_prefix address = host_of(node);
        for (size_t n = 0; n < plan.neighbours.size(); ++n)
            if (same(plan.neighbours[n].address, address) &&
                plan.interfaces[plan.neighbours[n].interface].vrf == vrf) {
                // The limit keeps the linear search above short; next hops beyond it are still
                // found, the slow way.
                if (found_neighbours_.size() < max_found_neighbours)
                    found_neighbours_.emplace_back(vrf, text, n);
                return n;
            }
        refuse(node, "{} is not a neighbour in VRF {}", text, vrf);
    }

    void read_route(const auto& keys) {
        router_plan::route added{prefix_of(keys["prefix"]), u16(keys.number("vrf", 0, max_vrf, 0))};
        if (!same(added.prefix, masked(added.prefix, added.prefix.length)))
            refuse(keys["prefix"], "{} has bits set beyond its length", text_of(keys["prefix"]));
        claim(keys["prefix"], added.prefix, added.vrf);
        keys.for_each("via", [&](const auto& item) { added.via.push_back(find_neighbour(item, added.vrf)); });
        // Where "via" is absent, the list is empty and keys["via"] throws first, saying that it is
        // missing.
        if (added.via.empty() || added.via.size() > max_next_hops)
            refuse(keys["via"], "a route has 1 to {} next hops", max_next_hops);
        plan.routes.push_back(std::move(added));
    }

    void read_vxlan(const toml::node& node) {
        const section keys(node, {"bridge", "vni", "source", "far_ends"});
        const auto required = [&](std::string_view key, i64 most) {
            // The lookup before the comma is there for its throw: it refuses a missing key, so
            // number() cannot fall back to 0.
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

    claimed_prefixes claimed_;
    static constexpr size_t max_found_neighbours = 64;
    std::vector<std::tuple<u16, std::string, size_t>> found_neighbours_;
};

}  // namespace

cp_prefix masked(cp_prefix prefix, u8 length) {
    prefix.length = length;
    // Each byte keeps 0 to 8 of its high bits. For length 20, byte 2 has 20 - 16 = 4: 0xff00 >> 4
    // is 0x0ff0, whose low byte 0xf0 is the mask. Byte 3 comes to -4, clamped to 0, and is
    // cleared.
    for (int byte = 0; byte < int(prefix.address.size()); ++byte)
        prefix.address[byte] &= 0xff00 >> std::clamp(length - 8 * byte, 0, 8);
    return prefix;
}

namespace {

toml::table parsed_file(const std::string& file, std::optional<std::string_view> text = std::nullopt) {
    try {
        return text ? toml::parse(*text, file) : toml::parse_file(file);
    } catch (const toml::parse_error& error) {
        throw control_error(fmt::format("{}: {}", place_of(error.source()), error.description()));
    }
}

std::optional<std::string> contents_of(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // Inserting an empty buffer fails the stream as well, so an empty file also gives nothing and
    // is left to the library.
    if (!(text << in.rdbuf())) return std::nullopt;
    return std::move(text).str();
}

// The route list reads the routes, and the library the rest of the file, unless the list cannot be sure
// to read them as the library would: then the library reads it all, and says what is wrong with it.
std::optional<router_plan> read_quickly(const std::string& file, progress_line* progress) {
    const std::optional<std::string> text = contents_of(file);
    if (!text) return std::nullopt;
    if (progress) progress->stage(fmt::format("reading {}", file), text->size(), progress_unit::bytes);
    const std::optional<route_list> listed = list_routes(file, *text, progress);
    if (!listed) return std::nullopt;
    // Without routes, the rest is the file as it stands.
    const std::string_view rest_text = listed->routes.empty() ? std::string_view(*text) : listed->rest;
    toml::table rest;
    try {
        rest = parsed_file(file, rest_text);
    } catch (const control_error&) {
        // The error is dropped, since read_plan then parses the whole file and the library reports
        // it from there.
        return std::nullopt;
    }
    if (listed->routes.empty()) return plan_reader(rest, nullptr, progress).plan;
    // Routes given in another form as well would be read in a different order, or not refused.
    if (rest.contains("route")) return std::nullopt;
    // A control_error from the reader is not caught here and ends the reading; only an empty
    // result sends read_plan to the library.
    return plan_reader(rest, &*listed, progress).plan;
}

}  // namespace

router_plan read_plan(const std::string& file, progress_line* progress, plan_reading how) {
    if (how == plan_reading::quick)
        if (std::optional<router_plan> plan = read_quickly(file, progress)) return std::move(*plan);
    if (progress) progress->stage(fmt::format("reading {}", file), 0, progress_unit::bytes);
    return plan_reader(parsed_file(file), nullptr, progress).plan;
}

}  // namespace fwd
