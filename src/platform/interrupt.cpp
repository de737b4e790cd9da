#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace vx::platform {
namespace {

char g_pendingFile[PATH_MAX + 256];

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t InterruptSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kSignals) sigaddset(&set, sig);
    return set;
}

extern "C" void OnInterrupt(int sig) {
    if (g_pendingFile[0] != '\0') unlink(g_pendingFile);
    _exit(128 + sig);
}

}  // namespace

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_mask = InterruptSet();  // no second interrupt inside the handler
    for (int sig : kSignals) sigaction(sig, &action, nullptr);
    // Under a file-size limit (ulimit -f) a write past it then fails with EFBIG and the save
    // reports it, instead of the process being killed in the middle of the save.
    signal(SIGXFSZ, SIG_IGN);
}

InterruptsBlocked::InterruptsBlocked() {
    const sigset_t set = InterruptSet();
    sigprocmask(SIG_BLOCK, &set, &m_saved);
}

InterruptsBlocked::~InterruptsBlocked() { sigprocmask(SIG_SETMASK, &m_saved, nullptr); }

void NotePendingFile(const char* path) {
    const InterruptsBlocked blocked;
    const size_t length = path ? std::strlen(path) : 0;
    if (length >= sizeof g_pendingFile) {
        g_pendingFile[0] = '\0';
        return;
    }
    if (length) std::memcpy(g_pendingFile, path, length);
    g_pendingFile[length] = '\0';
}

}  // namespace vx::platform
