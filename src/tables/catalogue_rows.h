// The rows of the catalogue: the families' and those of the tables that belong to none. table_row.h says
// what the columns mean, and catalogue.h reads them. Every value is part of the format of table memory.
#pragma once

#include <span>

#include "tables/binding.h"
#include "tables/families.h"

namespace fwd::detail {

// The hash infrastructure, the counters, and the tables that are not in use: they bind no records.
// clang-format off
// table, kind, region, allocation type, initial contents, then the sizes of the logical key, the key, the
// logical result, the result and the host's entry, then entries, base and coherent update
inline constexpr table_row unbound_rows[] = {
    TABLE_ROW(HASH_DYN_BUCKET_STR,                HASH,     UC_STATIC,    3, ZERO,      4,  4,      16,      16,      16,  209704,  0xc7ff380, 0),
    TABLE_ROW(HASH_BUCKET_STR,                    TABLE,    UC_STATIC,    3, ZERO,      4,  4,      16,      16,      16, 2097052,  0xa7ff9c0, 0),
    TABLE_ROW(DYN_FREE_BLOCK_STR,                 HASH,     UC_STATIC,    3, ZERO,      4,  4, 1048576, 1048576, 1048576,      16, 0x1191e48c, 0),
    TABLE_ROW(STATS_STATIC_STR,                   STAT,     STATS_STATIC, 3, ZERO,      4,  4,       8,       8,       8,   10240,          0, 0),
    TABLE_ROW(DYN_STATS_STR,                      STAT,     STATS_STATIC, 3, NONE,     16,  4,      16,      16,      16, 4194304,    0x14000, 0),
    TABLE_ROW(INDEX_Q_STR,                        TABLE,    UC_STATIC,    3, ZERO,      4,  4,      32,      32,      32,     256, 0x114cc460, 0),
    TABLE_ROW(HASH_HOST_DYN_BUCKET_STR,           HASH,     UC_STATIC,    3, ZERO,      4,  4,      16,      16,      16,  104844, 0x113327a0, 0),
    TABLE_ROW(HASH_HOST_BUCKET_STR,               TABLE,    UC_STATIC,    3, ZERO,      4,  4,      16,      16,      16, 1048476,  0x9800000, 0),
    TABLE_ROW(PLU_IPV4_LEAF_STR,                  PLU,      PLU_L3,       1, NONE,      8,  0,     124,      32,      32,       0,          0, 0),
    TABLE_ROW(PLU_IPV6_LEAF_STR,                  PLU,      PLU_L3,       1, NONE,     20,  0,     124,      32,      32,       0,          0, 0),
    TABLE_ROW(PLU_IPV6_LL_LEAF_STR,               PLU,      PLU_L3,       1, NONE,     20,  0,     124,      32,      32,       0,          0, 0),
    TABLE_ROW(PLU_IPM4_SG_STR,                    PLU,      PLU_L3,       1, NONE,     12,  0,      84,      32,      32,       0,          0, 0),
    TABLE_ROW(PLU_IPM6_SG_STR,                    PLU,      PLU_L3,       1, NONE,     34,  0,      84,      32,      32,       0,          0, 0),
    TABLE_ROW(PLU_L2M4_SG_STR,                    PLU,      PLU_L3,       1, NONE,     40,  0,      92,      32,      32,       0,          0, 0),
    TABLE_ROW(PLU_L2M6_SG_STR,                    PLU,      PLU_L3,       1, NONE,     40,  0,      92,      32,      32,       0,          0, 0),
    TABLE_ROW(FLOW_QOS_HASH_COLLISION_BUCKET_STR, TABLE,    UC_STATIC,    3, ZERO,      4,  4,      16,      16,      16,       0,  0xa7ff9c0, 0),
    TABLE_ROW(FLOW_QOS_OVERFLOW_BUCKET_STR,       HASH,     UC_STATIC,    3, ZERO,      4,  4,      16,      16,      16,       0, 0x1191e48c, 0),
    TABLE_ROW(FLOW_INDEX_Q_ARRAY_STR,             TABLE,    C_HEAP,       3, ZERO,      4,  4,       4,       4,       4,       0,  0x8c02000, 0),
};
// clang-format on

#define TABLES(family) family##_tables,
inline constexpr std::span<const table_row> table_rows[] = {FWD_TABLE_FAMILIES(TABLES) unbound_rows};
#undef TABLES

// clang-format off
// table, id, hash, result offset, free-index array, then managed by the data plane, reserved indexes, delay
inline constexpr hash_row hash_rows[] = {
    {HASH_DYN_BUCKET_STR,          255, HASH_INVALID_FUNC,  0, 0x1000000, true, 100, 1000},
    {DYN_FREE_BLOCK_STR,           254, HASH_INVALID_FUNC,  0, 0x6543358, true,   0,    0},
    {HASH_HOST_DYN_BUCKET_STR,     252, HASH_INVALID_FUNC,  0, 0x63ab420, true,   0,    0},
    {LPTS_HASH_STR,                 33, HASH_272B_TO_32B,  44, 0x6543398},
    {IFH2UIDB_STR,                  12, HASH_32B_TO_32B,    8, 0x6943398},
    {CFM_HWO_RX_RSLT_STR,           32, HASH_32B_TO_32B,   16, 0x6983398},
    {PPPOE_STR,                     24, HASH_32B_TO_32B,    8, 0x69846f8},
    {L2TP_STR,                      25, HASH_32B_TO_32B,    8, 0x6a046f8},
    {MPLS_RPF_STR,                  31, HASH_32B_TO_32B,    8, 0x6a846f8},
    {EVPN_MH_PEER_STR,              51, HASH_64B_TO_32B,    9, 0x7879f38},
    {VNI_INFO_STR,                  49, HASH_32B_TO_32B,   16, 0x77b9f38},
    {L2_SMAC_STR,                    1, HASH_72B_TO_32B,   16, 0x6174c20, true,   0, 1000},
    {L2_BRGMEM_STR,                 42, HASH_48B_TO_32B,   16, 0x6ac46f8},
    {ISID_STR,                      13, HASH_32B_TO_32B,   16, 0x6c446f8},
    {QOS_INTF_STR,                   3, HASH_64B_TO_32B,   16, 0x6c44738},
    {ACL_INTF_STR,                   2, HASH_64B_TO_32B,   16, 0x6d44738},
    {VIDMON_INTF_STR,               22, HASH_64B_TO_32B,   16, 0x6e44738},
    {IPM4_OLE_STR,                  39, HASH_48B_TO_32B,   16, 0x6f44738},
    {IPM6_OLE_STR,                  40, HASH_48B_TO_32B,   16, 0x6fc4738},
    {IPM4_SG_STR,                    6, HASH_80B_TO_32B,   12, 0x7044738},
    {IPM6_SG_STR,                    8, HASH_272B_TO_32B,  44, 0x70c4738},
    {IPM4_BIDIR_STR,                45, HASH_48B_TO_32B,   16, 0x7144738},
    {IPM6_BIDIR_STR,                46, HASH_48B_TO_32B,   16, 0x71c4738},
    {IPM4_NRPF_STR,                 55, HASH_48B_TO_32B,   16, 0x7244738},
    {IPM6_NRPF_STR,                 56, HASH_48B_TO_32B,   16, 0x72c4738},
    {MVPN_ENCAP_STR,                26, HASH_32B_TO_32B,   16, 0x7344738},
    {MVPN_MLC_V4_STR,               27, HASH_32B_TO_32B,   16, 0x73c4738},
    {MVPN_MLC_V6_STR,               43, HASH_32B_TO_32B,   16, 0x7444738},
    {SPAN_FWD_STR,                  17, HASH_32B_TO_32B,   16, 0x74c4738},
    {MOFRR_WD_STR,                  20, HASH_64B_TO_32B,   16, 0x74c8738},
    {P2MP_MPLS_OLE_STR,             44, HASH_48B_TO_32B,   16, 0x74cc738},
    {VRRP_MAC_STR,                  15, HASH_64B_TO_32B,   15, 0x74ec738},
    {PRRT_PIT_STR,                  18, HASH_64B_TO_32B,   16, 0x752c738},
    {PROT_LAG_STR,                  53, HASH_32B_TO_32B,    8, 0x75ac738},
    {GRE_QUAL_STR,                   4, HASH_320B_TO_32B,  44, 0x75b0738},
    {L2MC_OL_ENTRY_STR,             41, HASH_48B_TO_32B,   16, 0x75b4738},
    {L2M4_SG_STR,                   10, HASH_80B_TO_32B,   16, 0x7634738},
    {L2M6_SG_STR,                   11, HASH_272B_TO_32B,  44, 0x76b4738},
    {HWBFD_HASH_RSLT_STR,           34, HASH_64B_TO_32B,   16, 0x7734738},
    {IPV6_LL_STR,                   35, HASH_160B_TO_32B,  24, 0x7736738},
    {NSH_SC_STR,                    36, HASH_32B_TO_32B,   16, 0x7736f38},
    {NSH_MDATA_TERM_STR,            38, HASH_64B_TO_32B,   16, 0x77b7f38},
    {GRE_IFH2INDEX_STR,             47, HASH_64B_TO_32B,   16, 0x77b8f38},
    {MSTI_STR,                      48, HASH_40B_TO_32B,    6, 0x7737f38},
    {IPOE_STR,                      50, HASH_120B_TO_32B,  16, 0x77f9f38},
    {FLOW_QOS_HASH_STR,             52, HASH_192B_TO_32B,  24, 0x78b9f38},
    {FLOW_QOS_OVERFLOW_BUCKET_STR, 251, HASH_INVALID_FUNC,  0, 0x6543350, true,   0,    0},
    {MAC_ACC_STR,                   54, HASH_64B_TO_32B,   12, 0x78b9f38},
};

// These have a row, and are not in use.
inline constexpr str_numbers_en invalid_tables[] = {
    PLU_IPV4_LEAF_STR, PLU_IPV6_LEAF_STR, PLU_IPV6_LL_LEAF_STR, PLU_IPM4_SG_STR, PLU_IPM6_SG_STR,
    PLU_L2M4_SG_STR, PLU_L2M6_SG_STR, FLOW_QOS_HASH_STR, FLOW_QOS_HASH_COLLISION_BUCKET_STR,
    FLOW_QOS_OVERFLOW_BUCKET_STR, QOS_EXT_STR, FLOW_INDEX_Q_ARRAY_STR,
};
// clang-format on

}  // namespace fwd::detail
