// A network namespace of the test's own, made by root or, failing that, in a user namespace of its own;
// and `ip` run in it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include <sched.h>
#include <unistd.h>

#include <fmt/core.h>

namespace fwd {

inline void ip(const std::string& arguments) {
    if (std::system(("PATH=$PATH:/usr/sbin:/sbin ip " + arguments).c_str()) != 0)
        throw std::runtime_error("cannot run ip " + arguments);
}

struct own_network {
    own_network() {
        const uid_t user = geteuid();
        if (unshare(CLONE_NEWNET) != 0) {
            if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
                throw std::runtime_error("cannot make a namespace");
            std::ofstream("/proc/self/uid_map") << fmt::format("0 {} 1", user);
        }
        ip("link set lo up");
    }
};

}  // namespace fwd
