// Endpoints of the telemetry socket: what outside collectors and `dpdk-telemetry.py` read, as JSON, from
// `dpdk_telemetry.v2` in DPDK's runtime directory. The host serves that socket itself, in DPDK's protocol,
// with DPDK's own `/`, `/info`, `/help`, `/ethdev/list` and `/ethdev/stats`. An endpoint is declared in the
// file that owns its figures, beside the command that shows them, and both read them through one function:
//
//   const telemetry_endpoint limits{"/fwdhost/limits", "Each port's limit", [](telemetry_dict& out, auto) {
//       for (const auto& [port, limit] : limits) out.add(port, limit);
//       return maybe_error{};
//   }};
//
// The path and the keys may hold only letters, digits, '_' and '/'. A key with other characters is given
// with each of them as '_' (`vek-input` as `vek_input`); one that a dictionary has already gets a number.
//
// The socket's own thread reads the questions and writes the answers, and never waits for a client. The
// function runs on the main thread between two loops, as a command does, so it reads what the commands
// read; the client waits for that for at most a second (the main thread may hold the barrier meanwhile) and
// then has null.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"
#include "host/error.h"

namespace fwd {

// Every answer, the path around it included, fits in this many bytes, as DPDK's clients expect.
inline constexpr size_t TELEMETRY_ANSWER_BYTES = 16 << 10;

// The key under which an answer that is cut says so, with the number of its first entries that it gives
// whole. No key of a name is ever this one.
inline constexpr std::string_view TELEMETRY_CUT_KEY = "truncated";

// A JSON object being filled. What does not fit in the answer is left out, and the answer says so; an
// endpoint that goes through many rows stops once it is full().
class telemetry_dict {
public:
    struct entry;
    struct object;
    struct answer;
    telemetry_dict() = default;  // takes nothing
    telemetry_dict(object* of, answer* in) : object_(of), answer_(in) {}

    void add(std::string_view key, u64 value);
    void add(std::string_view key, std::string_view value);
    void add(std::string_view key, const char* value) { add(key, std::string_view(value)); }  // not as a bool
    void add(std::string_view key, bool value) { add(key, u64{value}); }
    // An object within this one.
    telemetry_dict dict(std::string_view key);
    bool full() const;

private:
    bool has_room(size_t bytes);

    object* object_ = nullptr;
    answer* answer_ = nullptr;
};

// `params` is what the client wrote after the path and a comma, or nothing.
using telemetry_function = std::function<maybe_error(telemetry_dict& out, std::string_view params)>;
// The names of an endpoint's rows, each of which it answers as its parameter.
using telemetry_names = std::function<std::vector<std::string>()>;

// An endpoint without `names` takes no parameter. One with them answers every row bare, as many as fit,
// one row for a name, and has a list form, `PATH/list`, which gives the names as a JSON list, from the Nth
// on for `PATH/list,N`.
struct telemetry_endpoint {
    telemetry_endpoint(std::string_view path, std::string_view help, telemetry_function function,
                       telemetry_names names = {});
};

// The key for a name, as telemetry_dict makes it.
std::string telemetry_key(std::string_view name);

// Text as a JSON string, quotes and all: what is not UTF-8 is given as U+FFFD.
std::string telemetry_json_string(std::string_view text);

// A client that asks nothing for this long on the host's clock is let go, as is the one that has waited
// longest when every place is taken and another comes.
inline constexpr double TELEMETRY_IDLE_SECONDS = 60;
inline constexpr size_t TELEMETRY_CLIENTS = 64;

// For benchmarks: the answers that the main loop has made, and the time-stamp ticks that they took of it;
// and the keys that their dictionaries compared to find those taken already.
struct telemetry_cost {
    u64 answers = 0, ticks = 0;
    u64 keys_compared = 0;
};
telemetry_cost telemetry_main_loop_cost();

}  // namespace fwd
