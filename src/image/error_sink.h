#pragma once
// Where the reads and writes of image files report why they failed. Every report is counted (the
// platform's count, so that a run can tell afterwards that something went wrong even with error
// boxes off) and shown in the error box only by a sink that shows. A keeping sink holds its
// reports instead: a worker thread reads for a job through one, and the job's own thread makes the
// reports with Replay at the point where it would have read itself.
#include <string>
#include <vector>

namespace vx::image {

class ErrorSink {
public:
    // The sinks that make each report at once; either may be used from any thread.
    static ErrorSink& Shown();
    static ErrorSink& Hidden();
    static ErrorSink& Of(bool show) { return show ? Shown() : Hidden(); }
    // A sink of its own that keeps its reports until Replay, for one thread at a time.
    static ErrorSink Keeping(bool show) { return ErrorSink(show, true); }

    ErrorSink(ErrorSink&&) = default;
    ErrorSink& operator=(ErrorSink&&) = default;
    ErrorSink(const ErrorSink&) = delete;
    ErrorSink& operator=(const ErrorSink&) = delete;

    void Report(const std::string& text);
    bool Shows() const { return m_show; }
    // The reports kept so far, in order.
    const std::vector<std::string>& Kept() const { return m_kept; }
    // Makes the kept reports, in order, and forgets them. Call on the thread that may report.
    void Replay();

private:
    ErrorSink(bool show, bool keep) : m_show(show), m_keep(keep) {}

    bool m_show;
    bool m_keep;
    std::vector<std::string> m_kept;
};

}  // namespace vx::image
