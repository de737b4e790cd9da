#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace vx::platform {
namespace {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

// Listings of folders already searched. Every access by an upper-cased name searches each folder
// on its way that is not written in upper case, so a wildcard run listed "/", "/home" and the
// like again for every file of every job, and that cost more than the jobs themselves.
struct FolderListing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    std::unordered_map<std::string, std::string> byLowerName;  // the first match in byte order
};

constexpr size_t kMaxListings = 64;
// A folder changed this recently could change again within the same clock tick and keep its
// times, so its listing is not kept: any later change then moves the times and shows.
constexpr time_t kSettledSeconds = 2;

std::unordered_map<std::string, FolderListing>& Listings() {
    static std::unordered_map<std::string, FolderListing> listings;
    return listings;
}

// Files are opened from several threads at once (image reads and writes run in parallel).
std::mutex& ListingsMutex() {
    static std::mutex mutex;
    return mutex;
}

// A name holding a NUL byte (it can come from a line of a command or list file) names no file:
// the system calls would act on the shorter name before the NUL, which the run never named.
bool NamesNoFile(const std::string& name) { return name.empty() || name.find('\0') != std::string::npos; }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool Lookup(const FolderListing& listing, std::string_view want, std::string& found) {
    const auto it = listing.byLowerName.find(LowerAscii(want));
    if (it == listing.byLowerName.end()) return false;
    found = it->second;
    return true;
}

// The entry of folder whose name equals want ignoring case; the first in byte order.
bool FindEntryIgnoringCase(const std::string& folder, std::string_view want, std::string& found) {
    const std::string path = folder.empty() ? "." : folder;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    const std::lock_guard<std::mutex> lock(ListingsMutex());
    auto& listings = Listings();
    const auto cached = listings.find(path);
    if (cached != listings.end()) {
        const FolderListing& l = cached->second;
        if (l.device == st.st_dev && l.inode == st.st_ino && SameTime(l.modified, st.st_mtim) &&
            SameTime(l.changed, st.st_ctim))
            return Lookup(l, want, found);
        listings.erase(cached);
    }

    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    FolderListing listing;
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.modified = st.st_mtim;
    listing.changed = st.st_ctim;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        auto [it, added] = listing.byLowerName.try_emplace(LowerAscii(name), name);
        if (!added && name < std::string_view(it->second)) it->second.assign(name);
    }
    closedir(dir);
    const bool hit = Lookup(listing, want, found);

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (st.st_mtim.tv_sec + kSettledSeconds <= now.tv_sec && st.st_ctim.tv_sec + kSettledSeconds <= now.tv_sec) {
        if (listings.size() >= kMaxListings) listings.clear();
        listings.emplace(path, std::move(listing));
    }
    return hit;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Follows a chain of symbolic links to the path that a write should finally replace.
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

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

void UpperAsciiInPlace(std::string& text) {
    for (char& c : text) c = UpperChar(c);
}

std::string UpperAscii(std::string_view text) {
    std::string out(text);
    UpperAsciiInPlace(out);
    return out;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerChar(c);
    return out;
}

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
    const std::string path = ResolveName(name);
    FILE* f = std::fopen(path.c_str(), text ? "r" : "rb");
    if (!f) return nullptr;
    struct stat st;
    // A folder opens on Linux but cannot be read: treat it as a file that cannot be opened.
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return nullptr;
    }
    return f;
}

bool FileExists(const std::string& name) {
    FILE* f = OpenForRead(name);
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool DeleteFileByName(const std::string& name) {
    if (NamesNoFile(name)) return false;
    return std::remove(ResolveName(name).c_str()) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (NamesNoFile(a) || NamesNoFile(b)) return false;
    if (stat(ResolveName(a).c_str(), &sa) != 0 || stat(ResolveName(b).c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

SafeFileWriter::~SafeFileWriter() { Abandon(); }

bool SafeFileWriter::Open(const std::string& name) {
    Abandon();
    if (NamesNoFile(name)) return false;
    m_targetPath = FollowLinks(ResolveName(name));
    mode_t mode = 0666 & ~CurrentUmask();
    struct stat st;
    if (stat(m_targetPath.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return false;
        // A file its owner made read-only is not replaced behind their back.
        if (access(m_targetPath.c_str(), W_OK) != 0) return false;
        mode = st.st_mode & 07777;
    }
    const std::string folder = FolderOf(m_targetPath);
    const size_t slash = m_targetPath.rfind('/');
    const std::string base = slash == std::string::npos ? m_targetPath : m_targetPath.substr(slash + 1);
    // The temporary name must stay within the name length limit even for a long target name.
    std::string temp = Join(folder, "." + base.substr(0, 200) + ".vx-XXXXXX");
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    if (fchmod(fd, mode) != 0) { /* keep the private mode rather than fail the write */ }
    m_file = fdopen(fd, "wb");
    if (!m_file) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    m_tempPath = temp;
    return true;
}

bool SafeFileWriter::Commit() {
    if (!m_file) return false;
    bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (ok) ok = std::rename(m_tempPath.c_str(), m_targetPath.c_str()) == 0;
    if (!ok) unlink(m_tempPath.c_str());
    m_tempPath.clear();
    return ok;
}

void SafeFileWriter::Abandon() {
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        // '*' first: a name may itself contain '*', which must not be taken as a literal match.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || LowerChar(pattern[p]) == LowerChar(name[n]))) {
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

}  // namespace vx::platform
