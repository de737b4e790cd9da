#pragma once
// The headless backend as vellamorix-cli uses it: the error box is a line on standard error
// (while errors are shown), a question is asked on standard error and answered by one line of
// standard input, the About box prints the version on standard output, and the message line
// with the progress is one line rewritten in place when standard error is a terminal (nothing
// otherwise), only while a run is under way (the dialog shows the wait cursor), with "[i/n]" in
// front during a run of many jobs. Displays read no file on refresh: nobody sees them.
#include <cstdio>
#include <string>

#include "platform/error_box.h"
#include "platform/headless/headless_backend.h"

namespace vx::platform::headless {

class ConsoleBackend : public HeadlessBackend {
public:
    // The standard streams; the status line only when stderr is a terminal.
    explicit ConsoleBackend(const DialogTemplates& templates);
    ConsoleBackend(const DialogTemplates& templates, FILE* in, FILE* out, FILE* err, bool statusLine);
    ~ConsoleBackend() override;

    Answer AskQuestion(const std::string& text) override;
    void ShowAboutBox(const std::string& version) override;
    void ShowMessage(const std::string& text) override;
    void SetRunPosition(int index, int count) override;

    // Ends a status line in progress, so that other output starts on a line of its own.
    void EndStatusLine();

protected:
    // A help topic's text on standard output (a missing one's notice went to standard error).
    void ShowHelpText(const std::string& helpFile, uint32_t context, const Point* popup, bool found,
                      const std::string& text) override;

private:
    class Sink : public ErrorBoxSink {
    public:
        explicit Sink(ConsoleBackend& owner) : m_owner(owner) {}
        void ShowError(const std::string& text) override;

    private:
        ConsoleBackend& m_owner;
    };

    void DrawStatusLine();

    FILE* m_in;
    FILE* m_out;
    FILE* m_err;
    bool m_statusLine;
    bool m_statusOpen = false;
    std::string m_drawnMessage;
    int m_drawnPercent = -1;
    int m_runIndex = 0;
    int m_runCount = 0;
    Sink m_sink;
};

// Reads one answer line: y/yes is Yes, n/no is No (any case); anything else or the end of input
// is Cancel. At most a bounded part of an over-long line is kept.
Answer ReadAnswer(FILE* in);

}  // namespace vx::platform::headless
