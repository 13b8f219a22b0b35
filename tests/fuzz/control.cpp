// Control messages with any contents, and traffic while they are in force. Each record of the input is
// one of these, by its kind modulo 8:
//
//     0      a message of the type in its first byte, with the rest as its body
//     1      a write to a direct table: the table, the index, then the record
//     2      a hash table entry: the table, the key's length, the key, then the result
//     3      a prefix: the tree, the VRF, the length, two bytes of the leaf's index, then the address
//     4      a TCAM group: the TCAM, the group, then the rules
//     5 - 7  a frame, on the port in the kind's two high bits
//
// Afterwards everything that was written in the tables is put back as it was, so that one input does not
// leave the next a different router.
#include "fuzz/fuzz_router.h"
#include "tables/catalogue.h"
#include "tables/mapping.h"
#include "tables/memory.h"
#include "tables/numbers.h"

namespace fwd {

const char* const fuzz_name = "control";

namespace {

// Those that would take the fixture's own interfaces or entries away, or start the session anew.
bool spares_the_router(dpa_msg_e type) {
    switch (type) {
    case DPA_REQ_HELLO:
    case DPA_REQ_REGION_ADJUSTMENT:
    case DPA_REMOVE_INTERFACE:
    case DPA_REMOVE_SUB_INTERFACE:
    case DPA_DEL_ALL_TABLE_ENTRY:
    case DPA_REQ_INTF_ADMIN_CHANGE: return false;
    default: return true;
    }
}

template <class T>
T take(bytes_view& bytes) {
    T value{};
    const size_t count = std::min(sizeof value, bytes.size());
    std::memcpy(&value, bytes.data(), count);
    bytes = bytes.subspan(count);
    return value;
}

void drain(control_plane& cp) { (void)cp.refusals(); }

// Puts back, byte for byte, the entries of the tables that a write to this one and index feeds. (Few
// tables can be read back by message, and the fuzzer runs in the router's process.)
std::function<void()> restorer(u32 id, u32 index) {
    std::vector<std::pair<bytes_span, frame_bytes>> saved;
    for (const hvx_l2p_mapping_info_t& mapping : mappings_of(id))
        if (table_of(mapping.attr_info.str_id).struct_type == TABLE)
            if (const bytes_span entry = table_entry_bytes(mapping.attr_info.str_id, index); !entry.empty())
                saved.emplace_back(entry, frame_bytes(entry.begin(), entry.end()));
    return [saved] {
        for (const auto& [entry, bytes] : saved) std::ranges::copy(bytes, entry.begin());
    };
}

}  // namespace

void fuzz_one(bytes_view input) {
    FuzzRouter& r = router();
    control_plane& cp = r.cp;
    std::vector<std::function<void()>> undo;
    std::vector<std::pair<u32, frame_bytes>> frames;
    r.begin(input);
    for (const fuzz_record& record : fuzz_records(input)) {
        bytes_view rest = record.bytes;
        switch (record.kind % 8) {
        case 0: {
            const auto type = dpa_msg_e(take<u8>(rest) % DPA_MAX_MSG);
            if (spares_the_router(type)) cp.send(type, rest);
            break;
        }
        case 1: {
            const u32 id = take<u8>(rest) % HVY_TID_MAX, index = take<u8>(rest);
            undo.push_back(restorer(id, index));
            cp.write(id, index, rest);
            break;
        }
        case 2: {
            const u32 id = take<u8>(rest) % HVY_TID_MAX;
            const bytes_view key = rest.first(std::min<size_t>(take<u8>(rest), rest.size()));
            const bytes_view result = rest.subspan(key.size());
            cp.send_entry(DPA_INSERT_HASH_TABLE_ENTRY, id, key, result);
            undo.push_back([&cp, id, key = frame_bytes(key.begin(), key.end())] {
                cp.send_entry(DPA_REMOVE_HASH_TABLE_ENTRY, id, key);
            });
            break;
        }
        case 3: {
            const auto tree = dpa_tree_e(take<u8>(rest) % 5);
            const u32 vrf = take<u8>(rest) % 4, length = take<u8>(rest);
            const u32 leaf = take<u16>(rest);
            cp.insert_prefix(tree, vrf, rest, length, leaf);
            undo.push_back([&cp, tree, vrf, length, key = frame_bytes(rest.begin(), rest.end())] {
                cp.remove_prefix(tree, vrf, key, length);
            });
            break;
        }
        case 4: {
            const auto tcam = logical_tcam_id_e(take<u8>(rest));
            const u32 group = take<u8>(rest);
            std::vector<superkey_vmr_t> rules;
            while (rest.size() >= sizeof(superkey_vmr_t)) rules.push_back(take<superkey_vmr_t>(rest));
            try {
                undo.push_back(
                    [&cp, tcam, group, old = cp.read_tcam(tcam, group)] { cp.write_tcam(tcam, group, old); });
            } catch (const std::exception&) {
            }
            cp.write_tcam(tcam, group, rules);
            break;
        }
        default:
            drain(cp);  // the frame meets what was written before it
            frames.emplace_back(record.kind >> 6, frame_bytes(record.bytes.begin(), record.bytes.end()));
            r.offer_frames(frames);
            frames.clear();
        }
    }
    drain(cp);
    r.settle();
    drain(cp);
    for (auto step = undo.rbegin(); step != undo.rend(); ++step) (*step)();
    r.finish();
}

// Records of the kinds that the router holds, written over its own entries, with a frame of each kind
// after them; and its classifiers' rules, written again.
std::vector<frame_bytes> fuzz_seeds() {
    FuzzRouter& r = router();
    control_plane& cp = r.cp;
    frame_bytes traffic;
    for (frame_bytes frame : frame_seeds()) {
        frame[0] = u8(5 | frame[0] << 6);
        traffic = traffic + frame;
    }
    std::vector<frame_bytes> seeds{1, traffic};
    const auto write = [&](hvy_tid_id_e id, bytes_view record) {
        for (u32 index = 1; index < 6; ++index)
            seeds.push_back(fuzz_record_bytes(1, frame_bytes{u8(id), u8(index)} + record) + traffic);
    };
    const cp_path path = cp.path(r.port(3), neighbour, 9000);
    write(HVY_TID_IP_LEAF, bytes_of(path.leaf()));
    write(HVY_TID_TX_ADJ, bytes_of(path.tx.record));
    write(HVY_TID_RX_ADJ, bytes_of(path.rx.record));
    write(HVY_TID_NR_LDI, bytes_of(path.load_entry()));
    write(HVY_TID_ING_UIDB, bytes_of(r.port(2).ingress));
    write(HVY_TID_EGR_UIDB, bytes_of(r.port(2).egress));
    for (const auto& [tcam, group] : {std::pair{TCAM_ID_IPV4_ACL, 7}, {TCAM_ID_QOS, 3}}) {
        frame_bytes rules{u8(tcam), u8(group)};
        for (const superkey_vmr_t& rule : cp.read_tcam(tcam, u32(group))) rules = rules + bytes_of(rule);
        seeds.push_back(fuzz_record_bytes(4, rules) + traffic);
    }
    seeds.push_back(fuzz_record_bytes(3, frame_bytes{0, 0, 16, 1, 0, 10, 9}) + traffic);
    seeds.push_back(fuzz_record_bytes(0, frame_bytes{DPA_REQ_HW_DISP_ENTRY, 17, 0, 0, 0}));
    return seeds;
}

}  // namespace fwd
