/*
 * Turns a line of text into a command call. Each cli_command, as it is constructed, adds its path
 * to one shared tree with a word on each branch. cli_run walks that tree and hands whatever
 * follows the longest complete path to that command's function; help and cli_complete walk it
 * through descend. Output gathers in a cli_output, where in_pieces runs a long answer to its end
 * or one piece at a time. A command has to be constructed before a line can name it.
 */
#include "host/cli.h"

#include <map>

#include "host/detail/lasting.h"

namespace fwd {

namespace {

// The commands form a tree of words.
struct command_word {
    std::map<std::string, command_word, std::less<>> further;
    std::string path;
    std::string short_help;
    cli_function function = nullptr;

    // Until a command is complete, a word may be cut short as long as it stays unique. After that it
    // could be an argument.
    const command_word* find(std::string_view word) const {
        const command_word* found = nullptr;
        for (const auto& [name, next] : further) {
            // The map is sorted, so an exact word comes before longer words that begin with it and
            // wins before they can make it ambiguous. With only "show" and "shutdown" here, "sho"
            // finds the first and "sh" finds nothing.
            if (name == word) return &next;
            if (word.empty() || function || !name.starts_with(word)) continue;
            if (found) return nullptr;
            found = &next;
        }
        return found;
    }
};

// Takes as many words as the tree has.
const command_word& descend(unformat_input_t& in) {
    const command_word* at = &lasting<command_word>();
    // Looks ahead on a copy, so the first word that the tree lacks stays in `in` for the caller to
    // judge.
    while (const command_word* const next = at->find(unformat_input_t(in).word())) {
        in.word();
        at = next;
    }
    return *at;
}

void list_commands(const command_word& at, cli_output& out) {
    if (at.function && at.short_help == at.path)
        out.line("{}", at.path);
    else if (at.function)
        out.line("{:<40} {}", at.path, at.short_help);
    for (const auto& [name, next] : at.further) list_commands(next, out);
}

const cli_command help{"help", "help [the first words of a command]", [](auto& in, auto& out) -> maybe_error {
                           const command_word& at = descend(in);
                           if (!in.at_end()) return in.unknown();
                           list_commands(at, out);
                           return {};
                       }};

}  // namespace

void cli_output::append(fmt::string_view format, fmt::format_args args) {
    text += fmt::vformat(format, args);
}

void cli_output::in_pieces(piece_function next) {
    more = std::move(next);
    if (piecewise) return next_piece();
    while (more) next_piece();
}

void cli_output::next_piece() {
    // Counted from what the text already holds, so unsent text does not shorten the new piece.
    piece_end = text.size() + piece_bytes;
    if (more && !more(*this)) more = nullptr;
}

cli_command::cli_command(std::string_view path, std::string_view short_help, cli_function function) {
    command_word* at = &lasting<command_word>();
    for (unformat_input_t words(path); !words.at_end();) {
        at = &at->further[std::string(words.word())];
        at->path.assign(path.data(), words.position());
    }
    at->short_help = short_help;
    at->function = function;
}

maybe_error cli_run(std::string_view line, cli_output& out) {
    unformat_input_t in(line), arguments = unformat_input_t::arguments(line);
    if (in.at_end()) return {};
    const command_word* at = &lasting<command_word>();
    const command_word* longest = nullptr;
    while (const command_word* const next = at->find(unformat_input_t(in).word())) {
        in.word();
        at = next;
        // The walk goes on, since a longer command may follow; if none does, this one gets the
        // rest of the line as it stood here.
        if (at->function) longest = at, arguments = unformat_input_t::arguments(in.rest());
    }
    if (longest) {
        // A command whose help is its path alone takes no arguments; any other must take all it is given.
        if (longest->short_help == longest->path && !arguments.at_end()) return arguments.unknown();
        maybe_error error = longest->function(arguments, out);
        // Words that the function left unread are an error even though it succeeded.
        if (!error) error = arguments.expect_end();
        if (error) out.drop_pieces();
        return error;
    }

    std::string choices;
    for (const auto& [name, next] : at->further) choices += (choices.empty() ? "" : ", ") + name;
    return failure("{}; {} one of: {}", *in.unknown(),
                   at->path.empty() ? "commands begin with" : fmt::format("after \"{}\" comes", at->path),
                   choices);
}

std::vector<std::string> cli_complete(std::string_view line) {
    // Without a blank, npos + 1 wraps to 0 and the whole line is the last word; "show li" gives 5.
    const size_t last_word = line.find_last_of(" \t") + 1;
    unformat_input_t in(line.substr(0, last_word));
    const command_word& at = descend(in);
    std::vector<std::string> words;
    // An unknown earlier word keeps `in` from its end, and then nothing is offered.
    for (const auto& [name, next] : at.further)
        if (in.at_end() && name.starts_with(line.substr(last_word))) words.push_back(name);
    return words;
}

std::string& cli_prompt() {
    static std::string prompt = "fwdhost> ";
    return prompt;
}

}  // namespace fwd
