// A target as libFuzzer runs it. With FWD_FUZZ_SEEDS naming a directory, it writes its seeds there and
// ends.
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "fuzz/fuzz_router.h"

using namespace fwd;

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
