// What the commands on the software TCAM have in common.
#pragma once

#include "dpa/show/names.h"
#include "host/cli.h"
#include "lookup/tcam/tcam.h"

namespace fwd {

// For a name that is none, prints the names and gives nothing.
std::optional<logical_tcam_id_e> tcam_named(cli_output& out, const std::string& name);

std::string_view tcam_prot_id_to_prot_str(u32 tcam, u32 protocol);

}  // namespace fwd
