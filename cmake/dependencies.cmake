# Libraries from the system; scripts/install-deps names their Debian packages.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
pkg_check_modules(EDIT REQUIRED IMPORTED_TARGET libedit)
pkg_check_modules(TOML REQUIRED IMPORTED_TARGET tomlplusplus)
# Makes the manual pages from the programs' --help.
find_program(HELP2MAN help2man REQUIRED)

# Put together by hand, because DPDK's own flags end in a -march that would override ours.
pkg_check_modules(DPDK REQUIRED libdpdk)
add_library(dpdk INTERFACE)
target_include_directories(dpdk SYSTEM INTERFACE ${DPDK_INCLUDE_DIRS})
target_compile_options(dpdk INTERFACE "SHELL:-include rte_config.h")
target_link_libraries(dpdk INTERFACE -Wl,--as-needed ${DPDK_LIBRARIES} rte_net_ring Threads::Threads)

if(FWD_TESTS)
    find_package(GTest REQUIRED)
    find_package(benchmark REQUIRED)
    pkg_check_modules(TINS REQUIRED IMPORTED_TARGET libtins)
endif()
