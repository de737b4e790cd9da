#pragma once
// Faults made with resource limits: no file can be opened, or the disk fills up part-way.
#include <sys/resource.h>

#include <csignal>
#include <cstdint>

#include "image/image_buffer.h"

namespace vx::test {

// The pixel limit set to pixels for the object's lifetime (the one the process started with after).
class ScopedPixelLimit {
public:
    explicit ScopedPixelLimit(int64_t pixels) : m_saved(image::MaxImagePixels()) { image::SetMaxImagePixels(pixels); }
    ~ScopedPixelLimit() { image::SetMaxImagePixels(m_saved); }
    ScopedPixelLimit(const ScopedPixelLimit&) = delete;
    ScopedPixelLimit& operator=(const ScopedPixelLimit&) = delete;

private:
    int64_t m_saved;
};

// Lowers a resource limit's soft value for the object's lifetime.
class ScopedLimit {
public:
    ScopedLimit(int resource, rlim_t soft);
    ~ScopedLimit();
    ScopedLimit(const ScopedLimit&) = delete;
    ScopedLimit& operator=(const ScopedLimit&) = delete;
    // False when the limit could not be read or lowered.
    bool ok() const { return m_ok; }

private:
    int m_resource;
    rlimit m_saved{};
    bool m_ok = false;
};

// A disk that is full after bytes, for the object's lifetime: a write past it fails with EFBIG
// instead of raising SIGXFSZ.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    bool ok() const { return m_limit.ok(); }

private:
    // Declared first: the signal is ignored before the limit is lowered and again heeded after
    // the limit is back.
    struct IgnoredSignal {
        IgnoredSignal();
        ~IgnoredSignal();
        void (*previous)(int);
    } m_signal;
    ScopedLimit m_limit;
};

}  // namespace vx::test
