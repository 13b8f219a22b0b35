// The session hash of BFD.
#include "tables/bfd/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

constexpr printer_row rows[] = {
    INDENTED_FIELDS(HWBFD_HASH_RSLT_STR, result_heading, f::session_pointer),
};

}  // namespace

constinit const printer_list bfd_printers = rows;

}  // namespace fwd
