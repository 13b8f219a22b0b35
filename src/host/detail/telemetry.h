// What the telemetry socket's server takes from the endpoints: each path with the function that answers
// it, and the answer's text around its value.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fwd {

// The value under the path, as JSON of at most `room` bytes, or null.
using telemetry_value = std::function<std::optional<std::string>(std::string_view params, size_t room)>;

struct telemetry_path {
    std::string path, help;
    telemetry_value value;
    bool on_main_loop = true;  // else the socket's thread answers it: it reads nothing of the host's
};

const telemetry_path* find_telemetry_path(std::string_view path);
// What a value under the path may take of an answer.
size_t telemetry_room(std::string_view path);
// The answer in full, `{"PATH":VALUE}`.
std::string telemetry_answer(std::string_view path, const std::optional<std::string>& value);
// The first message to a client, as /info answers.
std::string telemetry_greeting();

}  // namespace fwd
