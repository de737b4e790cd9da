#include "platform/fs_test_hooks.h"

#include <atomic>
#include <mutex>

#include "platform/fs_private.h"

namespace vx::platform {
namespace {

// Set by a test while no other thread saves; read by every save.
std::atomic<bool> g_namedTemporaryFiles{false};
std::atomic<std::vector<std::string>*> g_fileEvents{nullptr};
std::atomic<void (*)()> g_beforeRename{nullptr};

}  // namespace

void UseNamedTemporaryFilesForTesting(bool on) { g_namedTemporaryFiles = on; }
void BeforeRenameForTesting(void (*hook)()) { g_beforeRename = hook; }
void RecordFileEventsForTesting(std::vector<std::string>* events) { g_fileEvents = events; }

namespace fs_detail {

void RecordFileEvent(const char* what, const std::string& path) {
    static std::mutex mutex;
    if (!g_fileEvents.load()) return;
    const std::lock_guard<std::mutex> lock(mutex);
    if (auto* events = g_fileEvents.load()) events->push_back(std::string(what) + " " + path);
}

bool NamedTemporaryFilesForced() { return g_namedTemporaryFiles; }

void RunBeforeRenameHook() {
    if (auto* hook = g_beforeRename.load()) hook();
}

}  // namespace fs_detail
}  // namespace vx::platform
