// The session hash of connectivity fault management.
#include "tables/cfm/physical.h"
#include "tables/print/printers.h"

namespace fwd {

namespace {

constexpr printer_row rows[] = {
    INDENTED_FIELDS(CFM_HWO_RX_RSLT_STR, result_heading, f::rx_sess_ptr),
};

}  // namespace

constinit const printer_list cfm_printers = rows;

}  // namespace fwd
