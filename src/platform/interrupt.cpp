#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

namespace vx::platform {
namespace {

// One thread's noted file. Its path is written only while its state is Free, and stays as it is
// until the state is Free again.
struct PendingSlot {
    enum State : int { Free, Making, Made };
    static constexpr size_t kBytes = PATH_MAX + 256;
    std::atomic<bool> taken{false};
    std::atomic<int> state{Free};
    std::atomic<char> path[kBytes] = {};

    // In the handler: only calls that are safe there.
    void RemoveFile(bool own) {
        int now = state.load();
        // Another thread between noting the file and making it ends either way soon: it makes
        // the file, or it sees the interrupt and makes none.
        while (!own && now == Making) now = state.load();
        if (now == Free) return;
        char copy[kBytes];
        for (size_t i = 0; i < kBytes; ++i)
            if ((copy[i] = path[i].load(std::memory_order_relaxed)) == '\0') break;
        copy[kBytes - 1] = '\0';
        unlink(copy);
    }
};

constexpr int kSlots = 128;
PendingSlot g_slots[kSlots];
std::atomic<bool> g_interrupted{false};
thread_local int t_slot = -1;

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnInterrupt(int sig) {
    g_interrupted.store(true);
    for (int k = 0; k < kSlots; ++k) g_slots[k].RemoveFile(k == t_slot);
    _exit(128 + sig);
}

}  // namespace

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals) sigaddset(&action.sa_mask, sig);  // no second interrupt inside the handler
    for (int sig : kSignals) sigaction(sig, &action, nullptr);
    // Under a file-size limit (ulimit -f) a write past it then fails with EFBIG and the save
    // reports it, instead of the process being killed in the middle of the save.
    signal(SIGXFSZ, SIG_IGN);
}

bool BeginPendingFile(const char* path) {
    if (g_interrupted.load()) return false;
    const size_t length = std::strlen(path);
    if (length >= PendingSlot::kBytes) return true;
    for (int k = 0; t_slot < 0 && k < kSlots; ++k) {
        bool free = false;
        if (g_slots[k].taken.compare_exchange_strong(free, true)) t_slot = k;
    }
    if (t_slot < 0) return true;
    PendingSlot& slot = g_slots[t_slot];
    for (size_t i = 0; i < length; ++i) slot.path[i].store(path[i], std::memory_order_relaxed);
    slot.path[length].store('\0', std::memory_order_relaxed);
    slot.state.store(PendingSlot::Making);
    if (!g_interrupted.load()) return true;
    slot.state.store(PendingSlot::Free);
    return false;
}

void PendingFileMade() {
    if (t_slot >= 0) g_slots[t_slot].state.store(PendingSlot::Made);
}

void EndPendingFile() {
    if (t_slot < 0) return;
    g_slots[t_slot].state.store(PendingSlot::Free);
    g_slots[t_slot].taken.store(false);
    t_slot = -1;
}

}  // namespace vx::platform
