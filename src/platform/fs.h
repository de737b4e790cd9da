#pragma once
// File-system services. Names reach the jobs upper-cased while files on disk may be in any case,
// so every access by name resolves the name one component at a time: a component that exists as
// written is used; otherwise the folder's entries are matched ignoring ASCII case and the first
// match in byte order wins. A component with no match (a file to be created) stays as written.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vx::platform {

// ASCII-only casing: bytes outside A-Z / a-z (UTF-8 included) are left as they are.
void UpperAsciiInPlace(std::string& text);
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);

// The last component of a path: what follows its last '/', or the whole path.
inline std::string_view FileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The name as it should be used on disk (see above). An empty name stays empty.
std::string ResolveName(const std::string& name);

// Opens an existing file for reading through ResolveName ("rb" or, with text, "r"). On failure
// errno tells why (EISDIR for a folder).
FILE* OpenForRead(const std::string& name, bool text = false);

// True when the named file can be opened for reading.
bool FileExists(const std::string& name);
// True when anything is at the name (through ResolveName): a file, readable or not, or a folder.
bool NameExists(const std::string& name);

// Deletes the named file (through ResolveName); true on success.
bool DeleteFileByName(const std::string& name);

// True when both names lead to the same file on disk (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// Writes a file so that a failure never damages what was there before, and so that a process
// killed at any moment (SIGKILL included) leaves the target with its old content or the complete
// new one. The data goes to an unnamed file (O_TMPFILE) in the target's folder, which takes the
// target's name only when everything was written: a new target is linked in one step; an existing
// one is replaced by linking the new file under a temporary name ".NAME.vx-XXXXXX" and renaming
// that over it, a window of two system calls. Where the file system has no unnamed files, a named
// temporary file of that form is written instead. The writer holds an exclusive flock on its new
// file for as long as it has it, so a kill inside the window (or during a named write) leaves a
// temporary name that nobody holds: the next Open of the same target removes such names (regular
// files of the current user, found in the folder's kept listing) and never touches one that a
// live writer holds. The command-line program also removes its own when interrupted.
// An existing target keeps its permission bits; a symbolic link is written through to the file
// it points at. Nothing is flushed to stable storage here (see FlushToDisk).
class SafeFileWriter {
public:
    SafeFileWriter() = default;
    ~SafeFileWriter();  // abandons an uncommitted file
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the new, still nameless file for the named target. False when it cannot be created.
    bool Open(const std::string& name);
    FILE* File() { return m_file; }
    // Flushes and closes the new file and gives it the target's name. False (and nothing left
    // behind) when any write, the close or the naming failed.
    bool Commit();
    // Drops the new file; the target is untouched. Keeps errno as it was, and takes it as the
    // reason of the failure when none was recorded yet.
    void Abandon();
    // Why Open or Commit failed, or the write that came before Abandon: the system's text for it.
    const char* Reason() const;

private:
    bool Name(int fd);

    FILE* m_file = nullptr;
    std::string m_tempPath;  // the named temporary file, when there is one
    std::string m_targetPath;
    int m_error = 0;
    int m_lockFd = -1;  // holds the lock on the new file until its temporary name is gone
    bool m_unnamed = false;
    bool m_replacing = false;
};

// Puts the named file and then its folder's entry for it on stable storage (fsync of both), so
// the file survives a power loss. For a file just written by SafeFileWriter: before its sources
// are deleted. False when the file cannot be opened or either flush fails.
bool FlushToDisk(const std::string& name);

// Test hooks. The first makes SafeFileWriter use named temporary files as on a file system
// without unnamed ones; the second records, in order, "fsync file PATH", "fsync dir PATH" and
// "unlink PATH" for FlushToDisk and DeleteFileByName (nullptr stops the recording).
void UseNamedTemporaryFilesForTesting(bool on);
void RecordFileEventsForTesting(std::vector<std::string>* events);
// Called by a save once the new file is complete under its temporary name, just before it is
// renamed to the target's (nullptr for none).
void BeforeRenameForTesting(void (*hook)());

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
