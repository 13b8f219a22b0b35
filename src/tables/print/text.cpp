#include "tables/print/text.h"

namespace fwd {

namespace {

size_t label_width(std::string_view prefix) {
    constexpr size_t label_column = 35;
    return prefix.size() < label_column ? label_column - prefix.size() : 0;
}

}  // namespace

void text_lines::number(std::string_view label, u32 value) const {
    text.print("{0}{1:<{2}}= {3:11} ({3:#x})\n", prefix_, label, label_width(prefix_), value);
}

void text_lines::named(std::string_view label, u32 value, std::string_view name) const {
    text.print("{0}{1:<{2}}= {3:11} ({3:#x}) ({4})\n", prefix_, label, label_width(prefix_), value, name);
}

void text_lines::line(std::string_view label, std::string_view value) const {
    text.print("{}{:<{}}= {}\n", prefix_, label, label_width(prefix_), value);
}

void item_list::block() {
    text_.write("\n");
    line_length_ = indentation_ = 0;
    has_item_ = false;
}

void item_list::block(std::string_view title) {
    block();
    extend("{}: ", title);
    indentation_ = line_length_;
}

void item_list::name(std::string_view word) {
    if (line_length_ > wrap_after) {
        text_.write(",\n");
        line_length_ = 0;
        extend("{:{}}", "", indentation_);
    } else if (has_item_) {
        extend(", ");
    }
    extend("{}", word);
    has_item_ = true;
}

void item_list::none_if_empty() {
    if (!has_item_) name("None");
}

void item_list::begin_value() {
    if (line_length_ > wrap_after) {
        text_.write(",");
        text_.write("\n");
        line_length_ = 0;
    } else if (has_item_) {
        extend(", ");
    }
    has_item_ = true;
}

}  // namespace fwd
