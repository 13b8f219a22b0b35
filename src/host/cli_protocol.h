// What fwdctl and the host say on the command socket. A connection carries one request, which is a
// byte for its kind and a line, and one answer: text, a NUL byte, and the error if there was one.
#pragma once

namespace fwd {

enum cli_request_e : char {
    CLI_RUN = 'R',
    CLI_COMPLETE = 'C',  // answered with one word a line
    CLI_PROMPT = 'P',
};

}  // namespace fwd
