// Endpoints of DPDK's telemetry: what outside collectors and `dpdk-telemetry.py` read from the socket in
// DPDK's runtime directory, as JSON. An endpoint is declared in the file that owns its figures, beside the
// command that shows them, and both read them through one function:
//
//   const telemetry_endpoint limits{"/fwdhost/limits", "Each port's limit", [](telemetry_dict& out, auto) {
//       for (const auto& [port, limit] : limits) out.add(port, limit);
//       return maybe_error{};
//   }};
//
// The path and the keys may hold only letters, digits, '_' and '/'. A key with other characters is given
// with each of them as '_' (`vek-input` as `vek_input`); one that a dictionary has already gets a number.
//
// DPDK answers each client on a thread of its own. The function runs on the main thread between two
// loops instead, as a command does, so it reads what the commands read; the client waits for that for at
// most a second (the main thread may hold the barrier meanwhile) and then has null.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"
#include "host/error.h"

namespace fwd {

// A JSON object being filled. DPDK holds 256 keys in one and 16 KiB in an answer: what is beyond is left
// out, so an endpoint with more to say takes a parameter that chooses a part.
class telemetry_dict {
public:
    struct entry;
    explicit telemetry_dict(std::vector<entry>* entries) : entries_(entries) {}

    void add(std::string_view key, u64 value);
    void add(std::string_view key, std::string_view value);
    void add(std::string_view key, const char* value) { add(key, std::string_view(value)); }  // not as a bool
    void add(std::string_view key, bool value) { add(key, u64{value}); }
    // An object within this one.
    telemetry_dict dict(std::string_view key);

private:
    std::string key_for(std::string_view key) const;

    std::vector<entry>* entries_;
};

// `params` is what the client wrote after the path and a comma, or nothing.
using telemetry_function = std::function<maybe_error(telemetry_dict& out, std::string_view params)>;

struct telemetry_endpoint {
    telemetry_endpoint(std::string_view path, std::string_view help, telemetry_function function);
};

// The key for a name, as telemetry_dict makes it.
std::string telemetry_key(std::string_view name);

// For benchmarks: the answers that the main loop has made, and the time-stamp ticks that they took of it.
struct telemetry_cost {
    u64 answers, ticks;
};
telemetry_cost telemetry_main_loop_cost();

}  // namespace fwd
