#include "platform/error_box.h"

#include <atomic>
#include <cstdio>

namespace vx::platform {
namespace {
ErrorBoxSink* g_sink = nullptr;
std::atomic<long> g_reports{0};  // reads and writes may report from several threads
thread_local ReportKeeper* t_keeper = nullptr;
}  // namespace

ReportKeeperScope::ReportKeeperScope(ReportKeeper* keeper) : m_previous(t_keeper) { t_keeper = keeper; }
ReportKeeperScope::~ReportKeeperScope() { t_keeper = m_previous; }

void SetErrorBoxSink(ErrorBoxSink* sink) { g_sink = sink; }

void ReportError(int show, const std::string& text) {
    if (t_keeper) {
        t_keeper->Keep(show, text);
        return;
    }
    ++g_reports;
    if (!show) return;
    if (g_sink)
        g_sink->ShowError(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
}

long ErrorReportCount() { return g_reports; }

ErrorRecorder::ErrorRecorder() : m_previous(g_sink) { g_sink = this; }
ErrorRecorder::~ErrorRecorder() { g_sink = m_previous; }

}  // namespace vx::platform
