#include "platform/fs.h"

#include "platform/interrupt.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <unordered_map>

namespace vx::platform {
namespace {

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Test hooks, set by a test while no other thread saves; read by every save.
std::atomic<bool> g_namedTemporaryFiles{false};
std::atomic<std::vector<std::string>*> g_fileEvents{nullptr};
std::atomic<void (*)()> g_beforeRename{nullptr};

void Record(const char* what, const std::string& path) {
    static std::mutex mutex;
    if (!g_fileEvents.load()) return;
    const std::lock_guard<std::mutex> lock(mutex);
    if (auto* events = g_fileEvents.load()) events->push_back(std::string(what) + " " + path);
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    if (folder.back() == '/') return folder + std::string(name);
    return folder + "/" + std::string(name);
}

// The /proc name of an open file, through which it can be reached by name.
struct ProcName {
    explicit ProcName(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
    char text[32];
};

// A save's temporary name: "." NAME ".vx-" and six letters or digits.
constexpr std::string_view kTemporaryMark = ".vx-";
constexpr size_t kTemporaryTail = 6;

bool LooksTemporary(std::string_view name) {
    const size_t tail = kTemporaryMark.size() + kTemporaryTail;
    if (name.size() < tail + 2 || name[0] != '.') return false;
    if (name.substr(name.size() - tail, kTemporaryMark.size()) != kTemporaryMark) return false;
    return std::all_of(name.end() - kTemporaryTail, name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

// Listings of folders already searched. Every access by an upper-cased name searches each folder
// on its way that is not written in upper case, and proving that a new file has no twin in
// another case takes the whole listing of its folder. Re-reading a folder for every job made a
// run over a large folder quadratic, so each listing is kept and watched (inotify): the events of
// every change made on this machine, our own saves, renames and deletions included, are applied
// to it name by name before it is used. Folders that cannot be watched keep their listing only
// while their times are old enough to show any later change; a watched folder whose times moved
// without any event (a change made by another machine on a network file system) is read again.
struct FolderListing {
    timespec modified{};
    timespec changed{};
    int watch = -1;     // the inotify watch, or -1
    bool heard = false;  // events were applied since the times were taken
    // Every name of the folder under its lower-cased form, sorted: the first is the match.
    std::unordered_map<std::string, std::vector<std::string>> byLowerName;
    // The names that look like a save's temporary file, so that those of one target are found
    // without going through the whole folder.
    std::set<std::string, std::less<>> temporaries;

    void Add(std::string_view name) {
        if (LooksTemporary(name)) temporaries.emplace(name);
        auto& names = byLowerName[LowerAscii(name)];
        const auto at = std::lower_bound(names.begin(), names.end(), name);
        if (at == names.end() || *at != name) names.emplace(at, name);
    }
    void Remove(std::string_view name) {
        if (const auto temporary = temporaries.find(name); temporary != temporaries.end()) temporaries.erase(temporary);
        const auto it = byLowerName.find(LowerAscii(name));
        if (it == byLowerName.end()) return;
        auto& names = it->second;
        const auto at = std::lower_bound(names.begin(), names.end(), name);
        if (at != names.end() && *at == name) names.erase(at);
        if (names.empty()) byLowerName.erase(it);
    }
};

struct FolderId {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderId&) const = default;
};
struct FolderIdHash {
    size_t operator()(const FolderId& id) const { return std::hash<uint64_t>()(uint64_t(id.device) * 1000003u ^ id.inode); }
};

constexpr size_t kMaxListings = 64;
// A folder changed this recently could change again within the same clock tick and keep its
// times, so an unwatched listing is not kept: any later change then moves the times and shows.
constexpr time_t kSettledSeconds = 2;
constexpr uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                    IN_MOVE_SELF | IN_ONLYDIR;

// Files are opened from several threads at once (image reads and writes run in parallel), so the
// cache is used under one mutex, which covers the listings, the watches and the draining of their
// events. Nothing under it calls out of this file or waits for anything but the folder being read
// (the interrupt handler takes no lock). A fork takes the mutex first, so the child gets the cache
// in a whole state, and the child then starts afresh with its own inotify instance.
class ListingCache {
public:
    ListingCache();

    // The entry of the folder (already stat'ed as st) whose name equals want ignoring case.
    bool Find(const std::string& path, const struct stat& st, std::string_view want, std::string& found);
    // The names in the folder (already stat'ed as st) that start with prefix and then hold
    // exactly a temporary file's tail.
    std::vector<std::string> Temporaries(const std::string& path, const struct stat& st, std::string_view prefix);

private:
    static void BeforeFork();
    static void AfterForkInParent();
    static void AfterForkInChild();

    void Drain();
    void Forget(std::unordered_map<FolderId, FolderListing, FolderIdHash>::iterator it);
    void ForgetAll();
    bool Read(const std::string& path, FolderListing& listing, FolderId& id);
    int Inotify();
    // Calls use with the folder's listing, up to date, under the lock; its result, or false when
    // the folder cannot be read.
    template <class Use>
    bool WithListing(const std::string& path, const struct stat& st, Use use);

    std::mutex m_mutex;
    bool m_forkedChild = false;
    int m_inotify = -2;  // -2: not tried yet; -1: not available
    std::unordered_map<FolderId, FolderListing, FolderIdHash> m_listings;
    std::unordered_map<int, FolderId> m_byWatch;
};

ListingCache* g_listingCache = nullptr;  // set once, before the fork handlers can run

ListingCache& Listings() {
    static ListingCache cache;
    return cache;
}

ListingCache::ListingCache() {
    g_listingCache = this;
    // Without the fork handlers a child could read its parent's events: then nothing is watched.
    if (pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) != 0) m_inotify = -1;
}

void ListingCache::BeforeFork() { g_listingCache->m_mutex.lock(); }
void ListingCache::AfterForkInParent() { g_listingCache->m_mutex.unlock(); }
void ListingCache::AfterForkInChild() {
    g_listingCache->m_forkedChild = true;
    g_listingCache->m_mutex.unlock();
}

// A name holding a NUL byte (it can come from a line of a command or list file) names no file:
// the system calls would act on the shorter name before the NUL, which the run never named.
bool NamesNoFile(const std::string& name) { return name.empty() || name.find('\0') != std::string::npos; }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

int ListingCache::Inotify() {
    if (m_forkedChild) {
        // A child shares its parent's inotify instance: reading it would take the parent's events.
        m_forkedChild = false;
        if (m_inotify >= 0) {
            close(m_inotify);
            m_inotify = -2;
        }
        m_byWatch.clear();
        m_listings.clear();
    }
    if (m_inotify == -2) m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    return m_inotify;
}

void ListingCache::Forget(std::unordered_map<FolderId, FolderListing, FolderIdHash>::iterator it) {
    if (it->second.watch >= 0) {
        inotify_rm_watch(m_inotify, it->second.watch);
        m_byWatch.erase(it->second.watch);
    }
    m_listings.erase(it);
}

void ListingCache::ForgetAll() {
    while (!m_listings.empty()) Forget(m_listings.begin());
}

void ListingCache::Drain() {
    if (Inotify() < 0 || m_byWatch.empty()) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = read(m_inotify, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                ForgetAll();  // events were lost: every listing is read again when next needed
                continue;
            }
            const auto watched = m_byWatch.find(event->wd);
            if (watched == m_byWatch.end()) continue;
            const auto it = m_listings.find(watched->second);
            if (it == m_listings.end()) continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                if (event->mask & IN_IGNORED) {  // the kernel dropped the watch already
                    it->second.watch = -1;
                    m_byWatch.erase(watched);
                }
                Forget(it);
                continue;
            }
            const std::string_view name(event->len ? event->name : "");
            if (name.empty()) continue;
            if (event->mask & (IN_CREATE | IN_MOVED_TO))
                it->second.Add(name);
            else if (event->mask & (IN_DELETE | IN_MOVED_FROM))
                it->second.Remove(name);
            it->second.heard = true;
        }
    }
}

