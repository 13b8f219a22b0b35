// Punts and injects: one datagram each, on the socket of their priority.
#include <array>
#include <cerrno>

#include <netinet/in.h>
#include <poll.h>

#include <fmt/core.h>

#include "controlplane/control_plane.h"
#include "tables/policer/static_policers.h"
#include "tables/punt/physical.h"

namespace fwd {
namespace {

// Four streams follow one another, from this one of crucial priority to one of low.
constexpr u32 crucial_stream = 6;

// Beyond this many, punts wait in their sockets, and are lost there.
constexpr size_t max_waiting_punts = 65536;

// The static policers are numbered differently from the reasons, but named alike.
static_policer_num policer_of(hvx_punt_reason reason) {
// Takes the name from each row of the list and drops the rest, pairing its text with the
// enumerator of that name.
#define ROW(index, name, ...) {#name, POLICER_STATIC_##name},
    static constexpr std::pair<std::string_view, static_policer_num> policers[] = {FWD_STATIC_POLICERS(ROW)};
#undef ROW
    // Matches by text, so renaming a reason or a policer on one side only sends that reason to the
    // default policer without an error.
    for (const auto& [name, policer] : policers)
        if (name == punt_reasons[reason].name) return policer;
    return POLICER_STATIC_PUNT_DEFAULT;
}

// Splits a datagram into punt header, feature header and packet, or returns nothing if it is
// malformed. The parts are copied into the result, because receive_punts reads the next datagram
// into the same buffer.
std::optional<cp_punt> parse_punt(bytes_view datagram, punt_priority priority) {
    const auto head = zero_extended<dpa_punt_t>(datagram);
    const bytes_view punted = clipped(datagram, sizeof head);
    // The stated length must match the bytes that follow the head exactly, and they must hold at
    // least a punt header, which is read next.
    if (head.hdr.magic_number != DPA_MAGIC_NUMBER || head.hdr.msg_type != DPA_PUNT ||
        head.head.packet_len != punted.size() || punted.size() < punt_hdr_st::size)
        return std::nullopt;

    const auto header = punt_hdr_st::from_bytes(punted);
    const bytes_view feature = clipped(punted, sizeof header, header[punt_hdr_f::feature_hdr_len]);
    // The packet begins behind the feature bytes actually taken, not behind the length that the
    // header claims.
    const bytes_view packet = clipped(punted, sizeof header + feature.size());
    return cp_punt{priority, header, {feature.begin(), feature.end()}, {packet.begin(), packet.end()}};
}

}  // namespace

// A destination is named by its place in the chassis, and has the address 172.rack.slot.(instance + 1).
punt_reason_entry_log_st control_plane::punt_entry(hvx_punt_reason reason, punt_priority priority) const {
    using entry_f = punt_reason_entry_log_st;
    using dest_f = punt_dest_info_log_st;
    const u32 address = parse_ipv4(options_.address).value();
    const auto here = dest_f{}
                          .set(dest_f::node_type, HVX_PUNT_DEST_NODE_LC_ACTIVE)
                          .set(dest_f::rack, address >> 16)
                          .set(dest_f::slot, address >> 8)
                          .set(dest_f::instance, address - 1);
    // The stream follows from the priority: 0 gives stream 6, and 3 gives stream 9.
    return entry_f{}
        .set(entry_f::sid, crucial_stream + priority)
        .set(entry_f::punt_reason, reason)
        .set(entry_f::policer_index, policer_of(reason))
        .set(entry_f::dest_count, 1)
        .set(entry_f::dest_nodes[0], here);
}

cp_entry<HVY_TID_PUNT_REASON> control_plane::enable_punt(hvx_punt_reason reason, punt_priority priority) {
    // The reason itself is the index in the table, so enabling it again with another priority
    // replaces the entry.
    return write<HVY_TID_PUNT_REASON>(reason, punt_entry(reason, priority));
}

// Datagrams that are no punts, or come from anywhere but the forwarding plane, are ignored.
// Most looks find every socket empty, so one poll of the four says which to read.
void control_plane::receive_punts() {
    std::array<pollfd, punt_priorities> waiting;
    for (u8 priority = 0; priority < punt_priorities; ++priority)
        waiting[priority] = {sockets_.datagrams[priority].get(), POLLIN, 0};
    // With a timeout of 0 the poll returns at once. An error is treated like silence, and the next
    // call looks again.
    if (::poll(waiting.data(), waiting.size(), 0) <= 0) return;
    u8 datagram[sizeof(dpa_msg_hdr_t) + DPA_MAX_DATAGRAM_DATA_LEN];
    // Goes from crucial to low, so when the queue is nearly full the more urgent punts get the
    // room that is left.
    for (u8 priority = 0; priority < punt_priorities; ++priority) {
        if (!waiting[priority].revents) continue;
        // Empties the socket until recvfrom fails, which relies on a non-blocking socket: with a
        // blocking one the last call would wait. At the limit the loop stops without reading, so
        // the rest stays in the socket.
        while (punts_.size() < max_waiting_punts) {
            sockaddr_in sender{};
            socklen_t sender_size = sizeof sender;
            const ssize_t length = recvfrom(sockets_.datagrams[priority].get(), datagram, sizeof datagram, 0,
                                            reinterpret_cast<sockaddr*>(&sender), &sender_size);
            if (length < 0) break;
            // Both sides are in network byte order, hence `raw` here and not value(). The datagram
            // has been read by now, so skipping it drops it.
            if (sender.sin_addr.s_addr != parse_ipv4(options_.node_address).raw) continue;
            if (auto punt = parse_punt({datagram, size_t(length)}, punt_priority(priority)))
                punts_.push_back(std::move(*punt));
        }
    }
}

std::vector<cp_punt> control_plane::punts() {
    receive_punts();
    std::vector<cp_punt> taken(std::make_move_iterator(punts_.begin()),
                               std::make_move_iterator(punts_.end()));
    // Moving out of the elements leaves hollow punts in the queue, which a later call would hand
    // out again.
    punts_.clear();
    return taken;
}

cp_punt control_plane::next_punt() {
    // The condition looks at the queue alone, and front() needs an element, so nothing may be
    // taken before this returns. Punts come out in the order of arrival in the queue: a low one
    // already there precedes a crucial one read later.
    wait_until("a punt", [this] { return !punts_.empty(); });
    cp_punt punt = std::move(punts_.front());
    punts_.pop_front();
    return punt;
}

punt_hdr_st inject_header(pkt_dir_e kind) {
    return punt_hdr_st{}.set(punt_hdr_f::nph_type, NPH_PUNT_INJECT).set(punt_hdr_f::pkt_dir, kind);
}

void control_plane::inject(const cp_interface& out, bytes_view frame, punt_priority priority) {
    inject(inject_header(PKT_DIR_INJECT_NP_PORT).set(punt_hdr_f::output_if_handle, out.handle), frame, {},
           priority);
}

void control_plane::inject(punt_hdr_st header, bytes_view packet, bytes_view feature_header,
                           punt_priority priority) {
    // Set here for each inject, so values that the caller left in these two fields are
    // overwritten.
    header.set(punt_hdr_f::feature_hdr_len, feature_header.size()).set(punt_hdr_f::pkt_len, packet.size());
    const u32 length = sizeof header + feature_header.size() + packet.size();
    // Two lengths nest: `length` covers punt header, feature header and packet, and msg_data_len
    // adds the packet head but not the message header before it.
    const dpa_inject_t head{{.msg_type = DPA_INJECT, .msg_data_len = u32(sizeof(dpa_packet_head_t) + length)},
                            {parse_ipv4(options_.node_address), priority, length}};

    std::vector<u8> datagram;
    for (const bytes_view part : {bytes_of(head), bytes_of(header), feature_header, packet})
        datagram.insert(datagram.end(), part.begin(), part.end());
    sync();
    send_datagram(datagram, priority);
}

void control_plane::send_datagram(bytes_view datagram, punt_priority priority) {
    // Each priority has a port of its own: priority 2 goes two ports above priority 0.
    const sockaddr_in node =
        socket_address(parse_ipv4(options_.node_address), control_port() + inject_port_offset + priority);
    // A full send buffer shows as EAGAIN and is waited out, a millisecond at a time, until the
    // datagram goes; other errors throw.
    while (sendto(sockets_.datagrams.at(priority).get(), datagram.data(), datagram.size(), 0,
                  reinterpret_cast<const sockaddr*>(&node), sizeof node) < 0) {
        if (errno != EAGAIN) throw control_error(fmt::format("cannot inject: {}", std::strerror(errno)));
        idle(0.001);
    }
}

}  // namespace fwd
