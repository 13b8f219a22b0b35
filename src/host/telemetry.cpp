#include "host/telemetry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <variant>

#include <rte_telemetry.h>

#include "host/detail/lasting.h"
#include "host/detail/lifecycle.h"

namespace fwd {

// The main loop gathers the figures in these; DPDK's own records, which are large, are made and filled on
// the client's thread.
struct telemetry_dict::entry {
    std::string key;
    std::variant<u64, std::string, std::unique_ptr<std::vector<entry>>> value;
};

namespace {

constexpr auto MAIN_LOOP_WAIT = std::chrono::seconds(1);
constexpr size_t LONGEST_TEXT = RTE_TEL_MAX_STRING_LEN - 1;

using entries = std::vector<telemetry_dict::entry>;

struct endpoint {
    std::string path, help;
    telemetry_function function;
};

// Filled by static objects before the host starts; only read after that.
std::deque<endpoint>& endpoints() { return lasting<std::deque<endpoint>>(); }

// A client's question, on its thread's stack while it waits.
struct request {
    const endpoint& asked;
    std::string_view params;
    entries answer = {};
    enum { waiting, running, answered } state = waiting;
};

// Where the clients' threads leave their questions for the main loop.
struct desk {
    std::mutex lock;
    std::condition_variable done;
    std::vector<request*> waiting;
    std::atomic<bool> any_waiting{false};
};

void gather(request& asked) {
    telemetry_dict out(&asked.answer);
    if (const auto error = asked.asked.function(out, asked.params)) out.add("error", *error);
}

void fill(rte_tel_data* data, const entries& from) {
    rte_tel_data_start_dict(data);
    // What DPDK has no room for is not made at all.
    for (const auto& [key, value] :
         std::span(from).first(std::min<size_t>(from.size(), RTE_TEL_MAX_DICT_ENTRIES))) {
        const char* const name = key.c_str();
        if (const u64* number = std::get_if<u64>(&value)) {
            rte_tel_data_add_dict_u64(data, name, *number);
        } else if (const std::string* text = std::get_if<std::string>(&value)) {
            rte_tel_data_add_dict_string(data, name, text->c_str());
        } else if (rte_tel_data* const inner = rte_tel_data_alloc()) {
            fill(inner, *std::get<std::unique_ptr<entries>>(value));
            if (rte_tel_data_add_dict_container(data, name, inner, 0) != 0) rte_tel_data_free(inner);
        }
    }
}

// Called by DPDK on the client's thread.
int answer(const char* path, const char* params, rte_tel_data* data) {
    const auto found = std::ranges::find(endpoints(), std::string_view(path), &endpoint::path);
    if (found == endpoints().end()) return -EINVAL;
    request asked{*found, params ? params : ""};

    desk& desk = lasting<struct desk>();
    {
        std::unique_lock lock(desk.lock);
        desk.waiting.push_back(&asked);
        desk.any_waiting.store(true, std::memory_order_release);
        const auto is_answered = [&] { return asked.state == request::answered; };
        if (!desk.done.wait_for(lock, MAIN_LOOP_WAIT, is_answered) && asked.state == request::waiting) {
            std::erase(desk.waiting, &asked);
            return -EBUSY;
        }
        desk.done.wait(lock, is_answered);  // it runs already, and will not be long
    }
    fill(data, asked.answer);
    return 0;
}

bool is_key_character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '/';
}

}  // namespace

telemetry_endpoint::telemetry_endpoint(std::string_view path, std::string_view help,
                                       telemetry_function function) {
    endpoints().push_back({std::string(path), std::string(help), std::move(function)});
}

std::string telemetry_key(std::string_view name) {
    std::string key(name.substr(0, LONGEST_TEXT));
    std::ranges::replace_if(
        key, [](char c) { return !is_key_character(c); }, '_');
    return key.empty() ? "_" : key;
}

std::string telemetry_dict::key_for(std::string_view name) const {
    std::string key = telemetry_key(name);
    for (u32 number = 2; std::ranges::find(*entries_, key, &entry::key) != entries_->end(); number++)
        key = fmt::format("{}_{}", telemetry_key(name.substr(0, LONGEST_TEXT - 11)), number);
    return key;
}

void telemetry_dict::add(std::string_view key, u64 value) { entries_->push_back({key_for(key), value}); }

void telemetry_dict::add(std::string_view key, std::string_view value) {
    entries_->push_back({key_for(key), std::string(value.substr(0, LONGEST_TEXT))});
}

telemetry_dict telemetry_dict::dict(std::string_view key) {
    auto inner = std::make_unique<entries>();
    entries* const place = inner.get();
    entries_->push_back({key_for(key), std::move(inner)});
    return telemetry_dict(place);
}

telemetry_cost telemetry_main_loop_cost() { return lasting<telemetry_cost>(); }

void register_telemetry() {
    for (const endpoint& offered : endpoints())
        if (const int error = rte_telemetry_register_cmd(offered.path.c_str(), answer, offered.help.c_str()))
            host_warning("telemetry", fmt::format("{} is not offered: {}", offered.path, strerror(-error)));
}

void serve_telemetry() {
    desk& desk = lasting<struct desk>();
    if (!desk.any_waiting.load(std::memory_order_acquire)) return;
    std::vector<request*> taken;
    {
        const std::lock_guard lock(desk.lock);
        taken.swap(desk.waiting);
        desk.any_waiting.store(false, std::memory_order_relaxed);
        for (request* asked : taken) asked->state = request::running;
    }
    const u64 start = __builtin_ia32_rdtsc();
    for (request* asked : taken) gather(*asked);
    telemetry_cost& cost = lasting<telemetry_cost>();
    cost.answers += taken.size();
    cost.ticks += __builtin_ia32_rdtsc() - start;
    {
        const std::lock_guard lock(desk.lock);
        for (request* asked : taken) asked->state = request::answered;
    }
    desk.done.notify_all();
}

}  // namespace fwd