bool ListingCache::Read(const std::string& path, FolderListing& listing, FolderId& id) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return false;
    }
    id = {st.st_dev, st.st_ino};
    listing.modified = st.st_mtim;
    listing.changed = st.st_ctim;
    listing.heard = false;
    listing.byLowerName.clear();
    listing.temporaries.clear();
    if (listing.watch < 0 && Inotify() >= 0) {
        // Watched through the open folder itself, so the watch and the listing are of one folder
        // even if the path is changed meanwhile. Changes from here on arrive as events and are
        // applied after the listing, in order, so none is lost.
        listing.watch = inotify_add_watch(m_inotify, ProcName(fd).text, kWatchedEvents);
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    while (const dirent* entry = readdir(dir)) listing.Add(entry->d_name);
    closedir(dir);
    return true;
}

bool Lookup(const FolderListing& listing, std::string_view want, std::string& found) {
    const auto it = listing.byLowerName.find(LowerAscii(want));
    if (it == listing.byLowerName.end()) return false;
    found = it->second.front();
    return true;
}

template <class Use>
bool ListingCache::WithListing(const std::string& path, const struct stat& st, Use use) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    Drain();
    const FolderId id{st.st_dev, st.st_ino};
    auto cached = m_listings.find(id);
    if (cached != m_listings.end()) {
        FolderListing& l = cached->second;
        const bool sameTimes = SameTime(l.modified, st.st_mtim) && SameTime(l.changed, st.st_ctim);
        if (l.watch >= 0 && l.heard) {
            // The times moved by the changes just heard of.
            l.modified = st.st_mtim;
            l.changed = st.st_ctim;
            l.heard = false;
            return use(l);
        }
        if (sameTimes) return use(l);
        if (l.watch >= 0) {
            // Changed without a word: read it again under the same watch.
            FolderId readId{};
            if (Read(path, l, readId) && readId == id) return use(l);
        }
        Forget(m_listings.find(id));
    }

    FolderListing listing;
    FolderId readId{};
    // A watch that no kept listing uses is removed again (a folder seen under another path
    // shares the watch of its listing).
    const auto dropWatch = [&] {
        if (listing.watch >= 0 && !m_byWatch.count(listing.watch)) inotify_rm_watch(m_inotify, listing.watch);
    };
    if (!Read(path, listing, readId)) {
        dropWatch();
        return false;
    }
    const bool hit = use(listing);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const bool settled =
        listing.modified.tv_sec + kSettledSeconds <= now.tv_sec && listing.changed.tv_sec + kSettledSeconds <= now.tv_sec;
    if ((listing.watch >= 0 || settled) && !m_listings.count(readId)) {
        if (m_listings.size() >= kMaxListings) ForgetAll();
        if (listing.watch >= 0) m_byWatch[listing.watch] = readId;
        m_listings.emplace(readId, std::move(listing));
    } else {
        dropWatch();
    }
    return hit;
}

