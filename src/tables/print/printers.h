// The rows that say how each table prints. Every family of tables has its own list.
#pragma once

#include "tables/print/lines.h"
#include "tables/table.h"

namespace fwd {

struct printer_row {
    str_numbers_en number;
    void (*print)(entry_text& text, bytes_view data, u32 index);
};

using printer_list = std::span<const printer_row>;

// The families whose tables print. Each folder's print.cpp defines `const printer_list FAMILY_printers`;
// dispatch.cpp gathers them.
// clang-format off
#define FWD_PRINTER_FAMILIES(X) \
    X(acl) X(adjacency) X(bfd) X(bridge) X(cfm) X(global) X(inject) X(intf_hash) X(ipmc) X(l2_services) \
    X(l2mc) X(lag) X(ldi) X(leaf) X(mac) X(monitor) X(mvpn) X(nsh) X(policing) X(port) X(punt) X(qos) \
    X(replication) X(rpf) X(srv6) X(subscriber) X(tunnel) X(uidb) X(xid)
// clang-format on
#define FWD_DECLARE_PRINTERS(name) extern const printer_list name##_printers;
FWD_PRINTER_FAMILIES(FWD_DECLARE_PRINTERS)
#undef FWD_DECLARE_PRINTERS

template <class Record>
void run_printer(void (*print)(const lines<Record>&), entry_text& text, bytes_view data, u32) {
    print({text, data});
}
template <class Record>
void run_printer(void (*print)(const lines<Record>&, u32), entry_text& text, bytes_view data, u32 index) {
    print({text, data}, index);
}

// clang-format off
// A table that `function` prints.
#define PRINTED_BY(number, function) \
    {number, [](entry_text& text, bytes_view data, u32 index) { run_printer(function, text, data, index); }}
#define PRINTER(number) PRINTED_BY(number, snprintf__##number)

// A table whose text is a fixed run of fields, named through `f`: at the margin, or indented under a heading.
#define FIELDS(number, ...) \
    {number, [](entry_text& text, bytes_view data, u32) { \
        using f = entry_of<number>; \
        lines<f>(text, data)(__VA_ARGS__); }}
#define INDENTED_FIELDS(number, title, ...) \
    {number, [](entry_text& text, bytes_view data, u32) { \
        using f = entry_of<number>; \
        lines<f>(text, data).heading(title)(__VA_ARGS__); }}
// clang-format on

// The headings of hash results. Scripts read these texts, so each table keeps the one it has.
inline constexpr std::string_view no_heading, result_heading = "RESULT:\n",
                                              spaced_result_heading = "RESULT: \n";

// Where a notice says that a table has no printer.
inline constexpr std::string_view notice_source = "npu/common/phys_print";

// A cross-connect id: its parts if it is a global one, else the word.
void print_xid(const text_lines& out, u32 word);

void print_srv6_function(const text_lines& out, std::string_view label, u8 function);

// The results of TCAM lines, which their families print.
void print_acl_tcam_result(entry_text& text, bytes_view data);
void print_qos_tcam_result(entry_text& text, bytes_view data);
void print_pbr_tcam_result(entry_text& text, bytes_view data);

}  // namespace fwd
