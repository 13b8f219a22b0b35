// The endpoints of the telemetry socket, DPDK's own among them, and the JSON that they answer: the
// dictionaries that the host's and the plug-in's endpoints fill, cut where an answer is full, and text
// escaped so that every answer parses whatever bytes it holds.
#include "host/telemetry.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include <unistd.h>

#include <fmt/ranges.h>
#include <rte_ethdev.h>
#include <rte_version.h>

#include "host/detail/lasting.h"
#include "host/detail/telemetry.h"

namespace fwd {

struct telemetry_dict::entry {
    std::string key;
    // A nested dictionary is held by pointer, so its address stays the same when the entries
    // vector grows. telemetry_dict::dict hands that address out and relies on it.
    std::variant<u64, std::string, std::unique_ptr<object>> value;
};

struct telemetry_dict::object {
    // Every comparison of two keys comes here and is counted (telemetry_cost), so that the work of finding
    // a taken key can be read: the set compares a new key with hardly any other, where a walk through the
    // entries would compare it with each.
    struct counted_equal {
        bool operator()(const std::string& one, const std::string& other) const {
            lasting<telemetry_cost>().keys_compared++;
            return one == other;
        }
    };

    std::vector<entry> entries;
    // Can hold more than the entries do: the root's set also gets the reserved cut key, and a key
    // whose entry then found no room stays in it.
    std::unordered_set<std::string, std::hash<std::string>, counted_equal> keys;
    std::unordered_map<std::string, u32> next_number;  // for a key taken already, the number to try next
};

// The bytes counted are those of the text that the entries make, or a little more.
struct telemetry_dict::answer {
    object root;
    // `used` only grows and never passes `room`. Nested dictionaries charge the same pair, so the
    // limit holds for the answer as a whole.
    size_t room, used = 0;
    bool full = false;
    size_t whole = 0;  // once full: the entries of the root that are complete
};

namespace {

using dict_answer = telemetry_dict::answer;
using dict_object = telemetry_dict::object;

// In bytes, not characters. A cut may split a UTF-8 sequence, and the bytes left of it are then
// written as replacement escapes.
constexpr size_t LONGEST_TEXT = 127;

using endpoint = telemetry_path;

// Filled by static objects before the host starts; only read after that.
std::deque<endpoint>& endpoints() { return lasting<std::deque<endpoint>>(); }

// The pointer stays good when more endpoints are added, since push_back on a deque does not move
// its elements.
const endpoint* find_endpoint(std::string_view path) {
    const auto found = std::ranges::find(endpoints(), path, &endpoint::path);
    return found == endpoints().end() ? nullptr : &*found;
}

// JSON

bool is_key_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '/';
}

// The length of a well-formed UTF-8 sequence at the start of `text`, or 0.
size_t utf8_length(std::string_view text) {
    // Past the end this reads 0, which is no continuation byte, so a sequence cut short fails the
    // checks below without a length test of its own.
    const auto byte = [&](size_t n) { return n < text.size() ? u8(text[n]) : u8{0}; };
    const u8 lead = byte(0);
    const auto follows = [&](size_t n) { return (byte(n) & 0xC0) == 0x80; };
    // The leads 0xC0 and 0xC1 are left out because they could only begin overlong forms; above,
    // 0xF5 and higher would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const u8 second = byte(1);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F))
            return 0;  // overlong, surrogate
        return follows(1) && follows(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const u8 second = byte(1);
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
            return 0;  // overlong, too high
        return follows(1) && follows(2) && follows(3) ? 4 : 0;
    }
    return 0;
}

// A malformed byte is replaced alone and the scan resumes at the next one. The bytes E2 82 41 thus
// give two replacement escapes and then "A", because the third byte does not continue the
// sequence.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (size_t at = 0; at < text.size();) {
        const u8 c = u8(text[at]);
        if (c >= 0x80) {
            if (const size_t length = utf8_length(text.substr(at))) {
                out.append(text.substr(at, length));
                at += length;
            } else {
                out += "\\ufffd";
                at++;
            }
            continue;
        }
        if (c == '"' || c == '\\')
            out += '\\', out += char(c);
        else if (c < 0x20 || c == 0x7F)
            out += fmt::format("\\u{:04x}", c);
        else
            out += char(c);
        at++;
    }
    out += '"';
}

