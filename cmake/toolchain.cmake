# Compiler and linker settings that hold for every target.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
set(CMAKE_CXX_FLAGS_DEBUG "-Og -g1 -D_GLIBCXX_ASSERTIONS")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -g1 -DNDEBUG")

add_compile_options(
    -Wall -Wextra -Werror -Wno-missing-field-initializers
    -march=${FWD_ARCH} -fno-semantic-interposition -fno-plt -ftls-model=initial-exec
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
add_compile_definitions(FWD_VERSION="${PROJECT_VERSION}")

if(FWD_SANITIZE)
    add_compile_options(-fsanitize=${FWD_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${FWD_SANITIZE})
endif()
if(FWD_SANITIZE MATCHES thread)
    # DPDK's default rings order their accesses by fences, which ThreadSanitizer takes for races.
    add_compile_definitions(RTE_USE_C11_MEM_MODEL)
    add_compile_options(-Wno-tsan)
endif()
if(FWD_LTO)
    set(CMAKE_AR ${CMAKE_CXX_COMPILER_AR})
    set(CMAKE_RANLIB ${CMAKE_CXX_COMPILER_RANLIB})
    add_link_options(-flto=auto)
else()
    find_program(MOLD mold)
    if(MOLD)
        add_link_options(-fuse-ld=mold -Wl,--thread-count=2)  # Ninja already links side by side
    endif()
endif()

# With paths relative to the checkout, all checkouts on a machine share one cache.
find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE})
endif()
