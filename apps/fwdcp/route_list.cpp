#include "route_list.h"

#include <algorithm>

#include "progress.h"

namespace fwd {

namespace {

constexpr bool is_space(char c) { return c == ' ' || c == '\t'; }

constexpr bool is_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// What the library takes in a comment or a string without asking more: tab and printable ASCII.
constexpr bool is_plain(char c) { return c == '\t' || (c >= 0x20 && c < 0x7f); }

// Where the library would be at the start of a line of the rest: inside a string of several lines, or an
// array that runs on. Only then can a line that begins with '[' be anything but a table's header.
class rest_state {
public:
    bool at_top() const { return !in_basic_ && !in_literal_ && depth_ == 0; }

    void scan(std::string_view line) {
        for (size_t at = 0; at < line.size();) {
            if (in_basic_ || in_literal_) {
                const char quote = in_basic_ ? '"' : '\'';
                if (in_basic_ && line[at] == '\\') {
                    at += 2;
                } else if (line.substr(at, 3) == std::string(3, quote)) {
                    at += 3;
                    // Up to two more quotes belong to the string.
                    for (int extra = 0; extra < 2 && at < line.size() && line[at] == quote; ++extra) ++at;
                    in_basic_ = in_literal_ = false;
                } else {
                    ++at;
                }
                continue;
            }
            const char c = line[at];
            if (c == '#') return;
            if (c == '"' || c == '\'') {
                if (line.substr(at, 3) == std::string(3, c)) {
                    (c == '"' ? in_basic_ : in_literal_) = true;
                    at += 3;
                    continue;
                }
                for (++at; at < line.size() && line[at] != c; ++at)
                    if (c == '"' && line[at] == '\\') ++at;
                ++at;
                continue;
            }
            if (c == '[' || c == '{') ++depth_;
            if ((c == ']' || c == '}') && depth_ > 0) --depth_;
            ++at;
        }
    }

private:
    bool in_basic_ = false, in_literal_ = false;
    int depth_ = 0;
};

class reader {
public:
    reader(std::string_view file, std::string_view text, progress_line* progress)
        : text_(text), progress_(progress) {
        out_.file = file;
        out_.rest.reserve(text.size() / 8);
        out_.routes.reserve(text.size() / 48);  // a route takes some 60 bytes
    }

    std::optional<route_list> run() {
        for (u32 step = 1; at_ < text_.size(); ++step) {
            if (rest_.at_top() && is_route_header(line_at(at_))) {
                if (!read_route()) return std::nullopt;
            } else {
                // As it stands, with its end: the library reads it.
                const size_t start = at_;
                rest_.scan(line_at(at_));
                next_line();
                out_.rest.append(text_.substr(start, at_ - start));
            }
            if (progress_ && step % 4096 == 0) progress_->advance(at_);
        }
        return std::move(out_);
    }

private:
    // The line from `from`, without its end: "\n", or "\r\n".
    std::string_view line_at(size_t from) const {
        const size_t end = std::min(text_.find('\n', from), text_.size());
        std::string_view line = text_.substr(from, end - from);
        if (line.ends_with('\r')) line.remove_suffix(1);
        return line;
    }

    void next_line() {
        at_ = std::min(text_.find('\n', at_), text_.size());
        if (at_ < text_.size()) ++at_;
        ++line_;
    }

    static size_t skip_space(std::string_view line, size_t at) {
        while (at < line.size() && is_space(line[at])) ++at;
        return at;
    }

    // Nothing, or a comment, from `at` to the end.
    static bool ends_cleanly(std::string_view line, size_t at) {
        at = skip_space(line, at);
        return at == line.size() || (line[at] == '#' && std::ranges::all_of(line.substr(at), is_plain));
    }

    static bool is_route_header(std::string_view line) {
        size_t at = skip_space(line, 0);
        if (line.substr(at, 2) != "[[") return false;
        at = skip_space(line, at + 2);
        if (line.substr(at, 5) != "route") return false;
        at = skip_space(line, at + 5);
        return line.substr(at, 2) == "]]" && ends_cleanly(line, at + 2);
    }

