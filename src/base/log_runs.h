// Errors that come in runs, such as the refusal of every write into a table that is full: the first of a
// run goes into the log as it comes, the rest are only counted, and once the run has ended (a second
// without another, or the end of the program) one more line gives their number.
//
//     log_refusal(fmt::format("tree {} rc {}", table, rc), "Failed to insert prefix ...\n");
#pragma once

#include <string>
#include <string_view>

namespace fwd {

// `run` tells runs apart: one for each table and error, say. `line` is logged as by log_error().
void log_refusal(std::string_view run, std::string_view line);
// The same for a line that says nothing particular to the one refused: the line is its run.
inline void log_refusal_line(std::string_view line) { log_refusal(line, line); }

// Writes the count of each run that has been quiet for `quiet_seconds` and forgets it. Any thread.
void end_quiet_refusal_runs(double quiet_seconds = 1.0);

}  // namespace fwd
