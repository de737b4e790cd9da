#include "platform/safe_file_writer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/fs.h"
#include "platform/fs_private.h"
#include "platform/interrupt.h"
#include "platform/turn_gate.h"

namespace vx::platform {
namespace fs_detail {

bool LooksTemporary(std::string_view name) {
    const size_t tail = kTemporaryMark.size() + kTemporaryTail;
    if (name.size() < tail + 2 || name[0] != '.') return false;
    if (name.substr(name.size() - tail, kTemporaryMark.size()) != kTemporaryMark) return false;
    return std::all_of(name.end() - kTemporaryTail, name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

}  // namespace fs_detail

using namespace fs_detail;

namespace {

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The start of the target's temporary names, within the name length limit even for a long
// target name: ".NAME.vx-"; six characters follow (mkstemp's X's, or a random tail).
std::string TemporaryPrefix(const std::string& target) {
    return "." + std::string(FileNameOf(target).substr(0, 200)) + std::string(kTemporaryMark);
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
    for (const std::string& name : TemporariesIn(folder, TemporaryPrefix(target))) {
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

SafeFileWriter::~SafeFileWriter() { Abandon(); }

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
        if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFile);
        // A file its owner made read-only is not replaced behind their back.
        if (access(m_targetPath.c_str(), W_OK) != 0) return fail(errno);
        mode = st.st_mode & 07777;
    }
    // Ahead of its turn a save touches nothing on disk but its own new file: the dead temporary
    // files go when it takes its name.
    m_removeDeadLater = HasTurnGate();
    if (!m_removeDeadLater) RemoveDeadTemporaries(m_targetPath);
    int fd = -1;
    if (!NamedTemporaryFilesForced()) {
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
        // command-line program removes (see platform/interrupt.h); its name is noted before the
        // file is made, so that no interrupt falls between the two. Between its creation and the
        // lock another save may take it for a dead one: then it is locked by that save, or gone,
        // and a new one is made.
        std::string temp = TemporaryName(m_targetPath);
        RandomTail(temp);
        if (!BeginPendingFile(temp.c_str())) return fail(EINTR);
        fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int error = errno;
            EndPendingFile();
            if (error == EEXIST && attempt < 100) continue;
            return fail(error);
        }
        PendingFileMade();
        struct stat mine, named;
        if (HoldLock(fd) && fstat(fd, &mine) == 0 && lstat(temp.c_str(), &named) == 0 &&
            mine.st_dev == named.st_dev && mine.st_ino == named.st_ino) {
            m_tempPath = temp;
            break;
        }
        EndPendingFile();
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
    // Written ahead of its turn, the new file waits for it here, still without the target's name.
    if (ok && !AwaitTurn()) {
        m_error = ECANCELED;
        ok = false;
    }
    if (ok && m_removeDeadLater) RemoveDeadTemporaries(m_targetPath);
    if (ok && m_unnamed) ok = Name(fileno(m_file));
    ok = (std::fclose(m_file) == 0) && ok;
    m_file = nullptr;
    if (ok && !m_unnamed) {
        RunBeforeRenameHook();
        ok = std::rename(m_tempPath.c_str(), m_targetPath.c_str()) == 0;
        if (ok) {
            m_tempPath.clear();
            EndPendingFile();
        }
    }
    if (!ok && m_error == 0) m_error = errno != 0 ? errno : EIO;
    Abandon();
    return ok;
}

const char* SafeFileWriter::Reason() const { return std::strerror(Error()); }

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
        if (!BeginPendingFile(temp.c_str())) {
            errno = EINTR;
            return false;
        }
        if (LinkUnnamed(fd, temp)) {
            PendingFileMade();
            RunBeforeRenameHook();
            const bool renamed = std::rename(temp.c_str(), m_targetPath.c_str()) == 0;
            if (!renamed) {
                const int error = errno;
                unlink(temp.c_str());
                errno = error;
            }
            EndPendingFile();
            return renamed;
        }
        const int error = errno;
        EndPendingFile();
        if (error != EEXIST) {
            errno = error;
            return false;
        }
    }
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
        EndPendingFile();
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
    RecordFileEvent("fsync file", path);
    bool ok = fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    const std::string folder = FolderOf(path);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    RecordFileEvent("fsync dir", folder);
    // Some file systems cannot flush a folder (EINVAL): the file's own flush is all there is.
    ok = (fsync(dir) == 0 || errno == EINVAL) && ok;
    close(dir);
    return ok;
}

}  // namespace vx::platform
