#include "dpa/bootstrap.h"

#include <fstream>
#include <sstream>

#include "base/files.h"
#include "base/log.h"

namespace fwd {

namespace {

constexpr std::string_view bootstrap_file = "/dev/tavo_bootstrap";

// Only the first line with the key counts.
template <class Value>
bool dpa_bootstrap_read_field(std::string_view what, std::string_view key, Value& value) {
    std::ifstream file(rooted_path(bootstrap_file));
    if (!file) log_error("Failed to open bootstrap file {}\n", bootstrap_file);
    for (std::string line, line_key; std::getline(file, line);) {
        std::istringstream fields(line);
        if (!std::getline(fields, line_key, '=') || line_key != key) continue;
        if (fields >> value) return true;
        break;
    }
    log_error("Failed to determine {} from {} using key {}\n", what, bootstrap_file, key);
    return false;
}

std::optional<std::string> read_text(std::string_view what, std::string_view key) {
    std::string text;
    if (!dpa_bootstrap_read_field(what, key, text)) return std::nullopt;
    return text;
}

}  // namespace

std::optional<be32> dpa_bootstrap_read_node_address() {
    u32 rack, slot, instance, issu_id, card_type;
    if (!dpa_bootstrap_read_field("node rack", "RACK_NUMBER", rack) ||
        !dpa_bootstrap_read_field("node slot", "PD_SLOT_NUM", slot) ||
        !dpa_bootstrap_read_field("node service instance", "SERVICE_INSTANCE_ID", instance) ||
        !dpa_bootstrap_read_field("node ISSU ID", "ISSU_ID", issu_id) ||
        !dpa_bootstrap_read_field("node card type", "PI_CARD_TYPE", card_type))
        return std::nullopt;

    // These cards have a block of eight addresses for each side of an in-service upgrade.
    if (slot <= 1 && card_type == 0) instance = 16 + 8 * (issu_id % 2) + instance % 8;
    return ce_rsi_to_ip(rack, slot, instance);
}

std::optional<std::string> dpa_bootstrap_read_tpa_guest_mac() {
    return read_text("TPA guest MAC", "GUESTTP_PUNT_ETH_MAC");
}

std::optional<std::string> dpa_bootstrap_read_tpa_intf_name() {
    return read_text("TPA interface name", "QDN_PUNT_ETH");
}

}  // namespace fwd