// What append_json_string writes of it.
size_t json_bytes(std::string_view text) {
    // Starts at 2 for the quotes. The cases below must change together with append_json_string, or
    // the room charged for a text no longer matches what is written. A text of "a", a quote and a
    // newline counts 2 + 1 + 2 + 6 = 11.
    size_t bytes = 2;
    for (size_t at = 0; at < text.size();) {
        const u8 c = u8(text[at]);
        const size_t length = c >= 0x80 ? utf8_length(text.substr(at)) : 0;
        bytes += length ? length : c >= 0x80 || c < 0x20 || c == 0x7F ? 6 : c == '"' || c == '\\' ? 2 : 1;
        at += length ? length : 1;
    }
    return bytes;
}

// Writes the first `count` entries and leaves the closing brace to the caller, so that dict_text
// can still put the cut's mark inside the object.
void append_object(std::string& out, const dict_object& object, size_t count) {
    out += '{';
    for (size_t n = 0; n < count; n++) {
        const auto& [key, value] = object.entries[n];
        if (n) out += ',';
        append_json_string(out, key);
        out += ':';
        if (const u64* number = std::get_if<u64>(&value))
            out += std::to_string(*number);
        else if (const std::string* text = std::get_if<std::string>(&value))
            append_json_string(out, *text);
        else {
            const dict_object& inner = *std::get<std::unique_ptr<dict_object>>(value);
            // Nested dictionaries are written in full: one that the cut interrupted belongs to a
            // root entry beyond `count` and is not reached.
            append_object(out, inner, inner.entries.size());
            out += '}';
        }
    }
}

// The answer's text of a dictionary, which says so if it was cut.
std::string dict_text(const dict_answer& answer) {
    std::string out;
    out.reserve(answer.used + 64);
    const size_t count = answer.full ? answer.whole : answer.root.entries.size();
    append_object(out, answer.root, count);
    if (answer.full) {
        // With no complete entry there is nothing to separate, and the mark stands alone with the
        // number 0.
        out += count ? "," : "";
        append_json_string(out, TELEMETRY_CUT_KEY);
        out += ':' + std::to_string(count);
    }
    out += '}';
    return out;
}

// The part of an answer that its path and the cut's mark leave.
size_t room_for_value(std::string_view path) {
    // The 3 are the outer braces and the colon that answer_text writes. Beside the quoted mark,
    // dict_text adds two braces, a comma and a colon, so the 24 leaves 20 digits for the count.
    const size_t around = json_bytes(path) + 3 + TELEMETRY_CUT_KEY.size() + 2 + 24;
    // The minimum keeps the unsigned subtraction from wrapping: a path too long for the answer
    // leaves a room of 0.
    return TELEMETRY_ANSWER_BYTES - std::min(around, TELEMETRY_ANSWER_BYTES);
}

// `value` is put in as it is and must be JSON already. An endpoint that gave no value is answered
// with null.
std::string answer_text(std::string_view path, const std::optional<std::string>& value) {
    std::string out = "{";
    append_json_string(out, path);
    out += ':' + value.value_or("null") + '}';
    return out;
}

// A JSON list of the names from the `from`th on, as many as fit.
std::string names_page(const std::vector<std::string>& names, size_t from, size_t room) {
    std::string out = "[";
    for (size_t n = from; n < names.size(); n++) {
        std::string name;
        append_json_string(name, names[n].substr(0, LONGEST_TEXT));
        // The 2 are a comma and the closing bracket. With `["a"` written, the name `"b"` needs 4 +
        // 3 + 2 = 9 bytes, the length of `["a","b"]`. A reader gets the next page by adding the
        // count of names received to `from`; a `from` past the end gives an empty list.
        if (out.size() + name.size() + 2 > room) break;
        if (n > from) out += ',';
        out += name;
    }
    return out + ']';
}

