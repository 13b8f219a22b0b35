// What a group's lines ask of a key, which decides how the group is compiled.
#include "lookup/tcam/formats.h"
#include "lookup/tcam/group.h"

namespace fwd {
namespace {

using key_f = superkey_t;

// With both bits masked, the value picks the flag: 2 shifts key_only_ipv4 up to key_only_mpls.
// With only the high bit masked, the line takes either values 0 and 1 or values 2 and 3, which is
// a pair.
u64 l3_type_use(const superkey_t& mask, const superkey_t& value) {
    switch (mask[key_f::l3_type] & 0b11) {
    case 0b11: return key_only_ipv4 << (value[key_f::l3_type] & 0b11);
    case 0b10: return key_protocol_pair;
    default: return 0;
    }
}

// Without a mask on tcp_proto, a masked prot_flags could be a protocol or TCP flags, so it counts
// as other. TCP must leave the flags unmasked to count as key_tcp, while UDP and ICMP need all
// eight bits: mask 0xFF with value 17 gives key_udp.
u64 protocol_use(const superkey_t& mask, const superkey_t& value) {
    const u8 masked = mask[key_f::prot_flags], protocol = value[key_f::prot_flags];
    if (!mask[key_f::tcp_proto]) return masked ? u64{key_other_protocol} : 0;
    if (value[key_f::tcp_proto]) return masked ? key_other_protocol : key_tcp;
    if (masked != 0xFF) return key_other_protocol;
    return protocol == tcam_ip_proto_udp    ? key_udp
           : protocol == tcam_ip_proto_icmp ? key_icmp
                                            : key_other_protocol;
}

// Takes the known fields out of the masks one by one; whatever is left is another field.
u64 compute_active_keys(superkey_t rest) {
    u64 active = 0;
    const auto take = [&]<class Field>(Field field, u64 bit = 0) {
        if (rest[field] != typename Field::type{}) active |= bit;
        rest.set(field, {});
    };
    take(key_f::src_ip, key_src_ip);
    take(key_f::dst_ip, key_dst_ip);
    take(key_f::src_port, key_src_port);
    take(key_f::dst_port, key_dst_port);
    take(key_f::prot_flags, key_prot_flags);
    take(key_f::ip_frag, key_ip_frag);
    take(key_f::ipv4, key_ipv4);
    take(key_f::qos_group, key_qos_group);
    take(key_f::qos_discard, key_qos_discard);
    take(key_f::ttl, key_ttl);
    take(key_f::tos_exp, key_tos_exp);
    // Only the COS is taken; other masked bits of outer_vlan stay in `rest` and end as key_other.
    take(key_f::outer_vlan / hvx_tcam_vlan_st::cos, key_cos);
    take(key_f::dmac, key_dmac);
    take(key_f::smac, key_smac);
    take(key_f::etype, key_etype);

    if (active & key_cos) rest.set(key_f::v_out, 0).set(key_f::vlan_out, 0);  // a COS implies its tag
    // These are cleared without a flag, so that masks on them do not set key_other; protocol_use
    // reports on tcp_proto.
    take(key_f::vmr_base_info);
    take(key_f::tpid1);
    take(key_f::tcp_proto);
    return rest == superkey_t{} ? active : active | key_other;
}

}  // namespace

key_summary64_t summarize_keys(logical_tcam_id_e tcam_id, std::span<const superkey_vmr_t> lines) {
    key_summary64_t summary;
    for (const superkey_vmr_t& line : lines) {
        const superkey_t &mask = line.ref(line.mask), &value = line.ref(line.value);
        for (size_t i = 0; i < superkey_t::size; i++) summary.masks.bytes[i] |= mask.bytes[i];
        // This needs the values, which the ORed masks lack, so it runs line by line; a UDP line
        // and an ICMP line set both flags.
        summary.active_key_fields |= protocol_use(mask, value);
        if (tcam_id == TCAM_ID_QOS) summary.active_key_fields |= l3_type_use(mask, value);
    }
    summary.active_key_fields |= compute_active_keys(summary.masks);
    return summary;
}

}  // namespace fwd
