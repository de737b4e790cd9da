/*
 * Settles how many threads a job may use, from an explicit setting, the environment or the
 * processor count, and keeps it in one atomic.
 */
#include "ops/thread_budget.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace vx::ops {
namespace {

int ProcessorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::clamp(CPU_COUNT(&set), 1, kMaxJobThreads);
}

std::atomic<int> g_budget{0};  // 0: not read yet

}  // namespace

int ParseThreadBudget(const char* text, int fallback) {
    // At most three digits keeps atoi within int. "064" gives 64, while "65" and "0" give the
    // fallback.
    if (!text || !*text || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 3)
        return fallback;
    const int n = std::atoi(text);
    return n >= 1 && n <= kMaxJobThreads ? n : fallback;
}

int JobThreadBudget() {
    int budget = g_budget.load(std::memory_order_relaxed);
    if (budget == 0) {
        int unread = 0;
        // Stores only over 0, so a budget set by another thread in the meantime is kept.
        g_budget.compare_exchange_strong(unread, ParseThreadBudget(std::getenv("VELLAMORIX_THREADS"), ProcessorsAvailable()), std::memory_order_relaxed);
        budget = g_budget.load(std::memory_order_relaxed);
    }
    return budget;
}

void SetJobThreadBudget(int threads) { g_budget.store(std::max(threads, 1), std::memory_order_relaxed); }

}  // namespace vx::ops
