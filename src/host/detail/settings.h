// The start-up file, and what the host's own sections of it say.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "host/startup.h"

namespace fwd {

struct device_setting {
    std::string name;       // a PCI address in full, or a virtual device's name
    std::string arguments;  // the name, and the driver's arguments after it
    bool is_pci = false;
    std::string place;  // in the file
};

struct host_settings {
    std::string cli_socket;
    std::string cli_socket_place;
    std::optional<gid_t>
        socket_group;         // that may use the command and telemetry sockets; else the owner alone
    std::string file_prefix;  // of DPDK's files; empty leaves it to the host
    bool no_huge = false;
    u32 num_mbufs = 0;                       // for each pool; 0 leaves it to the host
    u32 rx_queues = 1;                       // of each port, at most; each has a thread of its own to poll it
    std::string rx_queues_place;             // "FILE:LINE: in the section ..." where it was given
    std::vector<std::string> eal_arguments;  // given to DPDK after the host's own
    std::vector<device_setting> devices;

    bool has_pci() const;
};

const host_settings& settings();

// Opens a socket that the host has made to the unix section's group, where it names one: the socket is
// the group's to read and write, and the folders given, which the host made for it, the group's to enter.
// Without a group it changes nothing. Every socket that the host listens on for people and their tools
// goes through this, once it is bound.
maybe_error open_to_group(const std::filesystem::path& socket,
                          std::initializer_list<std::filesystem::path> folders);

// Calls the function of every section, in order.
maybe_error read_config(std::string_view text, std::string_view name);

// "FILE:LINE" of the word that a section's function took last.
std::string config_place(const unformat_input_t& in);

// The "cpu" section.
maybe_error cpu_config(unformat_input_t& in);

}  // namespace fwd
