#pragma once
// How many threads a read on the current thread may use for its own decoding: a JPEG file cut
// into strips by restart markers decodes them at once (the JPEG reader says when). The same
// pixels and the same messages as a read on one thread; 1 unless a ReadThreads object says more.
namespace vx::image {

class ReadThreads {
public:
    // While alive, the reads of the current thread may use threads threads (values below 1 count as 1).
    explicit ReadThreads(int threads) : m_previous(t_threads) { t_threads = threads < 1 ? 1 : threads; }
    ~ReadThreads() { t_threads = m_previous; }
    ReadThreads(const ReadThreads&) = delete;
    ReadThreads& operator=(const ReadThreads&) = delete;

    static int Current() { return t_threads; }

private:
    static inline thread_local int t_threads = 1;
    int m_previous;
};

}  // namespace vx::image
