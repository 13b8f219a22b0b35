// The rows of the tables that belong to no family.
#pragma once

#include "tables/binding.h"

namespace fwd {

// The hash infrastructure and the counters, which bind no records and belong to no family. A hash row's last
// columns are those of with_hash.
// clang-format off
// table, kind, region, allocation type, initial contents, then the sizes of the logical key, the key, the
// logical result, the result and the host's entry, then entries, base and coherent update
inline constexpr table_row unbound_tables[] = {
    with_hash(TABLE_ROW(HASH_DYN_BUCKET_STR,      HASH,  UC_STATIC,    3, ZERO,  4, 4,      16,      16,      16,  209704,  0xc7ff380, 0),
              255, HASH_INVALID_FUNC, 0, 0x1000000, true, 100, 1000),
    TABLE_ROW(HASH_BUCKET_STR,           TABLE, UC_STATIC,    3, ZERO,  4, 4,      16,      16,      16, 2097052,  0xa7ff9c0, 0),
    with_hash(TABLE_ROW(DYN_FREE_BLOCK_STR,       HASH,  UC_STATIC,    3, ZERO,  4, 4, 1048576, 1048576, 1048576,      16, 0x1191e48c, 0),
              254, HASH_INVALID_FUNC, 0, 0x6543358, true, 0, 0),
    TABLE_ROW(STATS_STATIC_STR,          STAT,  STATS_STATIC, 3, ZERO,  4, 4,       8,       8,       8,   10240,          0, 0),
    TABLE_ROW(DYN_STATS_STR,             STAT,  STATS_STATIC, 3, NONE, 16, 4,      16,      16,      16, 4194304,    0x14000, 0),
    TABLE_ROW(INDEX_Q_STR,               TABLE, UC_STATIC,    3, ZERO,  4, 4,      32,      32,      32,     256, 0x114cc460, 0),
    with_hash(TABLE_ROW(HASH_HOST_DYN_BUCKET_STR, HASH,  UC_STATIC,    3, ZERO,  4, 4,      16,      16,      16,  104844, 0x113327a0, 0),
              252, HASH_INVALID_FUNC, 0, 0x63ab420, true, 0, 0),
    TABLE_ROW(HASH_HOST_BUCKET_STR,      TABLE, UC_STATIC,    3, ZERO,  4, 4,      16,      16,      16, 1048476,  0x9800000, 0),
};
// clang-format on

}  // namespace fwd
