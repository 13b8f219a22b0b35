#include "controlplane/connection.h"

#include <cerrno>
#include <chrono>
#include <ostream>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <fmt/format.h>

#include "controlplane/addresses.h"
#include "tables/names.h"

namespace fwd {
namespace {

constexpr size_t batch_bytes = 256 << 10;

// Beyond this many, the oldest message that nobody has asked for is forgotten.
constexpr size_t max_unclaimed = 1024;

bool names_an_entry(dpa_msg_e type) {
    return type == DPA_INSERT_DIRECT_TABLE_ENTRY || type == DPA_REMOVE_DIRECT_TABLE_ENTRY ||
           type == DPA_REQ_GET_TABLE_ENTRY;
}

std::string request_text(dpa_msg_e type, u32 first, u32 second, bool with_index = true) {
    const std::string_view name = type < DPA_MAX_MSG ? msg_type_str[type] : "a message of an unknown type";
    switch (type) {
    case DPA_INSERT_DIRECT_TABLE_ENTRY:
    case DPA_REMOVE_DIRECT_TABLE_ENTRY:
    case DPA_REQ_GET_TABLE_ENTRY:
        if (!with_index) return fmt::format("{} {}", name, table_name(first));
        return fmt::format("{} {}[{}]", name, table_name(first), second);
    case DPA_INSERT_HASH_TABLE_ENTRY:
    case DPA_REMOVE_HASH_TABLE_ENTRY:
    case DPA_INSERT_RAW_CONFIG_ENTRY:
    case DPA_REMOVE_RAW_CONFIG_ENTRY: return fmt::format("{} {}", name, table_name(first));
    default: return fmt::format("{} ({}, {}, ...)", name, first, second);
    }
}

bool would_block() { return errno == EAGAIN || errno == EINTR; }

// A refusal because a table is full, at the size that the start-up file gave it.
std::string sizing_of(const cp_refusal& refusal, dpa_msg_e type, u32 table_id, u32 index) {
    if (type == DPA_INSERT_TREE_ENTRY && refusal.error == DPA_ERR_TREE_INSERT && refusal.args.size() == 1 &&
        refusal.args[0] == tree_pool_full)
        return "the pool of prefix trees is full, and `plu` in `agent` sizes it";
    if (type != DPA_INSERT_DIRECT_TABLE_ENTRY || refusal.error != DPA_ERR_INVALID_INDEX) return {};
    const auto mappings = mappings_of(table_id);
    if (mappings.empty()) return {};
    const table_row& table = table_of(mappings.front().attr_info.str_id);
    if (index < table_index_bound(table.struct_number, true)) return {};
    return sizing_setting(table).value_or("");
}

}  // namespace

std::string cp_refusal::text() const {
    return fmt::format("{} was refused with error {} [{}]: {}{}{}", request.empty() ? "a request" : request,
                       u32(error), fmt::join(args, ", "), dpa_error_text(error), sizing.empty() ? "" : "; ",
                       sizing);
}

std::ostream& operator<<(std::ostream& out, const cp_refusal& refusal) { return out << refusal.text(); }

control_connection::control_connection(control_options options)
    : options_(std::move(options)),
      shared_sockets_(options_.sockets ? options_.sockets
                                       : std::make_shared<const control_sockets>(parse_ipv4(options_.address),
                                                                                 options_.port)),
      sockets_(*shared_sockets_) {}

void control_connection::disconnect() {
    peer_ = {};
    closed_ = true;
}

// ---- Requests

u32 control_connection::send_parts(dpa_msg_e type, std::initializer_list<bytes_view> parts) {
    dpa_msg_hdr_t header{.msg_type = type, .msg_tag = next_tag_};
    for (const bytes_view part : parts) header.msg_data_len += part.size();
    if (header.msg_data_len > DPA_MAX_MSG_DATA_LEN)
        throw control_error(fmt::format("a body of {} bytes does not fit a message", header.msg_data_len));
    if (outgoing_.size() >= batch_bytes)
        wait_until("the agent to read", [this] { return outgoing_.empty(); });

    send_bytes(bytes_of(header));
    for (const bytes_view part : parts) send_bytes(part);
    const auto words = zero_extended<std::array<u32, 2>>(bytes_view(outgoing_).last(header.msg_data_len));
    unconfirmed_.push_back({type, {words[0], words[1]}});
    return next_tag_++;
}

void control_connection::send_bytes(bytes_view bytes) {
    outgoing_.insert(outgoing_.end(), bytes.begin(), bytes.end());
}

// Requests are served in order, so the reply to one confirms all before it.
void control_connection::await_reply(u32 tag) {
    awaited_tag_ = tag;
    reply_.reset();
    wait_until("a reply", [this] { return reply_.has_value(); });
    unconfirmed_.clear();
}

cp_message control_connection::reply_to(u32 tag) {
    await_reply(tag);
    throw_refusals();
    return std::move(*reply_);
}

void control_connection::settle() {
    if (!unconfirmed_.empty() || !outgoing_.empty()) await_reply(send(DPA_REQ_HELLO));
}

void control_connection::throw_refusals() {
    const auto refused = std::exchange(refusals_, {});
    if (refused.empty()) return;
    const std::string others = refused.size() > 1 ? fmt::format(" (and {} more)", refused.size() - 1) : "";
    throw control_error(refused.front().text() + others);
}

void control_connection::sync() {
    settle();
    throw_refusals();
}

std::vector<cp_refusal> control_connection::refusals() {
    settle();
    return std::exchange(refusals_, {});
}

// ---- What the agent sends

void control_connection::deliver(const dpa_msg_view& message) {
    observe(message);
    if (message.type == DPA_ERROR) {
        cp_refusal& refusal = refusals_.emplace_back(cp_refusal{message.body<dpa_error_t>().error_type});
        while (const auto argument = message.item<dpa_error_t, u32>(refusal.args.size()))
            refusal.args.push_back(*argument);
        if (const u32 age = next_tag_ - 1 - message.tag; age < unconfirmed_.size()) {
            const sent_request& request = unconfirmed_.rbegin()[age];
            refusal.request = request_text(request.type, request.first_words[0], request.first_words[1]);
            refusal.table = names_an_entry(request.type)
                                ? request_text(request.type, request.first_words[0], 0, false)
                                : refusal.request;
            refusal.sizing = sizing_of(refusal, request.type, request.first_words[0], request.first_words[1]);
        }
    }

    cp_message copy{message.type, message.tag, {message.data.begin(), message.data.end()}};
    if (message.tag != 0 && message.tag == awaited_tag_) {
        reply_ = std::move(copy);
    } else if (message.type != DPA_ERROR) {
        if (unclaimed_.size() == max_unclaimed) unclaimed_.pop_front();
        unclaimed_.push_back(std::move(copy));
    }
}

std::vector<cp_message> control_connection::take(dpa_msg_e type) {
    poll();
    const auto wanted =
        std::stable_partition(unclaimed_.begin(), unclaimed_.end(),
                              [&](const cp_message& message) { return message.type != type; });
    std::vector<cp_message> taken(std::make_move_iterator(wanted), std::make_move_iterator(unclaimed_.end()));
    unclaimed_.erase(wanted, unclaimed_.end());
    return taken;
}

cp_message control_connection::next(dpa_msg_e type) {
    auto found = unclaimed_.end();
    wait_until(msg_type_str[type], [&] {
        found = std::find_if(unclaimed_.begin(), unclaimed_.end(),
                             [&](const cp_message& message) { return message.type == type; });
        return found != unclaimed_.end();
    });
    cp_message message = std::move(*found);
    unclaimed_.erase(found);
    return message;
}

// ---- The socket

void control_connection::transmit() {
    const ssize_t sent = ::send(peer_.get(), outgoing_.data(), outgoing_.size(), MSG_NOSIGNAL);
    if (sent >= 0)
        outgoing_.erase(outgoing_.begin(), outgoing_.begin() + sent);
    else if (!would_block())
        disconnect();
}

void control_connection::receive() {
    u8 piece[sizeof(dpa_msg_t)];
    ssize_t received;
    while ((received = recv(peer_.get(), piece, sizeof piece, 0)) > 0)
        incoming_.insert(incoming_.end(), piece, piece + received);
    if (received == 0 || !would_block()) disconnect();

    bytes_view rest = incoming_;
    while (rest.size() >= sizeof(dpa_msg_hdr_t)) {
        const auto header = load_le<dpa_msg_hdr_t>(rest.data());
        if (header.magic_number != DPA_MAGIC_NUMBER || header.msg_data_len > DPA_MAX_MSG_DATA_LEN) {
            disconnect();
            throw control_error("the agent has sent a broken message header");
        }
        if (rest.size() < sizeof header + header.msg_data_len) break;
        deliver({header.msg_type, header.msg_tag, rest.subspan(sizeof header, header.msg_data_len)});
        rest = rest.subspan(sizeof header + header.msg_data_len);
    }
    incoming_.erase(incoming_.begin(), incoming_.end() - rest.size());
}

void control_connection::poll() {
    if (!peer_ && !closed_) {
        peer_ = unique_fd(accept4(sockets_.listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        const int on = 1;
        if (peer_) setsockopt(peer_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    if (peer_ && !outgoing_.empty()) transmit();
    if (peer_) receive();
}

void control_connection::idle(double seconds) {
    if (options_.pump) return options_.pump();
    std::vector<pollfd> watched{{peer_ || closed_ ? peer_.get() : sockets_.listener.get(), POLLIN}};
    if (peer_ && !outgoing_.empty()) watched[0].events |= POLLOUT;
    for (const unique_fd& socket : sockets_.datagrams) watched.push_back({socket.get(), POLLIN});
    ::poll(watched.data(), watched.size(), int(seconds * 1000));
}

// The deadline is in real time: the clock of base/clock.h may be held.
void control_connection::wait_until(std::string_view what, const std::function<bool()>& condition) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::duration<double>(options_.timeout_seconds);
    for (poll(); !condition(); poll()) {
        if (closed_) throw control_error(fmt::format("the connection ended while waiting for {}", what));
        if (clock::now() > deadline) throw control_error(fmt::format("timed out waiting for {}", what));
        idle(0.01);
    }
}

}  // namespace fwd
