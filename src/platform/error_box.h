#pragma once
// The error box of the platform layer. Callers decide whether a report is shown (their
// show-errors flag); every report is counted either way, so a run can tell afterwards that
// something went wrong even when error boxes were switched off.
#include <string>
#include <vector>

namespace vx::platform {

class ErrorBoxSink {
public:
    virtual ~ErrorBoxSink() = default;
    virtual void ShowError(const std::string& text) = 0;
};

// Installs the sink that shows error boxes (nullptr: a line on standard error).
void SetErrorBoxSink(ErrorBoxSink* sink);

// Reports an error: counted always, shown in the error box only while show is non-zero.
void ReportError(int show, const std::string& text);

// Number of errors reported since the process started (shown or not).
long ErrorReportCount();

// Where the reports of one thread go while it works ahead of its turn (turn_gate.h): kept, neither
// counted nor shown, to be made with ReportError once the work's turn comes, or dropped with it.
class ReportKeeper {
public:
    virtual ~ReportKeeper() = default;
    virtual void Keep(int show, const std::string& text) = 0;
};

// Sends the current thread's reports to keeper while it lives (nullptr: reported as usual).
class ReportKeeperScope {
public:
    explicit ReportKeeperScope(ReportKeeper* keeper);
    ~ReportKeeperScope();
    ReportKeeperScope(const ReportKeeperScope&) = delete;
    ReportKeeperScope& operator=(const ReportKeeperScope&) = delete;

private:
    ReportKeeper* m_previous;
};

// Records every error box shown; used by the tests.
class ErrorRecorder : public ErrorBoxSink {
public:
    ErrorRecorder();   // installs itself
    ~ErrorRecorder() override;  // restores the previous sink
    void ShowError(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;

private:
    ErrorBoxSink* m_previous;
};

}  // namespace vx::platform
