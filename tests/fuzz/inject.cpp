// Inject datagrams as a sender on the control plane's network may send them: each record of the input is
// one, and its kind is the priority by which it travels.
#include "fuzz/fuzz_router.h"
#include "support/injects.h"

namespace fwd {

const char* const fuzz_name = "inject";

void fuzz_one(bytes_view input) {
    FuzzRouter& r = router();
    r.begin(input);
    for (const fuzz_record& record : fuzz_records(input))
        r.offer_inject(record.bytes, punt_priority(record.kind % 3));
}

// Each kind of inject, of packets of each kind, to each interface.
std::vector<frame_bytes> fuzz_seeds() {
    FuzzRouter& r = router();
    const frame_bytes v4 = ip_udp("10.0.0.1", "10.1.0.2"), v6 = ip_udp("2001:db8::1", "2001:db8:1::2");
    std::vector<frame_bytes> seeds;
    const auto add = [&](punt_hdr_st header, const frame_bytes& packet) {
        header.set(punt_hdr_f::pkt_len, packet.size());
        const auto datagram = inject_datagram(frame_bytes{} + bytes_of(header) + packet);
        seeds.push_back(fuzz_record_bytes(PRIORITY_MEDIUM, datagram));
    };
    for (u32 kind = PKT_DIR_INJECT_FABRIC; kind <= PKT_DIR_INJECT_IPV4_INWARD; ++kind)
        for (const frame_bytes& packet : {v4, v6, leaving(r.port(1), v4)}) {
            add(inject_header(pkt_dir_e(kind)), packet);
            for (u32 n = 0; n < 4; ++n)
                add(inject_header(pkt_dir_e(kind)).set(punt_hdr_f::output_if_handle, r.port(n).handle),
                    packet);
        }
    add(inject_header(PKT_DIR_INJECT_DIAG_LOOPBACK).set(punt_hdr_f::punt_reason, PUNT_ARP), v4);
    return seeds;
}

}  // namespace fwd
