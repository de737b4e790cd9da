// Replays inputs through a fuzz target without the fuzzing engine: each argument is a file or
// a folder (whose files are replayed in name order). Used by the tests and for debugging a
// finding in an ordinary debugger. Exits non-zero when an argument can't be read or when the
// peak memory of the run went beyond --max-rss-mb (default 2600).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

bool ReadWhole(const std::filesystem::path& path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    long maxRssMb = 2600;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--max-rss-mb=", 13) == 0) {
            maxRssMb = std::atol(argv[i] + 13);
            continue;
        }
        std::error_code ec;
        const std::filesystem::path arg(argv[i]);
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg, ec))
                if (entry.is_regular_file(ec)) files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            inputs.insert(inputs.end(), files.begin(), files.end());
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            inputs.push_back(arg);
        } else {
            std::fprintf(stderr, "no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    double slowest = 0;
    std::string slowestName;
    std::vector<uint8_t> data;
    for (const auto& path : inputs) {
        if (!ReadWhole(path, data)) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 2;
        }
        std::fprintf(stderr, "replaying %s (%zu bytes)\n", path.c_str(), data.size());
        const auto start = std::chrono::steady_clock::now();
        // A copy of exactly the input's size, so reads past its end are caught by the sanitizers.
        std::unique_ptr<uint8_t[]> copy(new uint8_t[data.size() ? data.size() : 1]);
        const size_t size = data.size();
        if (size) std::memcpy(copy.get(), data.data(), size);
        std::vector<uint8_t>().swap(data);  // the peak memory reported is then the target's own
        LLVMFuzzerTestOneInput(copy.get(), size);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > slowest) {
            slowest = seconds;
            slowestName = path.string();
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakMb = usage.ru_maxrss / 1024;
    std::printf("replayed %zu inputs; slowest %.3f s (%s); peak memory %ld MiB\n", inputs.size(), slowest,
                slowestName.c_str(), peakMb);
    if (peakMb > maxRssMb) {
        std::fprintf(stderr, "peak memory %ld MiB is over the limit of %ld MiB\n", peakMb, maxRssMb);
        return 1;
    }
    return 0;
}
