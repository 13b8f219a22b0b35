#include "dpa/qos/classes.h"

#include <arpa/inet.h>

#include "dpa/show/names.h"
#include "lookup/tcam/formats.h"
#include "lookup/tcam/tcam.h"

namespace fwd {
namespace {

u16 class_at(u32 result_index) { return tcam_result<QOS_STR>(result_index)[qos_fields_str::class_id]; }

// ---- Simple policies

// The row of one value of the policy's field, by its position in the table.
std::string value_text(unsigned format, unsigned position) {
    switch (format) {
    case SCE_QOS_GROUP: return fmt::format("{:<10} {:02}", "QOS_GROUP", position);
    case SCE_COS: return fmt::format("{:<10} {:02}", "COS", position);
    case SCE_PREC_EXP:
        return fmt::format("{:<8} {}", position < sce_3_bit_values ? "IP PREC" : "MPLS EXP",
                           position % sce_3_bit_values);
    default: return position < sce_dscp_values ? fmt::format("{:<7} {:02}", "IP DSCP", position) : "non-IP";
    }
}

void class_id_for_simple_qos(cli_output& out, const classification_entry_t& entry) {
    out.line("{:<24} {:<13} {:<14} {:<19} {:<8}", "Protocol", "Algorithm", "Format", "Format Value",
             "class_id");
    out.line("{:-<82}", "");
    const auto row = [&](std::string_view value, u32 result_index) {
        out.line("{:<24} {:<13} {:<14} {:<19} {}", "IPV4/IPV6/MPLS/L2", "simple",
                 get_tcam_format_name_sce(entry.format()), value, class_at(result_index));
    };
    if (entry.format() == SCE_CLASS_DEFAULT) row("DEFAULT", entry.class_default_result());
    for (unsigned position = 0; const u32 result_index : sce_table_of(entry))
        row(value_text(entry.format(), position++), result_index);
}

// ---- The others

std::string address_text(int family, bytes_view address) {
    char text[INET6_ADDRSTRLEN];
    return inet_ntop(family, address.data(), text, sizeof text);
}

bool is_zero(bytes_view bytes) { return std::ranges::count(bytes, 0) == std::ssize(bytes); }

std::string prefix_text(u32 protocol, const linear_slot& slot, auto ipv4_field, auto ipv6_field) {
    const bool v6 = protocol == TCAM_PROTO_IPV6;
    if (!v6 && protocol != TCAM_PROTO_IPV4) return "N.A";
    const size_t at = v6 ? ipv6_field.byte : ipv4_field.byte,
                 length = (v6 ? ipv6_field.width : ipv4_field.width) / 8;
    const bytes_view value = slot.value.subspan(at, length), mask = slot.mask.subspan(at, length);
    if (is_zero(mask)) return "N.A";
    if (!v6) return fmt::format("{} / {}", address_text(AF_INET, value), address_text(AF_INET, mask));

    int bits = 0;
    for (const u8 byte : mask) bits += std::popcount(byte);
    return fmt::format("{}/{}", address_text(AF_INET6, value), bits);
}

void class_id_for_linear_qos(cli_output& out, const classification_entry_t& entry, u32 protocol,
                             size_t lines) {
    using v4 = acl_ipv4_lookup_key_st;
    using v6 = acl_ipv6_lookup_key_st;
    for (size_t i = 0; i < lines; i++) {
        const linear_slot slot(entry, i);
        if (is_zero(slot.mask)) continue;
        out.line("{:<6} {:02}   {:<7} {:<11} {:<6} {:<43} {:<43}", tcam_protocol_names[protocol], i,
                 entry.cut_data.block_length ? "cut" : "linear", get_tcam_format_name_linear(entry.format()),
                 class_at(slot.result()), prefix_text(protocol, slot, v4::src_addr, v6::src_addr),
                 prefix_text(protocol, slot, v4::dest_addr, v6::dest_addr));
    }
}

}  // namespace

maybe_error list_qos_classes(cli_output& out, u32 group_id) {
    const group_info_t* const group = find_group(TCAM_ID_QOS, group_id);
    if (!group) return failure("Group id {} out of range", group_id);
    if (group->vmr.empty()) return failure("No entries in group");
    const auto descriptors = group_descriptors(TCAM_ID_QOS, group_id);
    if (!descriptors.front().is_compiled()) return failure("Algorithm must be linear, cut or simple");

    if (descriptors.front().is_simple()) {
        class_id_for_simple_qos(out, descriptors.front());
    } else {
        out.line("{:<6} {:<4} {:<7} {:<11} {:<6} {:<43} {:<43}", "Proto", "VMR", "Algo", "Format", "Class",
                 "Source Address", "Destination Address");
        out.line("{:-<125}", "");
        for (u32 protocol = 0; protocol < descriptors.size(); protocol++)
            class_id_for_linear_qos(out, descriptors[protocol], protocol, group->tcam_result_indexes.size());
    }
    out.print("\n");
    return {};
}

const qos_fields_str* tcam_qos_class_id_for_group_id(u32 group_id, u32 class_id) {
    if (const group_info_t* const group = find_group(TCAM_ID_QOS, group_id))
        for (const u32 result_index : group->tcam_result_indexes)
            if (class_at(result_index) == class_id) return &tcam_result<QOS_STR>(result_index);
    return nullptr;
}

}  // namespace fwd
