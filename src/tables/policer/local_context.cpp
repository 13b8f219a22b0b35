// Apart from the arithmetic, so that the attributes library links neither the clock nor the log.
#include "base/clock.h"
#include "base/log.h"
#include "tables/policer/convert.h"

namespace fwd {

policer_context local_policer_context() {
    return {clock_hz(), [](const char* line) { log_debug(debug_area::qos, "{}", line); }};
}

}  // namespace fwd
