#pragma once
// File-system services. Names reach the jobs upper-cased while files on disk may be in any case,
// so every access by name resolves the name one component at a time: a component that exists as
// written is used; otherwise the folder's entries are matched ignoring ASCII case and the first
// match in byte order wins. A component with no match (a file to be created) stays as written.
// The safe writer is in safe_file_writer.h, the casing in ascii.h, the test hooks in fs_test_hooks.h.
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vx::platform {

// The last component of a path: what follows its last '/', or the whole path.
inline std::string_view FileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// From now on the folder listings that name resolution keeps are watched for changes (inotify), so
// that a run of many jobs over a large folder reads it once. Before, a listing is kept only while
// the folder's times show that it has not changed since: watching costs a process 10 to 25 ms at
// its end, which a single job need not pay.
void WatchFolderListings();

// The name as it should be used on disk (see above). An empty name stays empty.
std::string ResolveName(const std::string& name);

// Opens an existing file for reading through ResolveName ("rb" or, with text, "r"). On failure
// errno tells why: EISDIR for a folder, kNotRegularFile for anything else that is not a regular
// file (a FIFO, a device, a socket), which is opened without waiting and closed again at once.
FILE* OpenForRead(const std::string& name, bool text = false);
// The same for a path taken exactly as written (no resolution), as the settings file is.
FILE* OpenPathForRead(const std::string& path, bool text = false);

// errno after OpenForRead refused something that is not a regular file, and the message for it:
// "'NAME' is not a regular file".
inline constexpr int kNotRegularFile = ENODEV;
std::string NotRegularFileMessage(const std::string& name);
// Why name could not be opened, error being the errno the attempt left: the message above when
// it was refused as not a regular file, else "BEFORE'NAME'AFTER: REASON" with the system's text.
std::string OpenFailureMessage(std::string_view before, const std::string& name, std::string_view after, int error);
// True when name leads to something other than a regular file or a folder; looks without opening.
bool NamesSpecialFile(const std::string& name);

// True when the named file can be opened for reading.
bool FileExists(const std::string& name);
// True when anything is at the name (through ResolveName, '*' and '?' being characters like any
// other): a file, readable or not, or a folder.
bool NameExists(const std::string& name);

// Deletes the named file (through ResolveName); true on success.
bool DeleteFileByName(const std::string& name);

// True when both names lead to the same file on disk (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// The ways a name reaches a file, for telling ahead whether two names may meet on disk: the name
// in its folder (the folder's device and inode and the last component upper-cased, also for a
// file still to be made), the same for the file a symbolic link leads to, and the file itself
// (device and inode) when it exists. Names that share one of them may be one file. The folders
// are looked up once for each cache: the caller keeps one for as long as no folder it has seen
// is renamed or replaced (the jobs of a run make and delete files, never folders).
class FolderCache {
public:
    struct Folder {
        std::string resolved;  // as ResolveName gives it
        std::string identity;  // "DEVICE:INODE", or the upper-cased name where it can't be seen
    };
    const Folder& Of(const std::string& folder);

private:
    std::unordered_map<std::string, Folder> m_folders;
};
std::vector<std::string> FileIdentities(const std::string& name, FolderCache& folders);
std::vector<std::string> FileIdentities(const std::string& name);

// Directory search: '*' and '?' in the last component only, matched ignoring ASCII case; the
// folder part is resolved as above; "." and ".." are never returned; a pattern with a wildcard
// in a folder part matches nothing. Matches come in the order the folder lists them.
struct FindMatch {
    std::string name;      // the entry's name as it is on disk
    std::string fullPath;  // the pattern's folder made absolute, '/', the name
};
std::vector<FindMatch> FindFiles(const std::string& pattern);

// Case-insensitive wildcard match of one name against one pattern component.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace vx::platform
