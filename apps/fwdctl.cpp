// fwdctl: the host's command line, for one command or as a prompt.
#include <cstring>
#include <iostream>
#include <sstream>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <editline/readline.h>
#include <fmt/core.h>

#include "base/files.h"
#include "host/cli_protocol.h"

namespace {

using namespace fwd;

std::string socket_path = "/run/fwd/cli.sock";

// An empty error means that the command succeeded.
struct answer {
    std::string text;
    std::string error;
};

// The text of a long answer goes to `stream` as it comes, when one is given.
answer ask(cli_request_e kind, std::string line, std::ostream* stream = nullptr) {
    // The newline ends the request, so those inside the line become spaces and just the last one
    // remains.
    std::ranges::replace(line, '\n', ' ');
    const std::string request = char(kind) + line + '\n';
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    // The last byte keeps the zero it was initialised with, so the path is always terminated.
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    const unique_fd host(socket(AF_UNIX, SOCK_STREAM, 0));
    // With MSG_NOSIGNAL, a host that has closed the connection gives an error here and not a
    // SIGPIPE that ends the program.
    if (connect(host.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        send(host.get(), request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        return {"",
                fmt::format(
                    "cannot reach the host at {} ({}); start fwdhost, or give its cli-listen path with -s",
                    socket_path, std::strerror(errno))};

    // The host answers with the text, a zero byte and the error, then closes: "done", zero,
    // nothing more is a success with the text "done".
    std::string all;
    size_t end = std::string::npos;
    char piece[65536];
    for (ssize_t got = 0; (got = read(host.get(), piece, sizeof piece)) > 0;) {
        all.append(piece, got);
        // Only the piece just read is searched, as those before it held no zero byte.
        if (end == std::string::npos) end = all.find('\0', all.size() - got);
        // A piece without the zero byte is passed on and dropped from `all`. What is returned is
        // then just the text not yet streamed, so show() can print it without repeating any.
        if (stream && end == std::string::npos) *stream << std::exchange(all, {});
    }
    // The connection ended before the zero byte, so even an answer with text counts as failed.
    if (end == std::string::npos) return {all, "the host went away before it had answered"};
    return {all.substr(0, end), all.substr(end + 1)};
}

// Prints an answer, and says whether it was a success.
bool show(const answer& answer) {
    // Flushed first, so that the text comes before the error when both go to one terminal.
    std::cout << answer.text << std::flush;
    if (!answer.error.empty()) std::cerr << answer.error << (answer.error.ends_with('\n') ? "" : "\n");
    return answer.error.empty();
}

// The line editor calls this with state 0 for the first candidate, and again until there is none.
char* next_completion(const char*, int state) {
    // Static, because one request fetches all the candidates and each later call takes the next
    // word.
    static std::istringstream words;
    // Only the line up to the cursor is sent. If the host cannot be reached, the text is empty and
    // there are no candidates.
    if (state == 0) words = std::istringstream(ask(CLI_COMPLETE, {rl_line_buffer, size_t(rl_point)}).text);
    std::string word;
    // The line editor frees each candidate, hence a copy from malloc.
    return words >> word ? strdup(word.c_str()) : nullptr;
}

bool prompt() {
    // This fetches the text of the prompt, and also finds out before the first line is typed
    // whether the host can be reached.
    const answer greeting = ask(CLI_PROMPT, "");
    if (!greeting.error.empty()) return show(greeting);
    std::cout << "Tab completes a word, a line that ends in ? lists commands, and quit leaves.\n";
    rl_completion_entry_function = next_completion;
    // readline returns null at the end of input, which ends the loop, and otherwise a line that
    // the caller must free.
    while (const std::unique_ptr<char, decltype(&free)> typed{readline(greeting.text.c_str()), free}) {
        const std::string line = typed.get();
        if (line == "quit" || line == "exit") break;
        if (!line.empty()) add_history(line.c_str());
        // "show ?" is sent as "help show ". The result of show() is dropped, so a failed command
        // does not end the prompt.
        show(
            ask(CLI_RUN, line.ends_with('?') ? "help " + line.substr(0, line.size() - 1) : line, &std::cout));
    }
    return true;
}

// Commands from a file or a pipe, up to the first that fails.
bool script() {
    for (std::string line; std::getline(std::cin, line);)
        if (!show(ask(CLI_RUN, line, &std::cout))) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app("Runs a command on fwdhost (\"help\" lists them), or without one prompts for commands.");
    app.set_version_flag("--version", "fwdctl " FWD_VERSION);
    app.add_option("-s,--socket", socket_path, "The host's cli-listen path")->capture_default_str();
    // Parsing stops at the first word that is not fwdctl's own, so options that follow it stay
    // part of the host's command.
    app.prefix_command();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // exit() prints the message and gives 0 for --help and --version; any other code becomes
        // 1.
        return app.exit(error) ? 1 : 0;
    }

    std::string line;
    // The shell has split the command into words, which are joined again: show version becomes
    // "show version ".
    for (const std::string& word : app.remaining()) line += word + ' ';
    const bool succeeded = !line.empty()          ? show(ask(CLI_RUN, line, &std::cout))
                           : isatty(STDIN_FILENO) ? prompt()
                                                  : script();
    return succeeded ? 0 : 1;
}