std::optional<size_t> number(std::string_view text) {
    size_t value = 0;
    // Nine digits at most, so the value stays below 1,000,000,000 and the sum below needs no
    // overflow check.
    if (text.empty() || text.size() > 9) return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + size_t(c - '0');
    }
    return value;
}

std::optional<std::string> dict_value(const telemetry_function& function, std::string_view params,
                                      size_t room) {
    dict_answer answer{.room = room};
    // Reserves the mark's key without an entry, so that a key of the endpoint's that comes out the
    // same is numbered instead of standing twice in a cut answer.
    answer.root.keys.emplace(TELEMETRY_CUT_KEY);
    telemetry_dict out(&answer.root, &answer);
    if (const maybe_error error = function(out, params)) {
        // A refusal starts from a fresh answer: what the function had added before it failed is
        // dropped, and the error has the whole room to itself.
        dict_answer refusal{.room = room};
        telemetry_dict(&refusal.root, &refusal).add("error", *error);
        return dict_text(refusal);
    }
    return dict_text(answer);
}

// The same shape as the refusal that dict_value makes, so a client finds both kinds of error under
// one key.
std::string error_value(std::string_view text) {
    std::string out = "{\"error\":";
    append_json_string(out, text.substr(0, LONGEST_TEXT));
    return out + '}';
}

// The first endpoint with a path keeps it; a later one is dropped without a word.
void add_endpoint(endpoint offered) {
    if (!find_endpoint(offered.path)) endpoints().push_back(std::move(offered));
}

// DPDK's own

std::optional<std::string> info_value(std::string_view, size_t) {
    return fmt::format(R"({{"version":"{}","pid":{},"max_output_len":{}}})", rte_version(), getpid(),
                       TELEMETRY_ANSWER_BYTES);
}

std::optional<std::string> ethdev_list(std::string_view, size_t room) {
    std::string out = "[";
    u16 port = 0;
    RTE_ETH_FOREACH_DEV(port) {
        const std::string id = std::to_string(port);
        if (out.size() + id.size() + 2 > room) break;
        // Looks at the text rather than the port number to place the comma, since the ports may
        // have gaps: ports 1 and 3 give [1,3].
        out += (out.size() > 1 ? "," : "") + id;
    }
    return out + ']';
}

std::optional<std::string> ethdev_stats(std::string_view params, size_t) {
    const std::optional<size_t> port = number(params);
    rte_eth_stats stats;
    // The range is tested before the cast to u16, which would otherwise turn 65536 into port 0.
    // Each of these failures becomes a null in the answer.
    if (!port || *port >= RTE_MAX_ETHPORTS || !rte_eth_dev_is_valid_port(u16(*port)) ||
        rte_eth_stats_get(u16(*port), &stats) != 0)
        return std::nullopt;
    std::string out = fmt::format(
        R"({{"ipackets":{},"opackets":{},"ibytes":{},"obytes":{},"imissed":{},"ierrors":{},"oerrors":{},)"
        R"("rx_nombuf":{})",
        stats.ipackets, stats.opackets, stats.ibytes, stats.obytes, stats.imissed, stats.ierrors,
        stats.oerrors, stats.rx_nombuf);
    // The array is taken by reference with its length, so that join sees every queue counter and
    // not a bare pointer.
    const auto queues = [&](std::string_view name, const u64(&counts)[RTE_ETHDEV_QUEUE_STAT_CNTRS]) {
        out += fmt::format(R"(,"{}":[{}])", name, fmt::join(counts, ","));
    };
    queues("q_ipackets", stats.q_ipackets);
    queues("q_opackets", stats.q_opackets);
    queues("q_ibytes", stats.q_ibytes);
    queues("q_obytes", stats.q_obytes);
    queues("q_errors", stats.q_errors);
    return out + '}';
}

