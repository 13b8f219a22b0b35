// The log rotator's half of the log (log.h): what fwdlogrotate does each time the log asks.
//
//     const rotation_result rotated = rotate_log(dpa_log_path, 5);
//     if (!rotated.error.empty()) fmt::print(stderr, "fwdlogrotate: {}\n", rotated.error);
//
// The log's lines are copied to FILE.1 and the file is emptied in place, where the writer goes on; the
// older copies move up by one, to FILE.KEEP at most. A line that the writer wrote before the truncation is
// in FILE.1, and one that it writes after it is in FILE: none is lost, and none lands in a copy once made.
//
// The rotator runs as root in a folder that others may write, so it reaches the log, its folders and its
// copies without following a link, and leaves a log that is not the host's own (distrust() in
// base/files.h). A copy takes the log's owner, group and mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace fwd {

struct rotation_result {
    u64 bytes = 0;      // what went to FILE.1; none if the file was missing or not above the size, and then
                        // nothing moved
    std::string error;  // a sentence, if it failed: then no line was lost, and it says where they are
    std::vector<std::string> drafts_removed;  // what a rotator that stopped mid-copy had left
};

// The log at the fixed path `path` (such as dpa_log_path) below the file root. Only a file larger than
// `above` is rotated. Rotators take turns, by a lock of their own on the file that the writer never takes, so
// one that waited finds the file as the other left it and judges its size then. Holding that lock, a rotator
// also removes the drafts of copies (FILE.rotating.XXXXXX) that no rotator is making any more. Whoever may
// read the log may take either lock too, and hold it: a lock not had within `lock_wait_seconds` fails the
// rotation, and leaves the log as it was.
rotation_result rotate_log(std::string_view path, unsigned keep, u64 above = 0,
                           double lock_wait_seconds = 10);

}  // namespace fwd
