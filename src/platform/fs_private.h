#pragma once
// What the three parts of the file services share: the name helpers, the folder-listing cache
// (folder_listing.cpp), the temporary names of the safe writer (safe_file_writer.cpp) and the
// test hooks (fs_test_hooks.cpp). Used inside the platform layer only.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vx::platform::fs_detail {

// A name holding a NUL byte (it can come from a line of a command or list file) names no file:
// the system calls would act on the shorter name before the NUL, which the run never named.
inline bool NamesNoFile(const std::string& name) { return name.empty() || name.find('\0') != std::string::npos; }

// True when something (a dangling symbolic link included) is at path.
inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline std::string Join(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

inline std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Follows a chain of symbolic links to the path that a write should finally replace.
std::string FollowLinks(std::string path);

// The /proc name of an open file, through which it can be reached by name.
struct ProcName {
    explicit ProcName(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
    char text[32];
};

// A save's temporary name: "." NAME ".vx-" and kTemporaryTail letters or digits.
constexpr std::string_view kTemporaryMark = ".vx-";
constexpr size_t kTemporaryTail = 6;
bool LooksTemporary(std::string_view name);

// The folder-listing cache (folder_listing.cpp).
// The entry of folder whose name equals want ignoring ASCII case; the first in byte order.
bool FindEntryIgnoringCase(const std::string& folder, std::string_view want, std::string& found);
// The names in folder that start with prefix and then hold exactly a temporary name's tail.
std::vector<std::string> TemporariesIn(const std::string& folder, std::string_view prefix);

// The test hooks (fs_test_hooks.cpp), read by the file services.
void RecordFileEvent(const char* what, const std::string& path);
bool NamedTemporaryFilesForced();
void RunBeforeRenameHook();

}  // namespace vx::platform::fs_detail