    // The table from its header to the next header, or to the end of the file.
    bool read_route() {
        listed_route& route = out_.routes.emplace_back(listed_route{.line = line_});
        out_.rest.push_back('\n');
        next_line();
        while (at_ < text_.size()) {
            const std::string_view line = line_at(at_);
            const size_t start = skip_space(line, 0);
            if (start < line.size() && line[start] == '[') return true;
            if (!ends_cleanly(line, start) && !read_key(route, line, start)) return false;
            out_.rest.push_back('\n');
            next_line();
        }
        return true;
    }

    // "key = value", and the rest of the line; an array may go on over the lines that follow.
    bool read_key(listed_route& route, std::string_view line, size_t at) {
        const size_t key_start = at;
        while (at < line.size() && is_key_char(line[at])) ++at;
        const std::string_view key = line.substr(key_start, at - key_start);
        listed_value* const value = key == "prefix" ? &route.prefix
                                    : key == "vrf"  ? &route.vrf
                                    : key == "via"  ? &route.via
                                                    : nullptr;
        if (!value || value->kind != listed_kind::absent) return false;
        at = skip_space(line, at);
        if (at == line.size() || line[at] != '=') return false;
        at = skip_space(line, at + 1);
        value->line = line_;
        if (at < line.size() && line[at] == '[') return read_list(*value, line, at + 1);
        return read_scalar(*value, line, at) && ends_cleanly(line, at);
    }

    // A string in quotes, or a decimal number; `at` moves past it.
    static bool read_scalar(listed_value& value, std::string_view line, size_t& at) {
        if (at == line.size()) return false;
        const char first = line[at];
        if (first == '"' || first == '\'') {
            if (line.substr(at, 3) == std::string(3, first)) return false;  // a string of several lines
            const size_t end = line.find(first, at + 1);
            if (end == std::string_view::npos) return false;
            value.text = line.substr(at + 1, end - at - 1);
            const auto plain = [&](char c) { return is_plain(c) && !(first == '"' && c == '\\'); };
            if (!std::ranges::all_of(value.text, plain)) return false;
            value.kind = listed_kind::text;
            at = end + 1;
            return true;
        }
        // 0, or up to 18 digits that do not begin with 0: no sign, underscore, base, fraction or date.
        size_t end = at;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
        const size_t digits = end - at;
        if (digits == 0 || digits > 18 || (first == '0' && digits > 1)) return false;
        if (end < line.size() && !is_space(line[end]) && line[end] != '#' && line[end] != ',' &&
            line[end] != ']')
            return false;
        value.number = 0;
        for (size_t n = at; n < end; ++n) value.number = value.number * 10 + (line[n] - '0');
        value.kind = listed_kind::number;
        at = end;
        return true;
    }

    // After the "[": strings, each followed by a comma but for the last, and "]". Blanks, comments and
    // new lines may come between.
    bool read_list(listed_value& value, std::string_view line, size_t at) {
        value.kind = listed_kind::list;
        value.first = out_.items.size();
        for (bool comma_due = false;;) {
            at = skip_space(line, at);
            if (at == line.size() || line[at] == '#') {
                if (!ends_cleanly(line, at)) return false;
                out_.rest.push_back('\n');
                next_line();
                if (at_ >= text_.size()) return false;
                line = line_at(at_);
                at = 0;
                continue;
            }
            if (line[at] == ']') break;
            if (comma_due) {
                if (line[at] != ',') return false;
                comma_due = false;
                ++at;
                continue;
            }
            listed_value item{.line = line_};
            if (line[at] != '"' && line[at] != '\'') return false;
            if (!read_scalar(item, line, at)) return false;
            out_.items.push_back(item);
            comma_due = true;
        }
        value.count = out_.items.size() - value.first;
        return ends_cleanly(line, at + 1);
    }

    std::string_view text_;
    progress_line* progress_;
    size_t at_ = 0;
    u32 line_ = 1;
    rest_state rest_;
    route_list out_;
};

}  // namespace

std::optional<route_list> list_routes(std::string_view file, std::string_view text, progress_line* progress) {
    return reader(file, text, progress).run();
}

}  // namespace fwd
