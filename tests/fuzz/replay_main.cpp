// A target as CI runs it: its seeds, then every case kept in the directories that it is given.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "fuzz/fuzz_router.h"

using namespace fwd;

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    size_t runs = 0;
    for (const frame_bytes& seed : fuzz_seeds()) {
        fmt::print(stderr, "seed {}\n", runs++);
        fuzz_one(seed);
    }
    for (int n = 1; n < argc; ++n) {
        std::vector<std::filesystem::path> cases;
        for (const auto& entry : std::filesystem::directory_iterator(argv[n])) cases.push_back(entry.path());
        std::ranges::sort(cases);
        for (const auto& path : cases) {
            std::ifstream file(path, std::ios::binary);
            const frame_bytes input{std::istreambuf_iterator<char>(file), {}};
            fmt::print(stderr, "{}\n", path.filename().string());
            fuzz_one(input);
            ++runs;
        }
    }
    delete &router();  // which checks the buffers and the log once more
    fmt::print("{}: {} inputs, all sound\n", fuzz_name, runs);
}
