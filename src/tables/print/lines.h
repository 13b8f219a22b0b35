// The fields of a record as lines, each labelled with the field's own name:
//
//     out(f::valid, f::vrf_id);                    // numbers, or the text of an IPv6 address
//     out(dotted{f::nexthop}, as("id", f::stats)); // an IPv4 address; another label
//     out.heading("GRE:\n")(f::gre_key);           // indented
//     out.under("  v4: ")(f::acl_info);            // a nested record, as its `show` has it
//     out.path(f::child_ca_cfg)(cfg::exceed_color) // labelled "child_ca_cfg.exceed_color"
#pragma once

#include <algorithm>

#include "tables/label.h"
#include "tables/print/text.h"

namespace fwd {

template <class Field>
constexpr Field as(std::string_view label, Field) {
    return {label};
}

// An IPv4 address, from its most significant byte.
template <class Field>
struct dotted {
    Field field;
};
template <class Field>
dotted(Field) -> dotted<Field>;

// An IPv4 address in a little-endian field, from the byte that is stored first.
template <class Field>
struct dotted_as_stored {
    Field field;
};
template <class Field>
dotted_as_stored(Field) -> dotted_as_stored<Field>;

// A big-endian field, as the number that the machine reads there.
template <class Field>
struct unswapped {
    Field field;
};
template <class Field>
unswapped(Field) -> unswapped<Field>;

template <class Record>
class lines : public text_lines {
public:
    lines(entry_text& sink, const Record& source, std::string prefix = "")
        : text_lines(sink, std::move(prefix)), entry(source) {}
    lines(const text_lines& form, const Record& source) : text_lines(form), entry(source) {}
    // The entry is a copy of `data`, cut or zero-extended.
    lines(entry_text& sink, bytes_view data) : text_lines(sink, ""), entry{} {
        std::copy_n(data.data(), std::min(data.size(), sizeof entry), reinterpret_cast<u8*>(&entry));
    }

    auto operator[](auto field) const { return entry[field]; }
    void operator()(auto... fields) const { (put(fields), ...); }

    lines under(std::string prefix) const { return {text, entry, std::move(prefix)}; }
    lines indented() const { return under("  "); }
    lines heading(std::string_view title) const {
        text.write(title);
        return indented();
    }
    template <class Other>
    lines<Other> of(const Other& other) const {
        return {text, other, prefix_};
    }
    auto path(auto field) const { return of(entry[field]).under(prefix_ + std::string(field.name) + '.'); }

    Record entry;

private:
    void put(auto field) const {
        using type = decltype(entry[field]);
        if constexpr (std::is_scalar_v<type>)
            number(field.name, entry[field]);
        else if constexpr (std::is_same_v<type, ipv6_addr_t>)
            line(field.name, ipv6_text(entry[field]));
        else
            show(of(entry[field]));
    }
    template <class Field>
    void put(dotted<Field> address) const {
        line(address.field.name, ipv4_text(entry[address.field]));
    }
    template <class Field>
    void put(dotted_as_stored<Field> address) const {
        line(address.field.name, ipv4_text(byteswap(entry[address.field])));
    }
    template <class Field>
    void put(unswapped<Field> word) const {
        number(word.field.name, byteswap(entry[word.field]));
    }
};

inline void show(const lines<mpls_label_st>& out) {
    out(mpls_label_st::eos, mpls_label_st::exp, mpls_label_st::label);
}

}  // namespace fwd