std::optional<std::string> list_value(std::string_view, size_t room) {
    std::vector<std::string> paths;
    for (const endpoint& offered : endpoints()) paths.push_back(offered.path);
    // Endpoints are kept in the order in which they registered; sorting a copy of their paths
    // makes the list independent of that order.
    std::ranges::sort(paths);
    return names_page(paths, 0, room);
}

std::optional<std::string> help_value(std::string_view params, size_t) {
    // Asked bare, this gives its own help as a plain string. Asked about "/info", it gives an
    // object with that path as the key, and for an unknown path no value at all.
    const endpoint* const asked = find_endpoint(params.empty() ? "/help" : params);
    if (!asked) return std::nullopt;
    std::string out;
    if (!params.empty()) {
        out = "{";
        append_json_string(out, asked->path);
        out += ':';
    }
    append_json_string(out, asked->help);
    return params.empty() ? out : out + '}';
}

// An endpoint that takes no parameter refuses one, rather than answer as if asked bare.
telemetry_value bare(std::string path, telemetry_value function) {
    return [path = std::move(path), function](std::string_view params, size_t room) {
        // The explicit optional gives both returns the same type, which the lambda's deduced
        // return type requires.
        if (!params.empty()) return std::optional(error_value(fmt::format("{} takes no parameter", path)));
        return function(params, room);
    };
}

const bool dpdk_endpoints = [] {
    add_endpoint(
        {"/", "Returns list of available commands, Takes no parameters", bare("/", list_value), false});
    add_endpoint({"/info", "Returns DPDK Telemetry information. Takes no parameters",
                  bare("/info", info_value), false});
    add_endpoint({"/help", "Returns help text for a command. Parameters: string command", help_value, false});
    add_endpoint({"/ethdev/list", "Returns list of available ethdev ports. Takes no parameters",
                  bare("/ethdev/list", ethdev_list)});
    add_endpoint(
        {"/ethdev/stats", "Returns the common stats for a port. Parameters: int port_id", ethdev_stats});
    return true;
}();

}  // namespace

telemetry_endpoint::telemetry_endpoint(std::string_view path, std::string_view help,
                                       telemetry_function function, telemetry_names names) {
    // Without names the endpoint takes no parameter. With them, a second endpoint at PATH/list is
    // registered too, and the function itself has to deal with an empty parameter.
    if (!names) {
        add_endpoint({std::string(path), std::string(help),
                      [path = std::string(path), function](std::string_view params, size_t room) {
                          if (!params.empty())
                              return std::optional(error_value(fmt::format("{} takes no parameter", path)));
                          return dict_value(function, params, room);
                      }});
        return;
    }
    add_endpoint({std::string(path), std::string(help), [function](std::string_view params, size_t room) {
                      return dict_value(function, params, room);
                  }});
    add_endpoint({fmt::format("{}/list", path),
                  fmt::format("The names that {} takes, as a list; with a number N, from the Nth on", path),
                  [names](std::string_view params, size_t room) -> std::optional<std::string> {
                      // Names are numbered from 0, so the parameter "3" starts at the fourth one.
                      const std::optional<size_t> from = params.empty() ? 0 : number(params);
                      if (!from) return error_value("the parameter is the number of the first name to give");
                      // The names are asked for anew at each request, so pages read one after
                      // another can differ if the names change in between.
                      return names_page(names(), *from, room);
                  }});
}

// Works byte by byte, so a two-byte character becomes two underscores, and different names can
// meet: "a.b" and "a-b" both give "a_b", which key_for then tells apart. The result never needs
// escaping, which is why its size can be charged as it stands.
std::string telemetry_key(std::string_view name) {
    std::string key(name.substr(0, LONGEST_TEXT));
    std::ranges::replace_if(
        key, [](char c) { return !is_key_character(c); }, '_');
    return key.empty() ? "_" : key;
}

