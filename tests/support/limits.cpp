/*
 * Lowers soft resource limits for a test and puts the saved values back afterwards; the hard limit
 * is left alone, since an unprivileged process could not raise it again.
 */
#include "support/limits.h"

namespace vx::test {

ScopedLimit::ScopedLimit(int resource, rlim_t soft) : m_resource(resource) {
    if (getrlimit(resource, &m_saved) != 0) return;
    rlimit lowered = m_saved;
    lowered.rlim_cur = soft;
    m_ok = setrlimit(resource, &lowered) == 0;
}

ScopedLimit::~ScopedLimit() {
    // Restores only what the constructor really changed.
    if (m_ok) setrlimit(m_resource, &m_saved);
}

ScopedFileSizeLimit::IgnoredSignal::IgnoredSignal() : previous(std::signal(SIGXFSZ, SIG_IGN)) {}
ScopedFileSizeLimit::IgnoredSignal::~IgnoredSignal() { std::signal(SIGXFSZ, previous); }

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes) : m_limit(RLIMIT_FSIZE, bytes) {}
ScopedFileSizeLimit::~ScopedFileSizeLimit() = default;

}  // namespace vx::test
