#include "tables/mapping.h"

#include <algorithm>

#include "tables/catalogue.h"

namespace fwd {
namespace {

struct mapping_row {
    hvy_tid_id_e tid;
    str_numbers_en number;
    u32 logical_key, physical_key;
    int key_id;
    u32 logical_result, physical_result;
    int result_id;
    int hash_id = -1;
};

// The logical sizes of the two interface tables are those of their Layer 2 forms; the catalogue has
// those of the larger Layer 3 forms.
// clang-format off
constexpr mapping_row rows[] = {
    {HVY_TID_WRED,                               WRED_STR,                  2,  4,   0,  21,  16,   1},
    {HVY_TID_STATIC_POLICER,                     STATIC_POLICER_STR,        4,  4,   2,  40, 128,   3},
    {HVY_TID_LI_IPV4_TCAM,                       LI_STR,                  164, 20,  -1,  49,  16,   4},
    {HVY_TID_LI_IPV6_TCAM,                       LI_STR,                  164, 80,  -1,  49,  16,   4},
    {HVY_TID_L2_UIDB_POLICY_TCAM,                L2_TCAM_POLICY_STR,       12, 12,  -1,   8,   8,   5},
    {HVY_TID_ING_UIDB,                           ING_UIDB_STR,              2,  2,   6, 113,  32,  13},
    {HVY_TID_ING_UIDB,                           PORT_MARK_BIT_STR,         2,  2,   6, 113,   4,  14},
    {HVY_TID_ING_UIDB,                           ING_UIDB_MARK_BITS_STR,    2,  2,   6, 113,   4,  15},
    {HVY_TID_ING_UIDB,                           ING_UIDB_EXT_STR,          2,  2,   6, 113,  32,  16},
    {HVY_TID_ING_UIDB,                           FAST_ING_UIDB_EXT_STR,     2,  2,   6, 113,   8,  17},
    {HVY_TID_ING_UIDB,                           BNG_ING_UIDB_EXT_STR,      2,  2,   6, 113,  16,  18},
    {HVY_TID_LPTS_HASH,                          LPTS_HASH_STR,            66, 60,  19, 110,  32,  20,  21},
    {HVY_TID_EGR_UIDB,                           EGR_UIDB_STR,              2,  2,   6,  97,  32,  25},
    {HVY_TID_EGR_UIDB,                           EGR_UIDB_EXT_STR,          2,  2,   6,  97,  32,  26},
    {HVY_TID_EGR_UIDB,                           FAST_EGR_UIDB_EXT_STR,     2,  2,   6,  97,   8,  27},
    {HVY_TID_GLOBAL_INGRESS_UIDB,                ING_PORT_STR,              2,  2,  28,  39,  16,  29},
    {HVY_TID_GLOBAL_INGRESS_UIDB,                PORT_ING_BIT_STR,          2,  2,  28,  39,   2,  30},
    {HVY_TID_GLOBAL_REGISTER,                    GLOBAL_CFG_COP_REG_STR,    4,  4,  31,  39,   8, 299},
    {HVY_TID_GLOBAL_UIDB_DEBUG_REGISTER,         GLOBAL_UIDB_DBG_REG_STR,   4,  4,  31,  39,   4,  32},
    {HVY_TID_IFH2UIDB,                           IFH2UIDB_STR,              4,  4,  33,   3,   8,  34,  35},
    {HVY_TID_EGR_PORT,                           EGR_PORT_STR,              2,  2,  28,  54,  32,  36},
    {HVY_TID_GLOBAL_CFG,                         GLOBAL_CFG_STR,            4,  4,  37, 164,  32,  38},
    {HVY_TID_IP_LEAF,                            IP_LEAF_STR,              16,  4,  39, 124,  32,  40},
    {HVY_TID_LABEL_UFIB,                         MPLS_LEAF_STR,             8,  4,  41, 155,  32,  42},
    {HVY_TID_CFM_HWO_TX,                         CFM_HWO_TX_SESSION_STR,   16,  4,  43, 151, 160,  44},
    {HVY_TID_CFM_HWO_RX_HASH,                    CFM_HWO_RX_RSLT_STR,       5,  4,  45,  16,   4,  46,  47},
    {HVY_TID_CFM_HWO_RX,                         CFM_HWO_RX_SESSION_STR,   16,  4,  48,  64,  48,  49},
    {HVY_TID_PPOE,                               PPPOE_STR,                 7,  4,  50,  32,   4,  51,  52},
    {HVY_TID_L2TP,                               L2TP_STR,                  8,  4,  53,  84,  32,  54,  55},
    {HVY_TID_EXT_LSPA,                           EXT_LSPA_STR,             16,  4,  56,  30,  16,  57},
    {HVY_TID_NHINDEX,                            NHINDEX_STR,               4,  4,  58,  33,  16,  59},
    {HVY_TID_L2VPN_LDI,                          L2VPN_LDI_STR,            16,  4,  60, 124,  32,  61},
    {HVY_TID_RX_ADJ,                             RX_ADJ_STR,               16,  4,  62,  43,  16,  63},
    {HVY_TID_TX_ADJ,                             TX_ADJ_STR,               16,  4,  64, 110,  32,  65},
    {HVY_TID_R_LDI,                              R_LDI_STR,                16,  4,  66,  68,  16,  67},
    {HVY_TID_NR_LDI,                             NR_LDI_STR,               16,  4,  68, 320,  32,  69},
    {HVY_TID_SR_TE_LSPA,                         SR_TE_LSPA_STR,           16,  4,  70,  52,  32,  71},
    {HVY_TID_TE_NH,                              TE_NH_ADJ_STR,            16,  4,  72, 164,  32,  73},
    {HVY_TID_RPF_STRICT,                         RPF_STRICT_STR,           16,  4,  74,  49,  32,  75},
    {HVY_TID_LABEL_RPF,                          MPLS_RPF_STR,              4,  4,  76,   4,   8,  77,  78},
    {HVY_TID_XID,                                XID_STR,                   8,  4,  79, 152,  32,  80},
    {HVY_TID_XID,                                XID_EXT_STR,               8,  4,  79, 152,  16,  81},
    {HVY_TID_XID_LEARN_COUNT,                    XID_LEARN_COUNT_STR,      16,  4,  82,   4,   4,  83},
    {HVY_TID_BD,                                 BD_STR,                    4,  4,  84, 180,  32,  85},
    {HVY_TID_BD,                                 BD_EXT_STR,                4,  4,  84, 180,  32,  86},
    {HVY_TID_BD,                                 BD_LEARN_COUNT_STR,        4,  4,  84, 180,   4,  87},
    {HVY_TID_L2_SMAC,                            L2_SMAC_STR,              16,  9,  88, 108,  32,  89,  90},
    {HVY_TID_L2_BRGMEM,                          L2_BRGMEM_STR,            16,  6,  91,  76,  32,  92,  93},
    {HVY_TID_REPNODE_IPM4,                       REPNODE_IPM4_STR,         16,  4,  94,  44,  32,  95},
    {HVY_TID_REPNODE_IPM6,                       REPNODE_IPM6_STR,         16,  4,  96,  44,  32,  97},
    {HVY_TID_REPNODE_P2MP,                       REPNODE_P2MP_STR,         16,  4,  98,  44,  32,  99},
    {HVY_TID_REPNODE_L2MC,                       REPNODE_L2MC_STR,         16,  4, 100,  44,  32, 101},
    {HVY_TID_REPNODE_L2FL,                       REPNODE_L2FL_STR,         16,  4, 102,  44,  32, 103},
    {HVY_TID_ISID,                               ISID_STR,                  8,  6, 104,  56,  32, 105, 106},
    {HVY_TID_PUNT_REASON,                        PUNT_REASON_STR,           1,  4, 107, 110,  32, 108},
    {HVY_TID_LMM_COUNTER,                        LMM_COUNTER_STR,           2,  2, 109,   4,   4, 110},
    {HVY_TID_QOS_INTF,                           QOS_INTF_STR,              8,  8, 111, 150,  32, 112, 113},
    {HVY_TID_ACL_INTF,                           ACL_INTF_STR,              8,  8, 114,  17,  16, 115, 116},
    {HVY_TID_VIDMON_INTF,                        VIDMON_INTF_STR,           7,  8, 117,  40,  16, 118, 119},
    {HVY_TID_LAG,                                LAG_STR,                  16,  4, 120,  16,  16, 121},
    {HVY_TID_LAG_INFO,                           LAG_INFO_STR,              4,  4,  31,  64,  16, 122},
    {HVY_TID_RACK_TABLE,                         REMOTE_RACK_STR,           2,  2, 123,  22,  32, 124},
    {HVY_TID_IPM4_OLE,                           IPM4_OLE_STR,              8,  6, 125,  72,  32, 126, 127},
    {HVY_TID_IPM6_OLE,                           IPM6_OLE_STR,              8,  6, 128,  72,  32, 129, 130},
    {HVY_TID_IPM4_ROUTE,                         IPM4_NODE_STR,            16,  4, 131,  84,  32, 132},
    {HVY_TID_IPM6_ROUTE,                         IPM6_NODE_STR,            16,  4, 133,  84,  32, 134},
    {HVY_TID_IPM4_SG,                            IPM4_SG_STR,              12, 10, 135,  16,   3, 136, 137},
    {HVY_TID_IPM6_SG,                            IPM6_SG_STR,              34, 34, 138,  16,   3, 139, 140},
    {HVY_TID_IPM4_BIDIR,                         IPM4_BIDIR_STR,            8,  6, 141,  16,  16, 142, 143},
    {HVY_TID_IPM6_BIDIR,                         IPM6_BIDIR_STR,            8,  6, 141,  16,  16, 144, 145},
    {HVY_TID_IPM4_NRPF,                          IPM4_NRPF_STR,             8,  6, 146,  16,  16, 147, 148},
    {HVY_TID_IPM6_NRPF,                          IPM6_NRPF_STR,             8,  6, 146,  16,  16, 149, 150},
    {HVY_TID_TBPG_ANCHOR,                        TBPG_ANCHOR_STR,           4,  4,  31,  40,  16, 151},
    {HVY_TID_TBPG_BITMAPS,                       TBPG_BITMAP_STR,          16,  4, 152,  16,  16, 153},
    {HVY_TID_TBPG_SESSION,                       TBPG_SESSION_CTRL_STR,    16,  4, 154,  28,  16, 155},
    {HVY_TID_MVPN_ENCAP,                         MVPN_ENCAP_STR,            8,  4, 156,  84,  32, 157, 158},
    {HVY_TID_MVPN_DECAP,                         MVPN_DECAP_STR,           16,  4, 164,  84,  32, 165},
    {HVY_TID_MVPN_ENCAP_OLE,                     MVPN_ENCAP_OLE_STR,       16,  4, 166,  32,  16, 167},
    {HVY_TID_MVPN_MLC_V4,                        MVPN_MLC_V4_STR,           8,  4, 159,  84,  16, 160, 161},
    {HVY_TID_MVPN_MLC_V6,                        MVPN_MLC_V6_STR,           8,  4, 159,  84,  16, 162, 163},
    {HVY_TID_IPV4_ACL_TCAM,                      ACL_STR,                 164, 20,  -1,  51,  32, 168},
    {HVY_TID_IPV6_ACL_TCAM,                      ACL_STR,                 164, 80,  -1,  51,  32, 168},
    {HVY_TID_L2_ACL_TCAM,                        ACL_STR,                 164, 80,  -1,  51,  32, 168},
    {HVY_TID_LI_MD,                              LI_MD_STR,                16,  4, 169,  91,  64, 170},
    {HVY_TID_RMI_MCB,                            RMI_MCB_STR,               1,  1, 171,   4,  16, 172},
    {HVY_TID_STATS_STATIC,                       STATS_STATIC_STR,          4,  4,  31,   8,   8, 253},
    {HVY_TID_STATS_DYNAMIC_POOL,                 DYN_STATS_STR,            16,  4, 254,  16,  16, 255},
    {HVY_TID_QOS_IPV4,                           QOS_STR,                 164, 40,  -1,  39,  32, 173},
    {HVY_TID_QOS_MPLS,                           QOS_STR,                 164, 16,  -1,  39,  32, 173},
    {HVY_TID_PBR_IPV4_TCAM,                      PBR_STR,                 164, 40,  -1,  46,  32, 174},
    {HVY_TID_PBR_MPLS_TCAM,                      PBR_STR,                 164, 20,  -1,  46,  32, 174},
    {HVY_TID_PBR_IPV6_TCAM,                      PBR_STR,                 164, 80,  -1,  46,  32, 174},
    {HVY_TID_PBR_FMT_0_TCAM,                     PBR_STR,                 164, 40,  -1,  46,  32, 174},
    {HVY_TID_PBR_FMT_4_TCAM,                     PBR_STR,                 164, 80,  -1,  46,  32, 174},
    {HVY_TID_QOS_FORMAT_0_FLOW_LABEL_TCAM,       QOS_STR,                 164, 40,  -1,  39,  32, 173},
    {HVY_TID_QOS_FORMAT_1_FLOW_LABEL_TCAM,       QOS_STR,                 164, 79,  -1,  39,  32, 173},
    {HVY_TID_QOS_FORMAT_2_FLOW_LABEL_TCAM,       QOS_STR,                 164, 79,  -1,  39,  32, 173},
    {HVY_TID_QOS_FORMAT_0_AFMON_FLOW_LABEL_TCAM, VIDMON_STR,              164, 40,  -1,  41,  32, 175},
    {HVY_TID_QOS_IPV6,                           QOS_STR,                 164, 80,  -1,  39,  32, 173},
    {HVY_TID_EDPL_TCAM,                          EDPL_STR,                164, 40,  -1,  32,  32, 176},
    {HVY_TID_DYN_POLICER,                        DYN_POLICER_STR,          16,  4, 177,  40, 128, 178},
    {HVY_TID_WRED_PROFILE,                       WRED_PROFILE_STR,         16,  4, 179,  12,   8, 180},
    {HVY_TID_WRED_OFFSET,                        WRED_OFFSET_STR,          16,  4, 181,  72, 128, 182},
    {HVY_TID_SHARED_576_BIT_ACL,                 ACL_STR,                 164, 79,  -1,  51,  32, 168},
    {HVY_TID_PRE_PARSE_TCAM,                     ACL_STR,                  26, 20,  -1,  51,  32, 168},
    {HVY_TID_WRED_CURVE,                         WRED_CURVE_STR,            2,  4, 183,   2,   4, 184},
    {HVY_TID_LUT_POLICER,                        LUT_POLICER_STR,           4,  4, 185,  16,   4, 186},
    {HVY_TID_SPAN_FWD,                           SPAN_FWD_STR,              4,  4, 187,  40,  16, 188, 189},
    {HVY_TID_MOFRR_WD_CNTR,                      MOFRR_WD_STR,              4,  3, 190,  16,  16, 191, 192},
    {HVY_TID_P2MP_MPLS_LPBCK,                    P2MP_MPLS_OLE_STR,        12,  6, 193,  80,  16, 194, 195},
    {HVY_TID_VRRP_MAC,                           VRRP_MAC_STR,              8,  8, 196,  17,   1, 197, 198},
    {HVY_TID_ICU_SRC_PORT,                       ICU_SRC_PORT_STR,          4,  4, 199,   1,   8, 200},
    {HVY_TID_PRRT_PIT,                           PRRT_PIT_STR,              5,  8, 201,  62,  32, 202, 203},
    {HVY_TID_PROT_LAG,                           PROT_LAG_STR,              4,  4, 204,   8,   8, 205, 206},
    {HVY_TID_GRE_QUAL,                           GRE_QUAL_STR,             40, 40, 207,   9,   8, 208, 209},
    {HVY_TID_LPTS_KEY_SEL,                       LPTS_KEY_SEL_STR,          4,  4,  31,  20,  16, 210},
    {HVY_TID_L2MC_OL_ENTRY,                      L2MC_OL_ENTRY_STR,         8,  6, 211,  52,  16, 212, 213},
    {HVY_TID_L2MC_DTR,                           L2MC_DTR_STR,              4,  4, 214,  92,  32, 215},
    {HVY_TID_L2M4_SG,                            L2M4_SG_STR,              40, 12, 216,   4,   3, 217, 218},
    {HVY_TID_L2M6_SG,                            L2M6_SG_STR,              40, 36, 219,   4,   3, 220, 221},
    {HVY_TID_HWBFD_SESSION,                      HWBFD_HASH_RSLT_STR,       8,  8, 222,  16,   4, 223, 224},
    {HVY_TID_HWBFD_ASYNC_SESSION_CTX,            HWBFD_ASYNC_SESSION_STR,  16,  4, 225,  76, 256, 226},
    {HVY_TID_HWBFD_ECHO_SESSION_CTX,             HWBFD_ECHO_SESSION_STR,   16,  4, 227, 116,  96, 228},
    {HVY_TID_HWBFD_ASYNC_SESSION_PKT,            HWBFD_ASYNC_PACKET_STR,   16,  4, 229, 152, 128, 230},
    {HVY_TID_HWBFD_ECHO_SESSION_PKT,             HWBFD_ECHO_PACKET_STR,    16,  4, 231, 148, 128, 232},
    {HVY_TID_IPV6_LINK_LOCAL,                    IPV6_LL_STR,              20, 20, 233,  16,   8, 234, 235},
    {HVY_TID_EARLY_FAST_DISCARD_CFG,             EFD_CONFIG_STR,            4,  4,  31,  28,  28, 236},
    {HVY_TID_NSH_SPISI_HASH,                     NSH_SC_STR,                4,  4, 238,  42,  16, 239, 240},
    {HVY_TID_NSH_SF_LBL,                         NSH_SF_LB_STR,            16,  4, 241,  16,   4, 242},
    {HVY_TID_NSH_SF,                             NSH_SF_STR,               16,  4, 243,  37,  16, 244},
    {HVY_TID_NSH_TERM_DEF_ACTION,                NSH_DEF_TERM_STR,         16,  4, 248,   7,   8, 249},
    {HVY_TID_NSH_MDATA_HASH,                     NSH_MDATA_TERM_STR,        7,  8, 250,   7,   8, 251, 252},
    {HVY_TID_L2_MBX_NP_TO_HOST,                  L2_MBX_NP_TO_HOST_STR,     4,  4,  31,  32,  32, 257},
    {HVY_TID_L2_MBX_HOST_TO_NP,                  L2_MBX_HOST_TO_NP_STR,     4,  4,  31, 124,  32, 256},
    {HVY_TID_PLU_IPV4_LEAF,                      PLU_IPV4_LEAF_STR,         8,  0, 258, 124,  32, 259},
    {HVY_TID_PLU_IPV6_LEAF,                      PLU_IPV6_LEAF_STR,        20,  0, 260, 124,  32, 261},
    {HVY_TID_PLU_IPV6_LL_LEAF,                   PLU_IPV6_LL_LEAF_STR,     20,  0, 262, 124,  32, 263},
    {HVY_TID_PLU_IPM4_SG,                        PLU_IPM4_SG_STR,          12,  0, 264,  84,  32, 265},
    {HVY_TID_PLU_IPM6_SG,                        PLU_IPM6_SG_STR,          34,  0, 266,  84,  32, 267},
    {HVY_TID_PLU_L2M4_SG,                        PLU_L2M4_SG_STR,          40,  0, 268,  92,  32, 269},
    {HVY_TID_PLU_L2M6_SG,                        PLU_L2M6_SG_STR,          40,  0, 270,  92,  32, 271},
    {HVY_TID_GRE_ENCAP,                          GRE_ENCAP_STR,            16,  4, 272, 110,  32, 273},
    {HVY_TID_GRE_IFH2INDEX,                      GRE_IFH2INDEX_STR,        36,  8, 274,  22,   8, 275, 276},
    {HVY_TID_MSTI,                               MSTI_STR,                  8,  5, 245,  12,   2, 246, 247},
    {HVY_TID_VNI_INFO,                           VNI_INFO_STR,              8,  4, 277,  48,  32, 278, 279},
    {HVY_TID_IPOE,                               IPOE_STR,                 12, 15, 280,   4,   2, 281, 282},
    {HVY_TID_EVPN_MH_PEER,                       EVPN_MH_PEER_STR,         12,  8, 283,  12,   4, 284, 285},
    {HVY_TID_SRV6_SIDA,                          SRV6_SIDA_STR,            16,  4, 286,  88,  32, 287},
    {HVY_TID_SRV6_GLB_ENCAP,                     SRV6_GLB_ENCAP_STR,        1,  1, 288,  52,  32, 289},
    {HVY_TID_FLOW_QOS,                           FLOW_QOS_HASH_STR,         4, 24, 290,  33,   8, 291, 292},
    {HVY_TID_QOS_EXT_STR,                        QOS_EXT_STR,               2,  2, 293,  40, 128, 294},
    {HVY_TID_MAC_ACC,                            MAC_ACC_STR,               8,  8, 295,  17,   4, 296, 297},
    {HVY_TID_FLOW_INDEX_Q_ARRAY,                 FLOW_INDEX_Q_ARRAY_STR,    4,  4,  31,   4,   4, 298},
};
// clang-format on
static_assert(std::ranges::is_sorted(rows, {}, &mapping_row::tid));
static_assert(std::ranges::all_of(rows, [](const mapping_row& row) {
    return row.physical_result <= catalogue[row.number].result_size;
}));

constexpr hvx_data_entry_type_e data_type_of(str_type_en kind) {
    switch (kind) {
    case TCAM: return HVX_DATA_ENTRY_TYPE_TCAM;
    case STAT: return HVX_DATA_ENTRY_TYPE_STAT;
    case HASH: return HVX_DATA_ENTRY_TYPE_HASH;
    case PLU: return HVX_DATA_ENTRY_TYPE_PLU;
    default: return HVX_DATA_ENTRY_TYPE_TABLE;
    }
}

constexpr auto infos = [] {
    std::array<hvx_l2p_mapping_info_t, std::size(rows)> all{};
    std::ranges::transform(rows, all.begin(), [](const mapping_row& row) {
        const table_row& target = catalogue[row.number];
        const int offset = target.struct_type == HASH ? int(target.hash.phys_result_offset) : -1;
        return hvx_l2p_mapping_info_t{{row.logical_key, row.physical_key, row.key_id},
                                      {row.logical_result, row.physical_result, row.result_id},
                                      {data_type_of(target.struct_type), row.hash_id, offset, row.number}};
    });
    return all;
}();

}  // namespace

constexpr std::array<hvx_l2p_mapping_table_t, HVY_TID_MAX> hvx_l2p_mapping_table = [] {
    std::array<hvx_l2p_mapping_table_t, HVY_TID_MAX> all;
    all.fill({});
    for (size_t i = 0; i < infos.size(); ++i) {
        hvx_l2p_mapping_table_t& so_far = all[rows[i].tid];
        so_far = {&infos[i - so_far.size()], so_far.size() + 1};
    }
    return all;
}();

hvy_tid_id_e hvy_tid_of(u32 number) {
    const auto* row = std::ranges::find(rows, number, &mapping_row::number);
    return row == std::end(rows) ? HVY_TID_MAX : row->tid;
}

std::string_view hvy_tid_name(u32 tid) {
#define NAME(name, value) \
    case name: return #name;
    switch (tid) {
        FWD_HVY_TIDS(NAME)
    default: return {};
    }
#undef NAME
}

}  // namespace fwd
