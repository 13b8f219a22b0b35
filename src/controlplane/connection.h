// The control plane's end of the control connection: it listens, and the agent connects.
//
// Requests are queued and travel in batches. The agent answers a write only if it fails, so a write is
// known to be in force, or known to be refused, only after the next sync().
//
// Nothing here blocks. Whenever it has to wait it calls `pump`, so the agent can run in the same thread.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "controlplane/sockets.h"
#include "protocol/bodies.h"

namespace fwd {

struct control_options {
    std::string address = "127.0.0.1";       // to listen on
    u16 port = 0;                            // 0 for any free one
    std::string node_address = "127.0.0.1";  // of the forwarding plane, for injects and punts
    std::function<void()> pump = {};         // without one, waiting sleeps on the sockets
    double timeout_seconds = 30;             // of any one wait
    // Those that an earlier control plane listened on, so that a forwarding plane that connects while
    // one control plane gives way to the next is not turned away. Without them, new ones.
    std::shared_ptr<const control_sockets> sockets = {};
};

// A message from the agent.
struct cp_message {
    dpa_msg_e type;
    u32 tag;
    std::vector<u8> data;

    dpa_msg_view view() const { return {type, tag, data}; }
    template <class Body>
    Body body() const {
        return view().body<Body>();
    }
};

// A DPA_ERROR.
struct cp_refusal {
    dpa_error_e error;
    std::vector<u32> args = {};
    std::string request = {};  // in words; plays no part in a comparison
    std::string table = {};    // the same without the index: one for all the entries of a table
    std::string sizing = {};   // for a table that is full, the setting that sizes it

    std::string text() const;
    bool operator==(const cp_refusal& other) const { return error == other.error && args == other.args; }
};
std::ostream& operator<<(std::ostream& out, const cp_refusal& refusal);

class control_connection {
public:
    explicit control_connection(control_options options = {});
    virtual ~control_connection() = default;

    u16 control_port() const { return sockets_.port; }
    const std::shared_ptr<const control_sockets>& sockets() const { return shared_sockets_; }
    bool connected() const { return bool(peer_); }
    void disconnect();

    // Queues a request whose body is the parts, one after the other: structs, records or spans of bytes.
    // Returns its tag.
    template <class... Parts>
    u32 send(dpa_msg_e type, const Parts&... parts) {
        return send_parts(type, {as_bytes(parts)...});
    }
    // Queues bytes as they stand, a header among them or not.
    void send_bytes(bytes_view bytes);

    // Sends a request and waits for its reply. Throws if it, or any before it, was refused.
    template <class... Parts>
    cp_message request(dpa_msg_e type, const Parts&... parts) {
        return reply_to(send(type, parts...));
    }

    // Waits until the agent has served everything sent so far, and throws if it has refused any of it.
    void sync();
    // The same, for one who expects refusals.
    std::vector<cp_refusal> refusals();

    // Notifications, and replies that nobody waited for: those that have come, or the next to come.
    std::vector<cp_message> take(dpa_msg_e type);
    cp_message next(dpa_msg_e type);

    // Sends and receives what the sockets allow now.
    virtual void poll();
    // Polls until the condition holds. `what` completes "waiting for ..." if the wait fails.
    void wait_until(std::string_view what, const std::function<bool()>& condition);
    // Pumps once, or sleeps until a socket has news or the time is up.
    void idle(double seconds);

protected:
    // Sees every message as it arrives.
    virtual void observe(const dpa_msg_view&) {}

    const control_options options_;
    const std::shared_ptr<const control_sockets> shared_sockets_;
    const control_sockets& sockets_;

private:
    // Enough of a request to name it, should it be refused.
    struct sent_request {
        dpa_msg_e type;
        u32 first_words[2];
    };

    template <class Part>
    static bytes_view as_bytes(const Part& part) {
        if constexpr (std::is_convertible_v<const Part&, bytes_view>)
            return part;
        else
            return bytes_of(part);
    }
    u32 send_parts(dpa_msg_e type, std::initializer_list<bytes_view> parts);
    void await_reply(u32 tag);
    cp_message reply_to(u32 tag);
    void settle();
    void throw_refusals();

    void transmit();
    void receive();
    void deliver(const dpa_msg_view& message);

    unique_fd peer_;
    bool closed_ = false;
    std::vector<u8> outgoing_, incoming_;

    u32 next_tag_ = 1;                       // notifications have 0
    std::vector<sent_request> unconfirmed_;  // those with the tags just below next_tag_
    u32 awaited_tag_ = 0;
    std::optional<cp_message> reply_;
    std::vector<cp_refusal> refusals_;
    std::deque<cp_message> unclaimed_;
};

}  // namespace fwd
