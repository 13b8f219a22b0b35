// The forms of text that the printers share: lines of one label and one value, and flowing lists.
#pragma once

#include "base/text.h"

namespace fwd {

// A chain of writes, which ends with the first that does not fit.
class entry_text {
public:
    explicit entry_text(std::span<char> buffer) : text_(buffer) {}

    void write(std::string_view text) {
        if (!text_.cut()) text_.append(text);
    }
    template <class... Args>
    void print(fmt::format_string<Args...> format, Args&&... args) {
        if (!text_.cut()) text_.print(format, std::forward<Args>(args)...);
    }
    int length() const { return static_cast<int>(text_.length()); }

private:
    bounded_text text_;
};

// Lines whose prefix and label together fill the label column.
class text_lines {
public:
    text_lines(entry_text& sink, std::string prefix) : text(sink), prefix_(std::move(prefix)) {}

    void number(std::string_view label, u32 value) const;
    void named(std::string_view label, u32 value, std::string_view name) const;
    void line(std::string_view label, std::string_view value) const;

    entry_text& text;

protected:
    std::string prefix_;
};

// Items that follow each other, in blocks that each begin on a new line. A name wraps to under the first
// item of its block, a value to the margin.
class item_list {
public:
    explicit item_list(entry_text& text) : text_(text) {}

    void block();
    void block(std::string_view title);

    void name(std::string_view word);
    void none_if_empty();
    // The names of the flags that are set.
    void flags(const auto& entry, auto... fields) { ((entry[fields] ? name(fields.name) : void()), ...); }

    template <class... Args>
    void value(fmt::format_string<Args...> format, Args&&... args) {
        begin_value();
        extend(format, std::forward<Args>(args)...);
    }
    template <class T>
    void value_unless_zero(fmt::format_string<T> format, T number) {
        if (number) value(format, std::move(number));
    }
    // More of the last item.
    template <class... Args>
    void extend(fmt::format_string<Args...> format, Args&&... args) {
        const int before = text_.length();
        text_.print(format, std::forward<Args>(args)...);
        line_length_ += text_.length() - before;
    }

private:
    static constexpr int wrap_after = 70;

    void begin_value();

    entry_text& text_;
    int line_length_ = 0, indentation_ = 0;
    bool has_item_ = false;
};

}  // namespace fwd
