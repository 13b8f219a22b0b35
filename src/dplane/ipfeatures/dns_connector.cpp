/*
 * Appends a fixed 30-byte record to a subscriber's DNS query and corrects the lengths, the record
 * count and the checksums around it. The packet is tested first, then all that lies before its end
 * is shifted into the headroom, and only then is the record written and the headers changed. After
 * the shift the headers must be reached again through `network_start`, since references taken
 * earlier point to the old place. If a test fails or the headroom is too small, the packet stays
 * as it came.
 */
#include "dplane/ipfeatures/dns_connector.h"

#include "tables/memory.h"

namespace fwd {

namespace {

constexpr u16 dns_port = 53;
constexpr u32 max_query_length = 1500;

struct [[gnu::may_alias]] dns_query {
    udp_hdr_st udp;
    be16 id, flags;
    be16 qdcount, ancount, nscount, arcount;
};

struct device_id_record {
    u8 root_name = 0;
    be16 type{41};  // OPT
    be16 udp_payload_size{1024};
    be32 rcode_version_flags{0};
    // The option's header of 4 bytes and its 15 of data, which are 7 for the tag and 8 for the
    // identifier.
    be16 rdlength{19};
    be16 option_code{0x6942};
    be16 option_length{15};
    char tag[7] = {'Q', 'u', 'v', 'e', 'n', 'd', 'o'};
    be32 dev_id_hi, dev_id_lo;
};
// This is also the size of the gap, so padding between the fields would go out on the wire.
static_assert(sizeof(device_id_record) == 30);

// A whole query that ends where its packet does.
bool is_taggable(env_t env, const ipv4_hdr_st& ip) {
    if (ip.version_ihl != ip.no_options || ip.protocol != IP_PROTO_UDP || ip.is_fragment()) return false;
    const bytes_view payload = env->bytes_from(start_of(ip) + sizeof ip);
    const auto* const query = header_in<dns_query>(payload);
    if (!query || query->udp.dst_port != be16(dns_port)) return false;
    const u32 length = query->udp.length.value();
    return length >= sizeof *query && length <= std::min<size_t>(max_query_length, payload.size()) &&
           sizeof ip + length == ip.packet_length();
}

// Opens a gap at `place` by moving what lies before it into the headroom.
bool open_gap(env_t env, u8* place, u32 length) {
    vlib_buffer_t& buffer = *env->vlib_buffer;
    if (env->pkt_start - buffer.room < length) return false;
    std::memmove(env->pkt_start - length, env->pkt_start, place - env->pkt_start);
    env->pkt_start -= length;
    env->network_start -= length;
    env->curr_pkt_len += length;
    env->l2_frame_len += length;
    // The advance is negative here and takes the buffer's start back to that of the packet.
    if (env->pkt_start < buffer.current()) buffer.advance(env->pkt_start - buffer.current());
    return true;
}

}  // namespace

void process_bng_dns_connector(env_t env) {
    using f = uidb_bng_ext_l3_ing_st;
    const f& subscriber = env->ing_uidb_bng_ext;
    read_entry<BNG_ING_UIDB_EXT_STR>(env->baf[baf_f::uidb_index], env->ing_uidb_bng_ext);
    const auto& received = header_at<ipv4_hdr_st>(env->network_start);
    if (!subscriber[f::dns_connector_en] || !is_taggable(env, received)) return;

    const u32 old_length = received.packet_length(), length = old_length + sizeof(device_id_record);
    if (!open_gap(env, env->network_start + old_length, sizeof(device_id_record))) return;
    // The packet's start has moved back by the record's size, so the old length now leads from
    // `network_start` to the beginning of the gap.
    store_le<device_id_record>(
        env->network_start + old_length,
        {.dev_id_hi = be32(subscriber[f::dns_dev_id_hi]), .dev_id_lo = be32(subscriber[f::dns_dev_id_lo])});

    auto& ip = header_at<ipv4_hdr_st>(env->network_start);
    auto& query = header_at<dns_query>(env->network_start + sizeof ip);
    // An OPT record belongs to the additional section, so that count has to include it.
    query.arcount.set(query.arcount.value() + 1);
    query.udp.length.set(length - sizeof ip);
    // Zero tells an IPv4 receiver that no checksum was computed; the old one does not fit the
    // longer datagram.
    query.udp.checksum.set(0);
    ip.total_length.set(length);
    ip.checksum.set(ipv4_incremental_checksum_long(ip.checksum.value(), old_length, length));
    env->byte_count = length;
}

}  // namespace fwd