bool ListingCache::Find(const std::string& path, const struct stat& st, std::string_view want, std::string& found) {
    return WithListing(path, st, [&](const FolderListing& listing) { return Lookup(listing, want, found); });
}

std::vector<std::string> ListingCache::Temporaries(const std::string& path, const struct stat& st,
                                                   std::string_view prefix) {
    std::vector<std::string> names;
    WithListing(path, st, [&](const FolderListing& listing) {
        for (auto it = listing.temporaries.lower_bound(prefix);
             it != listing.temporaries.end() && std::string_view(*it).substr(0, prefix.size()) == prefix; ++it) {
            if (it->size() == prefix.size() + kTemporaryTail) names.push_back(*it);
        }
        return true;
    });
    return names;
}

// The entry of folder whose name equals want ignoring case; the first in byte order.
bool FindEntryIgnoringCase(const std::string& folder, std::string_view want, std::string& found) {
    const std::string path = folder.empty() ? "." : folder;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return Listings().Find(path, st, want, found);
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
        errno = EISDIR;  // for the caller's message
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

bool NameExists(const std::string& name) { return !NamesNoFile(name) && Exists(ResolveName(name)); }

bool DeleteFileByName(const std::string& name) {
    if (NamesNoFile(name)) return false;
    const std::string path = ResolveName(name);
    Record("unlink", path);
    return std::remove(path.c_str()) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (NamesNoFile(a) || NamesNoFile(b)) return false;
    if (stat(ResolveName(a).c_str(), &sa) != 0 || stat(ResolveName(b).c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

SafeFileWriter::~SafeFileWriter() { Abandon(); }

namespace {

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The start of the target's temporary names, within the name length limit even for a long
// target name: ".NAME.vx-"; six characters follow (mkstemp's X's, or a random tail).
std::string TemporaryPrefix(const std::string& target) {
    return "." + BaseOf(target).substr(0, 200) + std::string(kTemporaryMark);
}

std::string TemporaryName(const std::string& target) {
    return Join(FolderOf(target), TemporaryPrefix(target) + std::string(kTemporaryTail, 'X'));
}

// Every new file is locked (flock, exclusive) by its writer for as long as the writer has it, so
// a temporary name that can be locked belongs to a writer that died between naming and renaming.
// False when another holds the lock; a file system without locks does not stop the save (nor
// can its temporary files be taken for dead ones).
bool HoldLock(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno != EWOULDBLOCK;
    }
    return true;
}

// Removes the temporary files that writers of target left behind when they were killed: in
// target's folder, the names made for target that no live writer holds, if they are regular
// files of ours. The folder's kept listing finds them without reading the folder.
void RemoveDeadTemporaries(const std::string& target) {
    const std::string folder = FolderOf(target);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    for (const std::string& name : Listings().Temporaries(folder, st, TemporaryPrefix(target))) {
        const std::string path = Join(folder, name);
        // Not blocking: a FIFO under such a name must not stop the save.
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) continue;
        struct stat file, now;
        if (fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &now) == 0 && now.st_dev == file.st_dev &&
            now.st_ino == file.st_ino) {
            unlink(path.c_str());
        }
        close(fd);
    }
}

void RandomTail(std::string& name) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local uint64_t state = 0;  // saves on several threads each draw their own
    if (state == 0) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        state = (uint64_t(now.tv_nsec) << 20) ^ uint64_t(now.tv_sec) ^ (uint64_t(getpid()) << 40) ^
                reinterpret_cast<uintptr_t>(&state) ^ 0x9E3779B97F4A7C15u;
    }
    for (size_t i = name.size() - 6; i < name.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        name[i] = kChars[state % (sizeof kChars - 1)];
    }
}

