// What the commands on the lookup engines print, for the agent's other users of it.
#pragma once

#include "host/cli.h"
#include "tables/print/print.h"

namespace fwd {

// Adds what one of print.h's routines writes into the buffer that it is given, if anything.
void print_decoded(cli_output& out, auto snprintf_into) {
    std::string buffer(entry_text_size, '\0');
    snprintf_into(std::span(buffer));
    if (buffer.front()) out.print("{}\n", buffer.c_str());
}

void dpa_print_indexq_descriptor(cli_output& out);
void dpa_print_bucket_chain(cli_output& out, bool is_host_infra);

}  // namespace fwd
