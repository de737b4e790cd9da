#include "ops/thread_budget.h"

#include <sched.h>

#include <algorithm>
#include <atomic>

#include "platform/environment.h"

namespace vx::ops {
namespace {

int ProcessorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::clamp(CPU_COUNT(&set), 1, kMaxJobThreads);
}

std::atomic<int> g_budget{0};  // 0: not set, the environment's
thread_local int t_share = 0;    // 0: the process's budget

}  // namespace

int ParseThreadBudget(const char* text, int fallback) {
    return static_cast<int>(platform::ParseWholeNumber("VELLAMORIX_THREADS", text, 1, kMaxJobThreads, fallback).value);
}

int JobThreadBudget() { return t_share > 0 ? t_share : ProcessThreadBudget(); }

int ProcessThreadBudget() {
    // Read once; a value that is no whole number from 1 to kMaxJobThreads is said on standard error.
    static const int fromEnvironment = static_cast<int>(
        platform::WholeNumberVariable("VELLAMORIX_THREADS", 1, kMaxJobThreads, ProcessorsAvailable()));
    const int budget = g_budget.load(std::memory_order_relaxed);
    return budget ? budget : fromEnvironment;
}

void SetJobThreadBudget(int threads) { g_budget.store(std::max(threads, 1), std::memory_order_relaxed); }

JobThreadShare::JobThreadShare(int threads) : m_previous(t_share) { t_share = std::max(threads, 1); }
JobThreadShare::~JobThreadShare() { t_share = m_previous; }

}  // namespace vx::ops
