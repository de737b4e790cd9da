#pragma once
// Interrupts of the command-line program (SIGINT, SIGTERM, SIGHUP). A save in progress may have
// a named temporary file on disk; the handler removes it, deletes nothing else and ends the
// process with 128 + the signal's number, as shells report a process ended by a signal.
//
// The temporary file's path is kept in a static buffer that the handler reads; it is only ever
// changed with those signals blocked, so the handler never sees half a path.
#include <signal.h>

namespace vx::platform {

// Installs the handler for SIGINT, SIGTERM and SIGHUP and ignores SIGXFSZ (vellamorix-cli calls
// it first thing).
void InstallInterruptCleanup();

// Keeps the three signals blocked while it lives: a temporary file is created and noted as one
// step that an interrupt cannot split.
class InterruptsBlocked {
public:
    InterruptsBlocked();
    ~InterruptsBlocked();
    InterruptsBlocked(const InterruptsBlocked&) = delete;
    InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

private:
    sigset_t m_saved;
};

// The named temporary file that an interrupt would remove; nullptr or "" for none. A path that
// does not fit the buffer is not noted.
void NotePendingFile(const char* path);

}  // namespace vx::platform
