#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"
#include "platform/fs_private.h"

namespace vx::platform {

namespace fs_detail {

std::string FollowLinks(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0) return path;
        target.resize(static_cast<size_t>(n));
        path = (target[0] == '/') ? target : Join(FolderOf(path), target);
    }
    return path;
}

}  // namespace fs_detail

using namespace fs_detail;

std::string ResolveName(const std::string& name) {
    if (name.empty() || Exists(name)) return name;
    std::string resolved;
    size_t pos = 0;
    if (name[0] == '/') {
        resolved = "/";
        pos = 1;
    }
    bool matching = true;  // once a component is missing, the rest is kept as written
    while (pos <= name.size()) {
        size_t end = name.find('/', pos);
        if (end == std::string::npos) end = name.size();
        const std::string_view part(name.data() + pos, end - pos);
        const bool last = end == name.size();
        if (part.empty() || part == "." || part == "..") {
            resolved += part;
        } else {
            std::string candidate = resolved + std::string(part);
            std::string found;
            if (matching && !Exists(candidate)) {
                if (FindEntryIgnoringCase(resolved.empty() ? std::string() : resolved, part, found))
                    candidate = resolved + found;
                else
                    matching = false;
            }
            resolved = candidate;
        }
        if (last) break;
        resolved += '/';
        pos = end + 1;
    }
    return resolved;
}

FILE* OpenForRead(const std::string& name, bool text) {
    if (NamesNoFile(name)) return nullptr;
    return OpenPathForRead(ResolveName(name), text);
}

FILE* OpenPathForRead(const std::string& path, bool text) {
    // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever if none comes. Only a
    // regular file is kept, and its reads block as usual again. A folder opens on Linux but
    // cannot be read: it is treated as a file that cannot be opened.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile;
    else if (const int flags = fcntl(fd, F_GETFL); flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    FILE* f = error ? nullptr : fdopen(fd, text ? "r" : "rb");
    if (!f) {
        if (!error) error = errno;
        close(fd);
        errno = error;  // for the caller's message
    }
    return f;
}

std::string NotRegularFileMessage(const std::string& name) { return "'" + name + "' is not a regular file"; }

std::string OpenFailureMessage(std::string_view before, const std::string& name, std::string_view after, int error) {
    if (error == kNotRegularFile) return NotRegularFileMessage(name);
    std::string text(before);
    text += "'" + name + "'";
    text += after;
    return text + ": " + std::strerror(error);
}

bool NamesSpecialFile(const std::string& name) {
    struct stat st;
    if (NamesNoFile(name) || stat(ResolveName(name).c_str(), &st) != 0) return false;
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& name) {
    FILE* f = OpenForRead(name);
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool NameExists(const std::string& name) { return !NamesNoFile(name) && Exists(ResolveName(name)); }

bool DeleteFileByName(const std::string& name) {
    if (NamesNoFile(name)) return false;
    const std::string path = ResolveName(name);
    RecordFileEvent("unlink", path);
    return std::remove(path.c_str()) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (NamesNoFile(a) || NamesNoFile(b)) return false;
    if (stat(ResolveName(a).c_str(), &sa) != 0 || stat(ResolveName(b).c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        // '*' first: a name may itself contain '*', which must not be taken as a literal match.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || LowerAsciiChar(pattern[p]) == LowerAsciiChar(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::vector<FindMatch> FindFiles(const std::string& pattern) {
    std::vector<FindMatch> matches;
    if (NamesNoFile(pattern)) return matches;
    const size_t slash = pattern.rfind('/');
    const std::string folderPart = slash == std::string::npos ? std::string() : pattern.substr(0, slash == 0 ? 1 : slash);
    const std::string last = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (folderPart.find_first_of("*?") != std::string::npos) return matches;

    std::string folder = folderPart.empty() ? std::string(".") : ResolveName(folderPart);
    char* absolute = realpath(folder.c_str(), nullptr);
    if (!absolute) return matches;
    const std::string absFolder(absolute);
    std::free(absolute);

    const bool wild = last.find_first_of("*?") != std::string::npos;
    if (!wild) {
        // A plain name: at most one match, found through the usual resolution.
        std::string found;
        const std::string path = Join(absFolder, last);
        if (Exists(path)) {
            matches.push_back({last, path});
        } else if (FindEntryIgnoringCase(absFolder, last, found)) {
            matches.push_back({found, Join(absFolder, found)});
        }
        return matches;
    }
    DIR* dir = opendir(absFolder.c_str());
    if (!dir) return matches;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (WildcardMatch(last, name)) matches.push_back({std::string(name), Join(absFolder, name)});
    }
    closedir(dir);
    return matches;
}

const FolderCache::Folder& FolderCache::Of(const std::string& folder) {
    if (const auto known = m_folders.find(folder); known != m_folders.end()) return known->second;
    Folder found;
    found.resolved = ResolveName(folder);
    struct stat st;
    found.identity = stat(found.resolved.c_str(), &st) == 0
                         ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)
                         : UpperAscii(found.resolved);
    return m_folders.emplace(folder, std::move(found)).first->second;
}

std::vector<std::string> FileIdentities(const std::string& name, FolderCache& folders) {
    std::vector<std::string> identities;
    if (NamesNoFile(name)) return identities;
    const auto inFolder = [&](const std::string& path) {
        const FolderCache::Folder& folder = folders.Of(FolderOf(path));
        const std::string_view leaf = FileNameOf(path);
        identities.push_back("name " + folder.identity + "/" + UpperAscii(leaf));
        // The leaf as ResolveName finds it: as written, else in any case.
        std::string onDisk = Join(folder.resolved, leaf);
        std::string found;
        if (!Exists(onDisk) && FindEntryIgnoringCase(folder.resolved, leaf, found)) onDisk = Join(folder.resolved, found);
        return onDisk;
    };
    const std::string path = inFolder(name);
    const std::string target = FollowLinks(path);
    if (target != path) inFolder(target);
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        identities.push_back("file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
    return identities;
}

std::vector<std::string> FileIdentities(const std::string& name) {
    FolderCache folders;
    return FileIdentities(name, folders);
}

}  // namespace vx::platform
