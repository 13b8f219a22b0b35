// The classes of a compiled QoS policy, for commands.
#pragma once

#include "host/cli.h"
#include "tables/qos/physical.h"

namespace fwd {

// A row for each line of the policy, or for each value of a simple policy's field.
maybe_error list_qos_classes(cli_output& out, u32 group_id);

// Null unless a line of the policy leads to that class.
const qos_fields_str* tcam_qos_class_id_for_group_id(u32 group_id, u32 class_id);

}  // namespace fwd
