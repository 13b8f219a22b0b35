// A port made of two rings, whose far end the test holds. Make it in host_options::make_ports.
#pragma once

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <rte_eth_ring.h>
#include <rte_ethdev.h>

#include "host/detail/mbuf.h"
#include "npu/metadata.h"

namespace fwd {

using frame_bytes = std::vector<u8>;

class ring_port {
public:
    // The host calls the port "net_ring_NAME". Each ring holds `size` - 1 frames; `size` is a power of two.
    // With several receive queues, the port spreads what it receives over them by the IP addresses.
    explicit ring_port(const std::string& name, unsigned size = 1024, unsigned rx_queues = 1)
        : to_host_(make_rings(name + "-in", size, rx_queues)),
          from_host_(make_ring(name + "-out", size)),
          device_(rte_eth_from_rings(name.c_str(), to_host_.data(), rx_queues, &from_host_, 1, 0)) {}

    // As a device receives it: a long frame becomes a chain, of buffers from the pool of the queue's
    // lane, the first of them at `headroom` (where a driver may have moved it). False when the ring or the
    // pool is exhausted.
    bool send(bytes_view frame, u16 headroom = RTE_PKTMBUF_HEADROOM) {
        const size_t queue = queue_of(frame);
        rte_ring* const to_host = to_host_[queue];
        if (pools_.empty())
            for (const buffer_pool_info& pool : vlib_buffer_pools()) pools_.push_back(pool.mempool);
        rte_mempool* const pool = pools_[queue < pools_.size() ? queue : 0];
        rte_mbuf* first = nullptr;
        do {
            rte_mbuf* const segment = rte_mbuf_raw_alloc(pool);
            if (!segment) return free_mbufs({&first, 1}), false;
            taken_from_dpdk({&segment, 1});
            rte_pktmbuf_reset(segment);
            if (!first) segment->data_off = headroom;
            const size_t count = std::min<size_t>(frame.size(), rte_pktmbuf_tailroom(segment));
            std::copy_n(frame.begin(), count, rte_pktmbuf_append(segment, count));
            frame = frame.subspan(count);
            first ? void(rte_pktmbuf_chain(first, segment)) : void(first = segment);
        } while (!frame.empty());
        given_to_dpdk({&first, 1});
        return rte_ring_enqueue(to_host, first) == 0 || (free_mbufs({&first, 1}), false);
    }

    // The oldest frame that the host has sent.
    std::optional<frame_bytes> receive() {
        rte_mbuf* first = nullptr;
        if (rte_ring_dequeue(from_host_, reinterpret_cast<void**>(&first)) != 0) return std::nullopt;
        taken_from_dpdk({&first, 1});
        frame_bytes frame;
        unsigned segments = 0;
        for (const rte_mbuf* segment = first; segment; segment = segment->next, segments++) {
            const u8* const data = rte_pktmbuf_mtod(segment, const u8*);
            frame.insert(frame.end(), data, data + segment->data_len);
        }
        if (frame.size() != first->pkt_len || segments != first->nb_segs)
            throw std::logic_error("the host sent an mbuf whose lengths disagree");
        metadata_.push_back(metadata_seen(buffer_of(first)));
        free_mbufs({&first, 1});
        return frame;
    }

    // Of each frame received, in order: what its buffer's metadata said as the port's output node sent it.
    std::vector<frame_bytes> take_metadata() { return std::exchange(metadata_, {}); }

    std::vector<frame_bytes> receive_all() {
        std::vector<frame_bytes> frames;
        while (auto frame = receive()) frames.push_back(std::move(*frame));
        return frames;
    }

    // Whether a frame waits for the host to take it.
    bool holds_frames() const {
        return std::ranges::any_of(to_host_, [](const rte_ring* ring) { return rte_ring_count(ring) != 0; });
    }

    // The cable. The host sees it when it next polls the links.
    void set_link(bool up) const {
        up ? rte_eth_dev_set_link_up(device_) : rte_eth_dev_set_link_down(device_);
    }

private:
    // The fields that the stages leave for the nodes after them and for the agent; the memo only if it holds.
    static frame_bytes metadata_seen(const vlib_buffer_t& buffer) {
        const vek_vnet_buffer_st& metadata = vek_buffer(buffer);
        frame_bytes seen;
        // Every field but the interface is the metadata's own, so all fit in its size: one allocation.
        seen.reserve(sizeof metadata + sizeof buffer.sw_if_index[TX]);
        seen.assign(std::begin(metadata.baf_hdr.bytes), std::end(metadata.baf_hdr.bytes));
        const auto add = [&](const auto& field) {
            const auto* const bytes = reinterpret_cast<const u8*>(&field);
            seen.insert(seen.end(), bytes, bytes + sizeof field);
        };
        add(metadata.disposition);
        add(metadata.dst_format);
        add(metadata.port_index);
        add(metadata.queue);
        add(metadata.fabric_trips);
        add(metadata.plu_flags);
        add(buffer.sw_if_index[TX]);
        if (metadata.plu_flags & (PLU_V4_FWD | PLU_V6_FWD)) {
            add(metadata.vrf);
            add(metadata.fwd_leaf_index);
        }
        return seen;
    }

    static rte_ring* make_ring(const std::string& name, unsigned size) {
        return rte_ring_create(name.c_str(), size, SOCKET_ID_ANY, RING_F_SP_ENQ | RING_F_SC_DEQ);
    }
    static std::vector<rte_ring*> make_rings(const std::string& name, unsigned size, unsigned count) {
        std::vector<rte_ring*> rings;
        for (unsigned n = 0; n < count; n++) rings.push_back(make_ring(fmt::format("{}{}", name, n), size));
        return rings;
    }

    // Untagged IPv4 and IPv6 by their addresses; the rest to the first queue.
    size_t queue_of(bytes_view frame) const {
        constexpr size_t type_at = 12, ip_at = 14;
        if (to_host_.size() == 1 || frame.size() < ip_at + 40) return 0;
        const u16 type = u16(frame[type_at] << 8 | frame[type_at + 1]);
        const bytes_view addresses = type == 0x0800   ? frame.subspan(ip_at + 12, 8)
                                     : type == 0x86dd ? frame.subspan(ip_at + 8, 32)
                                                      : bytes_view{};
        u32 hash = 2166136261;  // FNV-1a, whose high bits depend on every byte
        for (const u8 byte : addresses) hash = (hash ^ byte) * 16777619;
        return u64{hash} * to_host_.size() >> 32;
    }

    std::vector<rte_ring*> to_host_;
    rte_ring* from_host_;
    std::vector<frame_bytes> metadata_;
    u16 device_;
    std::vector<rte_mempool*> pools_;  // by lane
};

}  // namespace fwd
