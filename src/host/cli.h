// The command line. A command is declared in the file that owns it:
//
//   const cli_command show_limit{"show limit", "show limit <port>", [](auto& in, auto& out) -> maybe_error {
//       u32 port = 0;
//       if (!in.match(port)) return in.unknown();
//       out.line("port {}: {}", port, limits[port]);
//       return {};
//   }};
//
// The longest path that the line begins with wins. Commands run on the main thread between two
// loops, while the other threads go on: one that needs them still holds a barrier_guard.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "host/error.h"
#include "host/parse.h"

namespace fwd {

struct cli_output {
    std::string text;

    // A long answer is made in pieces of about piece_bytes, so that the main loop goes on between them and
    // no more of it waits than a reader takes. The command checks its words, then hands the walk to
    // in_pieces: `next` adds entries until piece_full(), and returns whether any remain. The command
    // socket calls it again between passes of the main loop; any other caller, at once, to the end. What
    // `next` shows it looks up again at each piece, since the tables may change in between.
    static constexpr std::size_t piece_bytes = 64 << 10;
    using piece_function = std::function<bool(cli_output&)>;
    void in_pieces(piece_function next);
    bool piece_full() const { return text.size() >= piece_end; }

    // For the command socket: pieces are left to next_piece(), which makes one, while has_more().
    bool piecewise = false;
    bool has_more() const { return bool(more); }
    void next_piece();
    void drop_pieces() { more = nullptr; }

    // Appends exactly this.
    template <class... Args>
    void print(fmt::format_string<Args...> format, Args&&... args) {
        append(format, fmt::make_format_args(args...));
    }

    // Appends this, and a newline unless it ends with one.
    template <class... Args>
    void line(fmt::format_string<Args...> format, Args&&... args) {
        const std::size_t start = text.size();
        append(format, fmt::make_format_args(args...));
        if (text.size() == start || text.back() != '\n') text += '\n';
    }

private:
    void append(fmt::string_view format, fmt::format_args args);

    piece_function more;
    std::size_t piece_end = piece_bytes;
};

using cli_function = maybe_error (*)(unformat_input_t& in, cli_output& out);

struct cli_command {
    cli_command(std::string_view path, std::string_view short_help, cli_function function);
};

// Runs one line. The error is the command's own, or says that there is no such command.
maybe_error cli_run(std::string_view line, cli_output& out);

// The words that can complete the last, unfinished word of a line, in order.
std::vector<std::string> cli_complete(std::string_view line);

// What fwdctl prompts with.
std::string& cli_prompt();

}  // namespace fwd
