// Runs a fuzz target over saved inputs, without libFuzzer: every file named
// on the command line, and every file in a folder named there. Each input
// gets a heap block of exactly its size. An input that takes longer than
// MOZE_FUZZ_INPUT_SECONDS (default 10) fails the run, as a fuzzer's
// timeout would. No input at all fails too, so a wrong path cannot pass.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

namespace fs = std::filesystem;

int main(int argc, char **argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        if (fs::is_directory(arg)) {
            std::vector<fs::path> found;
            for (const auto &entry : fs::recursive_directory_iterator(arg))
                if (entry.is_regular_file()) found.push_back(entry.path());
            std::sort(found.begin(), found.end());
            inputs.insert(inputs.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(arg)) {
            inputs.push_back(arg);
        } else {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 2;
    }
    const char *limit_text = std::getenv("MOZE_FUZZ_INPUT_SECONDS");
    const double limit = limit_text ? std::atof(limit_text) : 10.0;
    int slow = 0;
    for (const fs::path &path : inputs) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::uint8_t *block = static_cast<std::uint8_t *>(std::malloc(bytes.size() ? bytes.size() : 1));
        if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
        std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), bytes.size());
        const auto start = std::chrono::steady_clock::now();
        LLVMFuzzerTestOneInput(block, bytes.size());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::free(block);
        if (seconds > limit) {
            std::fprintf(stderr, "too slow: %s took %.2f s (limit %.2f s)\n", path.c_str(), seconds, limit);
            ++slow;
        }
    }
    std::fprintf(stderr, "replayed %zu inputs, %d too slow\n", inputs.size(), slow);
    return slow ? 1 : 0;
}