// Gives the unnamed file fd the name path; false (errno kept) when it cannot. /proc/self/fd
// works for every user; AT_EMPTY_PATH needs a privilege but no /proc.
bool LinkUnnamed(int fd, const std::string& path) {
    if (linkat(AT_FDCWD, ProcName(fd).text, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    return linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace

void UseNamedTemporaryFilesForTesting(bool on) { g_namedTemporaryFiles = on; }
void BeforeRenameForTesting(void (*hook)()) { g_beforeRename = hook; }
void RecordFileEventsForTesting(std::vector<std::string>* events) { g_fileEvents = events; }

bool SafeFileWriter::Open(const std::string& name) {
    Abandon();
    m_error = 0;
    const auto fail = [this](int error) {
        m_error = error;
        return false;
    };
    if (NamesNoFile(name)) return fail(ENOENT);
    m_targetPath = FollowLinks(ResolveName(name));
    mode_t mode = 0666 & ~CurrentUmask();
    struct stat st;
    m_replacing = stat(m_targetPath.c_str(), &st) == 0;
    if (m_replacing) {
        if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        // A file its owner made read-only is not replaced behind their back.
        if (access(m_targetPath.c_str(), W_OK) != 0) return fail(errno);
        mode = st.st_mode & 07777;
    }
    RemoveDeadTemporaries(m_targetPath);
    int fd = -1;
    if (!g_namedTemporaryFiles) {
        // An unnamed file in the target's folder: until Commit names it, nothing on disk shows
        // it, and a process killed at any moment leaves nothing behind.
        fd = open(FolderOf(m_targetPath).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return fail(errno);
        if (fd >= 0) {
            struct stat proc;
            // Without /proc and without the privilege AT_EMPTY_PATH needs, it could not be named.
            if (stat(ProcName(fd).text, &proc) != 0 && geteuid() != 0) {
                close(fd);
                fd = -1;
            }
        }
    }
    if (fd >= 0) HoldLock(fd);  // nobody else can reach a file without a name yet
    for (int attempt = 0; fd < 0; ++attempt) {
        // The file system has no unnamed files: a named temporary file, which an interrupt of the
        // command-line program removes (see platform/interrupt.h). Between its creation and the
        // lock another save may take it for a dead one: then it is locked by that save, or gone,
        // and a new one is made.
        std::string temp = TemporaryName(m_targetPath);
        const InterruptsBlocked blocked;
        fd = mkstemp(temp.data());
        if (fd < 0) return fail(errno);
        struct stat mine, named;
        if (HoldLock(fd) && fstat(fd, &mine) == 0 && lstat(temp.c_str(), &named) == 0 &&
            mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
            m_tempPath = temp;
            NotePendingFile(m_tempPath.c_str());
            break;
        }
        close(fd);
        fd = -1;
        if (attempt == 100) return fail(EEXIST);
    }
    // A second descriptor of the same open file keeps the lock after the file is closed, until
    // the temporary name is gone.
    m_lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    m_unnamed = m_tempPath.empty();
    if (fchmod(fd, mode) != 0) { /* keep the private mode rather than fail the write */ }
    m_file = fdopen(fd, "wb");
    if (!m_file) {
        const int error = errno;
        close(fd);
        Abandon();
        return fail(error);
    }
    return true;
}

bool SafeFileWriter::Commit() {
    if (!m_file) return false;
    errno = 0;
    bool ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
    if (ok && m_unnamed) ok = Name(fileno(m_file));
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (ok && !m_unnamed) {
        if (auto* hook = g_beforeRename.load()) hook();
        ok = std::rename(m_tempPath.c_str(), m_targetPath.c_str()) == 0;
        if (ok) {
            m_tempPath.clear();
            NotePendingFile(nullptr);
        }
    }
    if (!ok && m_error == 0) m_error = errno != 0 ? errno : EIO;
    Abandon();
    return ok;
}

const char* SafeFileWriter::Reason() const { return std::strerror(m_error != 0 ? m_error : EIO); }

bool SafeFileWriter::Name(int fd) {
    // A new file takes its name in one step. An existing target is replaced atomically by a
    // rename, which needs the new file under a name of its own first: between that link and the
    // rename (two system calls) a SIGKILL would leave the temporary name. The lock on the file
    // marks it as live until then; once the process is gone, the next save of the target
    // removes it, and an interrupt of the command-line program removes it at once.
    if (!m_replacing) {
        if (LinkUnnamed(fd, m_targetPath)) return true;
        if (errno != EEXIST) return false;
    }
    std::string temp = TemporaryName(m_targetPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        RandomTail(temp);
        NotePendingFile(temp.c_str());
        if (LinkUnnamed(fd, temp)) {
            if (auto* hook = g_beforeRename.load()) hook();
            const bool renamed = std::rename(temp.c_str(), m_targetPath.c_str()) == 0;
            if (!renamed) {
                const int error = errno;
                unlink(temp.c_str());
                errno = error;
            }
            NotePendingFile(nullptr);
            return renamed;
        }
        if (errno != EEXIST) break;
    }
    NotePendingFile(nullptr);
    return false;
}

void SafeFileWriter::Abandon() {
    const int saved = errno;
    if (m_file && m_error == 0) m_error = saved != 0 ? saved : EIO;
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_tempPath.empty()) {
        unlink(m_tempPath.c_str());
        m_tempPath.clear();
        NotePendingFile(nullptr);
    }
    if (m_lockFd >= 0) {  // the temporary name is gone: the lock can go
        close(m_lockFd);
        m_lockFd = -1;
    }
    errno = saved;
}

bool FlushToDisk(const std::string& name) {
    if (NamesNoFile(name)) return false;
    const std::string path = FollowLinks(ResolveName(name));
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    Record("fsync file", path);
    bool ok = fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    const std::string folder = FolderOf(path);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    Record("fsync dir", folder);
    // Some file systems cannot flush a folder (EINVAL): the file's own flush is all there is.
    ok = (fsync(dir) == 0 || errno == EINVAL) && ok;
    close(dir);
    return ok;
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
