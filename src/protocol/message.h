// The framing of the control protocol: a 16-byte header and a body, every field in host byte order.
// The bodies are in protocol/bodies.h.
//
// A received message is read through a dpa_msg_view, which never reads behind the body. A message to be
// sent is written into a dpa_msg_t, which sends no byte that was not written for it.
//
//     const auto request = rx.body<dpa_insert_tree_entry_t>();
//     const bytes_view key = rx.after<dpa_insert_tree_entry_t>();
//
//     tx.put(DPA_RES_CAPABILITY, dpa_res_capability_t{limit});
//     tx.append(bytes_of(record));
#pragma once

#include <algorithm>
#include <optional>
#include <string_view>

#include "base/endian.h"

namespace fwd {

// clang-format off
#define DPA_MESSAGE_TYPES(X)                                                                             \
    /*  0 */ X(REQ_HELLO) X(REQ_HEARTBEAT) X(REQ_REGION_ATTRIBUTES) X(REQ_REGION_ADJUSTMENT)             \
    /*  4 */ X(REQ_TABLE_ATTRIBUTES) X(REQ_TREE_ATTRIBUTES) X(REQ_PORT_ATTRIBUTES) X(REQ_TCAM_ATTRIBUTES) \
    /*  8 */ X(INSERT_INTERFACE) X(REMOVE_INTERFACE) X(INSERT_SUB_INTERFACE) X(REMOVE_SUB_INTERFACE)     \
    /* 12 */ X(INSERT_DIRECT_TABLE_ENTRY) X(REMOVE_DIRECT_TABLE_ENTRY)                                   \
    /* 14 */ X(INSERT_HASH_TABLE_ENTRY) X(REMOVE_HASH_TABLE_ENTRY)                                       \
    /* 16 */ X(INSERT_TREE_ENTRY) X(REMOVE_TREE_ENTRY) X(DEL_ALL_TABLE_ENTRY)                            \
    /* 19 */ X(WRITE_TCAM_LINE) X(READ_TCAM_LINE) X(INJECT)                                              \
    /* 22 */ X(INSERT_RAW_CONFIG_ENTRY) X(REMOVE_RAW_CONFIG_ENTRY) X(REQ_HW_DISP_ENTRY)                  \
    /* 25 */ X(REQ_INTF_ADMIN_CHANGE) X(REQ_OOR_STATUS) X(REQ_CAPABILITY) X(REQ_TEST) X(REQ_SFP)         \
    /* 30 */ X(REQ_GET_TABLE_ENTRY) X(RES_HELLO) X(RES_HEARTBEAT) X(RES_REGION_ATTRIBUTES)               \
    /* 34 */ X(RES_REGION_ADJUSTMENT) X(RES_TABLE_ATTRIBUTES) X(RES_TREE_ATTRIBUTES)                     \
    /* 37 */ X(RES_PORT_ATTRIBUTES) X(RES_TCAM_ATTRIBUTES) X(RES_TCAM_READ_LINE) X(RES_HW_DISP_ENTRY)    \
    /* 41 */ X(RES_CAPABILITY) X(PUNT) X(RES_TEST) X(RES_SFP) X(RES_GET_TABLE_ENTRY)                     \
    /* 46 */ X(DUAL_STATS) X(LINK_STATE) X(OOR_STATUS) X(ERROR) X(NIC_STATS) X(SFP_OIR) X(MAX_MSG)

enum dpa_msg_e : u32 {
#define X(name) DPA_##name,
    DPA_MESSAGE_TYPES(X)
#undef X
};

inline constexpr std::string_view msg_type_str[] = {
#define X(name) "DPA_" #name,
    DPA_MESSAGE_TYPES(X)
#undef X
};
// clang-format on
static_assert(DPA_MAX_MSG == 52);

inline constexpr u32 DPA_MAGIC_NUMBER = 0x3412CDAB;
inline constexpr u32 DPA_MAX_MSG_DATA_LEN = 65536;

struct dpa_msg_hdr_t {
    u32 magic_number = DPA_MAGIC_NUMBER;
    dpa_msg_e msg_type{};
    u32 msg_tag = 0;       // a reply carries the tag of its request
    u32 msg_data_len = 0;  // of the body
};
static_assert(sizeof(dpa_msg_hdr_t) == 16);

// A tag for a message that the data plane originates. Any thread may call it.
u32 dpa_msg_generate_tag();

// As much of `length` bytes from `offset` as `bytes` holds.
inline bytes_view clipped(bytes_view bytes, u64 offset, u64 length = DPA_MAX_MSG_DATA_LEN) {
    if (offset >= bytes.size()) return {};
    return bytes.subspan(offset, std::min(length, bytes.size() - offset));
}

// The text of a character field, which need not hold a NUL; its last character is not counted.
template <size_t Size>
std::string_view field_text(const char (&field)[Size]) {
    return {field, std::find(field, field + Size - 1, '\0')};
}

// Fills a character field, cutting the text to leave room for the NUL.
template <size_t Size>
void set_field_text(char (&field)[Size], std::string_view text) {
    std::fill(field + text.copy(field, Size - 1), field + Size, '\0');
}

// A whole message, in bytes that belong to someone else.
struct dpa_msg_view {
    dpa_msg_e type{};
    u32 tag = 0;
    bytes_view data;  // the body

    // The fixed fields of the body.
    template <class Body>
    Body body() const {
        return zero_extended<Body>(data);
    }
    // What follows the fixed fields.
    template <class Body>
    bytes_view after() const {
        return clipped(data, sizeof(Body));
    }
    // Record `index` of those that follow the fixed fields, if the body holds all of it.
    template <class Body, class Item>
    std::optional<Item> item(size_t index) const {
        const bytes_view bytes = clipped(after<Body>(), index * sizeof(Item), sizeof(Item));
        if (bytes.size() < sizeof(Item)) return std::nullopt;
        return load_le<Item>(bytes.data());
    }
};

// Room for one message of any size, laid out as it is sent.
struct dpa_msg_t {
    dpa_msg_hdr_t hdr;
    u8 msg_data[DPA_MAX_MSG_DATA_LEN];

    // Begins a message of this type with an empty body. The tag stays.
    void put(dpa_msg_e type) {
        hdr.msg_type = type;
        hdr.msg_data_len = 0;
    }
    // The same with the fixed fields of its body. The result lets a handler `return tx.put(...)`.
    template <class Body>
    bool put(dpa_msg_e type, const Body& body) {
        put(type);
        return append(bytes_of(body));
    }
    // Adds to the body. False, and nothing added, if it does not fit.
    bool append(bytes_view bytes);
    // Adds zeros to the body and returns them; none if they do not fit.
    bytes_span extend(size_t length);
    // Rewrites the fixed fields, such as a count that is only known at the end.
    template <class Body>
    void update(const Body& body) {
        store_le<Body>(msg_data, body);
    }

    size_t room() const { return sizeof msg_data - hdr.msg_data_len; }
    dpa_msg_view view() const { return {hdr.msg_type, hdr.msg_tag, {msg_data, hdr.msg_data_len}}; }
    bytes_view bytes() const { return bytes_of(*this).first(sizeof hdr + hdr.msg_data_len); }
};
static_assert(sizeof(dpa_msg_t) == 65552);

}  // namespace fwd
