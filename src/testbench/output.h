// The test bench's output files: a line for each packet, in the form of a simulator's, to compare with it.
#pragma once

#include <cstdio>

#include "host/buffer.h"

namespace fwd {

// Later calls do nothing.
maybe_error create_simout_files();
// The workers must stand still. No record is written afterwards.
void close_simout_files();

// For whatever else is to be printed beside the records.
std::FILE* get_print_fp();

// Records a packet that leaves for a line, the control plane or the recycle queues. No node does.
void process_tboutput_pkt(const vlib_buffer_t& buffer);

}  // namespace fwd
