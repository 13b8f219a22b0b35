// The three images of the tables, as a simulator or a recording leaves them.
#pragma once

#include "host/error.h"

namespace fwd {

maybe_error init_dram();  // table memory
maybe_error init_fib();   // the prefix trees
maybe_error init_tcam();

}  // namespace fwd
