// Feeds every file of the given folders to a fuzz harness, once each, in name
// order: the harnesses run as ordinary tests over their seeds and over every
// input that ever crashed them, in builds without libFuzzer.
//
// With VARMO_REPLAY_SECONDS=S it then keeps feeding the same inputs for about
// S seconds and prints executions per second: the harness's speed on valid
// inputs without instrumentation, the figure a fuzzing run's exec/s is read
// against.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>...\n", argv[0]);
        return 2;
    }
    if (LLVMFuzzerInitialize != nullptr) {
        LLVMFuzzerInitialize(&argc, &argv);
    }
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        if (!fs::is_directory(argv[i], error)) {
            std::fprintf(stderr, "not a folder: %s\n", argv[i]);
            return 2;
        }
        for (auto const& entry : fs::directory_iterator(argv[i], error)) {
            // Dot files keep otherwise empty folders in version control.
            if (entry.is_regular_file() && entry.path().filename().string().front() != '.') {
                files.push_back(entry.path());
            }
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "no inputs under the given folders\n");
        return 2;
    }
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::uint8_t>> inputs;
    for (fs::path const& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.eof() && in.fail()) {
            std::fprintf(stderr, "cannot read %s\n", file.c_str());
            return 2;
        }
        // A crash leaves this line as the last one: it names the input.
        std::fprintf(stderr, "%s (%zu bytes)\n", file.c_str(), bytes.size());
        LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
        inputs.push_back(std::move(bytes));
    }
    std::fprintf(stderr, "%zu inputs replayed\n", files.size());

    char const* const timed = std::getenv("VARMO_REPLAY_SECONDS");
    double const seconds = timed != nullptr ? std::atof(timed) : 0.0;
    if (seconds > 0.0) {
        using Clock = std::chrono::steady_clock;
        std::size_t executions = 0;
        std::size_t bytesFed = 0;
        auto const start = Clock::now();
        auto elapsed = Clock::duration::zero();
        while (elapsed < std::chrono::duration<double>(seconds)) {
            for (auto const& bytes : inputs) {
                LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
                bytesFed += bytes.size();
            }
            executions += inputs.size();
            elapsed = Clock::now() - start;
        }
        double const took = std::chrono::duration<double>(elapsed).count();
        std::printf("%zu executions in %.1f s: %.0f exec/s, mean input %zu bytes\n", executions, took,
                    static_cast<double>(executions) / took, bytesFed / executions);
    }
    return 0;
}
