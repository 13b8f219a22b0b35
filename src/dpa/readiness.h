// Whether the agent's sockets (the control connection and the datagram channels) have anything to read,
// known without a system call while they are idle. A pass asks the sockets themselves until a run of
// passes has asked them all and found nothing; then the kernel is given a poll of each, and until one of
// those completes a pass takes "nothing to read" for an answer, from one load of the completion ring. The
// first completion sends the passes back to asking. Only reading is watched: sends go out as they always
// do. Main thread only.
#pragma once

namespace fwd {

enum class agent_sockets { control, channels };

// True while the sockets are watched and none has become readable since: the pass need not ask them.
bool dpa_sockets_quiet();

// What a pass learned when it asked: `found` unless the sockets answered that nothing was there. A socket
// that was read only in part counts as found.
void dpa_sockets_asked(agent_sockets which, bool found);

// Once at the end of each pass that serves: counts the passes that asked every socket and found nothing,
// and after enough of them hands the sockets to the kernel to watch.
void dpa_sockets_pass_end();

// Before any of the agent's sockets is closed or replaced. The kernel holds a watched socket open behind
// its descriptor, so it lets go of them all first; the passes then ask again.
void dpa_sockets_forget();

// Whether the sockets are being watched now.
bool dpa_sockets_watched();

}  // namespace fwd