std::string telemetry_json_string(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

// A dictionary without an answer, as dict() returns once there is no room, counts as full. Callers
// can go on adding to it without a check, and nothing happens.
bool telemetry_dict::full() const { return !answer_ || answer_->full; }

// Once something does not fit, nothing more is taken: what was begun stays out whole.
bool telemetry_dict::has_room(size_t bytes) {
    if (full()) return false;
    // Success also charges the bytes, so the caller has to add the entry that it asked for.
    if (answer_->used + bytes <= answer_->room) {
        answer_->used += bytes;
        return true;
    }
    answer_->full = true;
    // If a nested dictionary ran out of room, the root's last entry is the one that holds it and
    // is not counted: with three root entries, the third still being filled, `whole` is 2. This
    // relies on a nested dictionary being finished before the root gets its next entry.
    answer_->whole = answer_->root.entries.size() - (object_ == &answer_->root ? 0 : 1);
    return false;
}

// A key that the object has already is given a number: the next one that it has not.
namespace {

std::string key_for(telemetry_dict::object& object, std::string_view name) {
    std::string key = telemetry_key(name);
    if (object.keys.insert(key).second) return key;
    // Numbers start at 2 and are remembered per key, so many repeats do not try the used ones
    // again. Adding "a" three times gives "a", "a_2" and "a_3"; if "a_2" had been added under that
    // name before, the loop would step over it.
    u32& next = object.next_number.try_emplace(key, 2).first->second;
    // The 11 bytes make way for the underscore and the ten digits that a u32 can have, so a
    // numbered key stays within LONGEST_TEXT.
    const std::string stem = telemetry_key(name.substr(0, LONGEST_TEXT - 11));
    for (;; next++)
        if (std::string numbered = fmt::format("{}_{}", stem, next); object.keys.insert(numbered).second)
            return next++, numbered;
}

}  // namespace

// The key is counted as it is written, with the number that a key taken already is given.
void telemetry_dict::add(std::string_view key, u64 value) {
    if (full()) return;
    std::string written = key_for(*object_, key);
    // The 4 are the key's quotes, the colon and a comma: "rx" with 15 is charged 2 + 4 + 2 = 8
    // bytes. The first entry has no comma, so the count can be slightly high but not low.
    if (!has_room(written.size() + 4 + fmt::formatted_size("{}", value))) return;
    object_->entries.push_back({std::move(written), value});
}

void telemetry_dict::add(std::string_view key, std::string_view value) {
    if (full()) return;
    // Cut before it is measured, so that the bytes charged are those of the text that is kept.
    value = value.substr(0, LONGEST_TEXT);
    std::string written = key_for(*object_, key);
    if (!has_room(written.size() + 4 + json_bytes(value))) return;
    object_->entries.push_back({std::move(written), std::string(value)});
}

telemetry_dict telemetry_dict::dict(std::string_view key) {
    if (full()) return {};
    std::string written = key_for(*object_, key);
    // As in add, with 2 more for the braces. They are charged now, so closing the dictionary later
    // needs no room of its own.
    if (!has_room(written.size() + 6)) return {};
    auto inner = std::make_unique<object>();
    // Taken before the move below leaves `inner` empty. The entry owns the object, so the returned
    // dictionary must not be used after the answer is gone.
    object* const place = inner.get();
    object_->entries.push_back({std::move(written), std::move(inner)});
    return telemetry_dict(place, answer_);
}

telemetry_cost telemetry_main_loop_cost() { return lasting<telemetry_cost>(); }

const telemetry_path* find_telemetry_path(std::string_view path) { return find_endpoint(path); }
size_t telemetry_room(std::string_view path) { return room_for_value(path); }
std::string telemetry_answer(std::string_view path, const std::optional<std::string>& value) {
    return answer_text(path, value);
}
// info_value gives a value on every call, so the result can be dereferenced unchecked.
std::string telemetry_greeting() { return *info_value("", 0); }

}  // namespace fwd
