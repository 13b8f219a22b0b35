// A target as libFuzzer runs it. With FWD_FUZZ_SEEDS naming a directory, it writes its seeds there and
// ends.
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "fuzz/fuzz_router.h"

using namespace fwd;

// AddressSanitizer gives each function's frame a place of its own off the stack, to find a read through a
// pointer into it after the function returned. By default each size of frame has 1 MiB of such places a
// thread, handed out in turn, so that a call's frame lies, as a rule, on memory that no cache still holds:
// that was most of what the check cost this target. With 64 KiB, the runtime's least unless its
// floor is lowered too, the check stays and a place is handed out again sooner. A place is poisoned
// again when the frame given it returns, so a read through a kept pointer is found however many calls
// came between, unless a frame still live holds the place when the read comes; and a frame of a size
// of which more are live at once than 64 KiB holds (1,024 of 64 bytes, 16 of 4 KiB, one of 64 KiB) goes
// on the real stack, unchecked. ASAN_OPTIONS, where given, still has the last word.
extern "C" const char* __asan_default_options() { return "max_uar_stack_size_log=16"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* const directory = std::getenv("FWD_FUZZ_SEEDS")) {
        std::filesystem::create_directories(directory);
        const std::vector<frame_bytes> seeds = fuzz_seeds();
        for (size_t n = 0; n < seeds.size(); ++n)
            std::ofstream(fmt::format("{}/seed-{:03}", directory, n), std::ios::binary)
                .write(reinterpret_cast<const char*>(seeds[n].data()), std::streamsize(seeds[n].size()));
        std::exit(0);
    }
    router();
    std::atexit([] { std::filesystem::remove_all(router().root); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_one({data, size});
    return 0;
}
