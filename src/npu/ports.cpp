/*
 * Holds the single instance of the interface and port tables, zeroed before any code runs.
 */
#include "npu/ports.h"

namespace fwd {

constinit vekinput_main_t vekinput_main;
constinit port_maps_t port_maps;

}  // namespace fwd
