#pragma once
// The safe writer of the file services: a save that never damages what was there before.
#include <cerrno>
#include <cstdio>
#include <string>

namespace vx::platform {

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
// it points at. Nothing is flushed to stable storage here (see FlushToDisk). On a thread that works
// ahead of its turn (turn_gate.h), Commit waits for the turn before anything is named or removed.
class SafeFileWriter {
public:
    SafeFileWriter() = default;
    ~SafeFileWriter();  // abandons an uncommitted file
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Creates the new, still nameless file for the named target. False when it cannot be created,
    // or when the target is there but is a folder (EISDIR) or not a regular file (kNotRegularFile
    // of fs.h: a FIFO or a device is never written into).
    bool Open(const std::string& name);
    FILE* File() { return m_file; }
    // Flushes and closes the new file and gives it the target's name. False (and nothing left
    // behind) when any write, the close or the naming failed.
    bool Commit();
    // Drops the new file; the target is untouched. Keeps errno as it was, and takes it as the
    // reason of the failure when none was recorded yet.
    void Abandon();
    // Why Open or Commit failed, or the write that came before Abandon: its errno, and the
    // system's text for it.
    int Error() const { return m_error != 0 ? m_error : EIO; }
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
    bool m_removeDeadLater = false;  // the dead temporary files go at Commit, in the save's turn
};

// Puts the named file and then its folder's entry for it on stable storage (fsync of both), so
// the file survives a power loss. For a file just written by SafeFileWriter: before its sources
// are deleted. False when the file cannot be opened or either flush fails.
bool FlushToDisk(const std::string& name);

}  // namespace vx::platform
