#include "platform/settings_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vx::platform {
namespace {

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates path and any missing parent, each with mode 0700.
bool MakeFolders(const std::string& path, std::string& error) {
    if (IsDirectory(path)) return true;
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        const std::string part = path.substr(0, pos);
        if (IsDirectory(part)) continue;
        if (mkdir(part.c_str(), 0700) == 0) continue;
        const int why = errno;
        if (why == EEXIST && IsDirectory(part)) continue;  // made meanwhile
        // Something else in a folder's place: a file, or a link to none.
        error = why == EEXIST ? "'" + part + "' is not a folder"
                              : "cannot create '" + part + "': " + std::strerror(why);
        return false;
    }
    if (!IsDirectory(path)) {
        error = "'" + path + "' is not a folder";
        return false;
    }
    return true;
}

}  // namespace

bool SettingsFolder(std::string& folder, std::string& error) {
    const char* own = std::getenv("VELLAMORIX_CONFIG_DIR");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (own && *own)
        folder = own;
    else if (xdg && xdg[0] == '/')
        folder = std::string(xdg) + "/vellamorix";
    else if (home && *home)
        folder = std::string(home) + "/.config/vellamorix";
    else {
        error = "neither VELLAMORIX_CONFIG_DIR, XDG_CONFIG_HOME nor HOME names a folder";
        return false;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return MakeFolders(folder, error);
}

}  // namespace vx::platform
