/*
 * Passes the key and result of its one table through unchanged, as 32-bit integers.
 */
#include "tables/translate/frame.h"
namespace fwd {
namespace {
constexpr dispatch_row rows[] = {dispatch<DYN_FREE_BLOCK_STR, hvx_int_key_xlate, hvx_int_key_xlate>};
}
dispatch_rows global_rows() { return rows; }
}  // namespace fwd
