#include "host/telemetry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <rte_telemetry.h>

#include "host/detail/lasting.h"
#include "host/detail/lifecycle.h"

namespace fwd {

namespace {

constexpr auto MAIN_LOOP_WAIT = std::chrono::seconds(1);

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
    rte_tel_data* data;
    enum { waiting, running, answered } state = waiting;
};

// Where the clients' threads leave their questions for the main loop.
struct desk {
    std::mutex lock;
    std::condition_variable done;
    std::vector<request*> waiting;
    std::atomic<bool> any_waiting{false};
};

void fill(const endpoint& asked, std::string_view params, rte_tel_data* data) {
    rte_tel_data_start_dict(data);
    telemetry_dict out(data);
    if (const auto error = asked.function(out, params)) out.add("error", *error);
}

// Called by DPDK on the client's thread.
int answer(const char* path, const char* params, rte_tel_data* data) {
    const auto found = std::ranges::find(endpoints(), std::string_view(path), &endpoint::path);
    if (found == endpoints().end()) return -EINVAL;
    request asked{*found, params ? params : "", data};

    desk& desk = lasting<struct desk>();
    std::unique_lock lock(desk.lock);
    desk.waiting.push_back(&asked);
    desk.any_waiting.store(true, std::memory_order_release);
    const auto is_answered = [&] { return asked.state == request::answered; };
    if (!desk.done.wait_for(lock, MAIN_LOOP_WAIT, is_answered) && asked.state == request::waiting) {
        std::erase(desk.waiting, &asked);
        return -EBUSY;
    }
    desk.done.wait(lock, is_answered);  // it runs already, and will not be long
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
    std::string key(name.substr(0, RTE_TEL_MAX_STRING_LEN - 1));
    std::ranges::replace_if(key, [](char c) { return !is_key_character(c); }, '_');
    return key.empty() ? "_" : key;
}

telemetry_dict::telemetry_dict(rte_tel_data* data) : data_(data) {}

std::string telemetry_dict::key_for(std::string_view name) {
    std::string key = telemetry_key(name);
    for (u32 number = 2; std::ranges::find(keys_, key) != keys_.end(); number++)
        key = fmt::format("{}_{}", telemetry_key(name.substr(0, RTE_TEL_MAX_STRING_LEN - 12)), number);
    keys_.push_back(key);
    return key;
}

void telemetry_dict::add(std::string_view key, u64 value) {
    if (!data_) return;
    rte_tel_data_add_dict_u64(data_, key_for(key).c_str(), value);
}

void telemetry_dict::add(std::string_view key, std::string_view value) {
    if (!data_) return;
    const std::string text(value.substr(0, RTE_TEL_MAX_STRING_LEN - 1));
    rte_tel_data_add_dict_string(data_, key_for(key).c_str(), text.c_str());
}

void telemetry_dict::add(std::string_view key, const std::vector<std::string>& values) {
    rte_tel_data* const list = data_ ? rte_tel_data_alloc() : nullptr;
    if (!list) return;
    rte_tel_data_start_array(list, RTE_TEL_STRING_VAL);
    for (const std::string& value : values)
        rte_tel_data_add_array_string(list, value.substr(0, RTE_TEL_MAX_STRING_LEN - 1).c_str());
    if (rte_tel_data_add_dict_container(data_, key_for(key).c_str(), list, 0) != 0) rte_tel_data_free(list);
}

// Where there is no room, what is added to it is left out.
telemetry_dict telemetry_dict::dict(std::string_view key) {
    if (!data_) return telemetry_dict(nullptr);
    rte_tel_data* const inner = rte_tel_data_alloc();
    if (inner) rte_tel_data_start_dict(inner);
    if (inner && rte_tel_data_add_dict_container(data_, key_for(key).c_str(), inner, 0) == 0)
        return telemetry_dict(inner);
    rte_tel_data_free(inner);
    return telemetry_dict(nullptr);
}

maybe_error run_telemetry_endpoint(std::string_view path, std::string_view params, rte_tel_data* data) {
    const auto found = std::ranges::find(endpoints(), path, &endpoint::path);
    if (found == endpoints().end()) return failure("there is no endpoint {}", path);
    fill(*found, params, data);
    return {};
}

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
    for (request* asked : taken) fill(asked->asked, asked->params, asked->data);
    {
        const std::lock_guard lock(desk.lock);
        for (request* asked : taken) asked->state = request::answered;
    }
    desk.done.notify_all();
}

}  // namespace fwd
