#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

namespace vx::platform {
namespace {
ExitHandler g_exitHandler = nullptr;
}  // namespace

void SetExitHandler(ExitHandler handler) { g_exitHandler = handler; }

void ExitAtOnce(int code) {
    std::fflush(nullptr);
    if (g_exitHandler) g_exitHandler(code);
    std::_Exit(code);
}

}  // namespace vx::platform

#include <unistd.h>

#include <climits>

namespace vx::platform {

std::string ProgramFolder(const std::string& argv0) {
    std::string path;
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) path.assign(buffer, static_cast<size_t>(n));
    else path = argv0;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int64_t AvailableMemoryBytes() {
    if (FILE* f = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        long long kib = -1;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) break;
        std::fclose(f);
        if (kib > 0) return static_cast<int64_t>(kib) * 1024;
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? static_cast<int64_t>(pages) * size / 4 : int64_t{1} << 30;
}

std::string FindHelpFile(const std::string& programFolder, const std::string& fileName) {
    const std::string beside = programFolder + "/" + fileName;
    const std::string installed = programFolder + "/../share/vellamorix/" + fileName;
    if (access(beside.c_str(), R_OK) != 0 && access(installed.c_str(), R_OK) == 0) return installed;
    return beside;
}

}  // namespace vx::platform
