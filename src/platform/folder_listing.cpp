// The folder-listing cache behind the look-up of names in any case (see fs.h).
#include "platform/fs_private.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/ascii.h"

namespace vx::platform::fs_detail {
namespace {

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
// Whether listings are watched: only once a run of many jobs has started (WatchFolderListings).
// An inotify instance costs its process 10 to 25 ms at the end (the kernel waits for its marks to
// go), more than the whole of a single small job; a lone job keeps its listings by their times.
std::atomic<bool> g_watching{false};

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
    if (m_inotify == -2) {
        if (!g_watching.load(std::memory_order_relaxed)) return -1;
        m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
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
        // st was taken before the lock: with saves on several threads, a change may have come
        // between, or have been heard of by another thread since. The times are taken again here
        // where they may have moved, before the listing is read again for them.
        const auto now = [&](struct stat& fresh) {
            return stat(path.c_str(), &fresh) == 0 && fresh.st_dev == st.st_dev && fresh.st_ino == st.st_ino;
        };
        struct stat fresh;
        if (l.watch >= 0 && l.heard) {
            // The times moved by the changes just heard of (and perhaps by later ones, whose
            // events the next look applies).
            const struct stat& times = now(fresh) ? fresh : st;
            l.modified = times.st_mtim;
            l.changed = times.st_ctim;
            l.heard = false;
            return use(l);
        }
        if (SameTime(l.modified, st.st_mtim) && SameTime(l.changed, st.st_ctim)) return use(l);
        if (l.watch >= 0 && now(fresh)) {
            Drain();
            if (l.heard || (SameTime(l.modified, fresh.st_mtim) && SameTime(l.changed, fresh.st_ctim))) {
                if (l.heard && now(fresh)) {
                    l.modified = fresh.st_mtim;
                    l.changed = fresh.st_ctim;
                }
                l.heard = false;
                return use(l);
            }
        }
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

}  // namespace

bool FindEntryIgnoringCase(const std::string& folder, std::string_view want, std::string& found) {
    const std::string path = folder.empty() ? "." : folder;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return Listings().Find(path, st, want, found);
}

std::vector<std::string> TemporariesIn(const std::string& folder, std::string_view prefix) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return Listings().Temporaries(folder, st, prefix);
}

}  // namespace vx::platform::fs_detail

namespace vx::platform {

void WatchFolderListings() { fs_detail::g_watching = true; }

}  // namespace vx::platform
