#include "platform/headless/console_backend.h"

#include <unistd.h>

#include <string>

#include "platform/ascii.h"

namespace vx::platform::headless {

Answer ReadAnswer(FILE* in) {
    std::string line;
    int c;
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < 16) line.push_back(static_cast<char>(c));
    }
    if (!any) return Answer::Cancel;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string word = LowerAscii(line);
    if (word == "y" || word == "yes") return Answer::Yes;
    if (word == "n" || word == "no") return Answer::No;
    return Answer::Cancel;
}

ConsoleBackend::ConsoleBackend(const DialogTemplates& templates)
    : ConsoleBackend(templates, stdin, stdout, stderr, isatty(fileno(stderr)) == 1) {}

ConsoleBackend::ConsoleBackend(const DialogTemplates& templates, FILE* in, FILE* out, FILE* err, bool statusLine)
    : HeadlessBackend(templates),
      m_in(in), m_out(out), m_err(err), m_statusLine(statusLine), m_sink(*this) {
    readsFilesForDisplay = false;
    SetErrorBoxSink(&m_sink);
    if (m_statusLine) {
        dialog.onMessageLine = [this](const std::string&) { DrawStatusLine(); };
        dialog.onProgress = [this](int) { DrawStatusLine(); };
    }
    // The process may end at once right after the dialog closes: no destructor would end the line.
    dialog.onClosed = [this] { EndStatusLine(); };
}

ConsoleBackend::~ConsoleBackend() {
    EndStatusLine();
    SetErrorBoxSink(nullptr);
}

void ConsoleBackend::Sink::ShowError(const std::string& text) {
    m_owner.EndStatusLine();
    // One line a report: a message that carries its own line end does not add an empty line.
    size_t length = text.size();
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    std::fprintf(m_owner.m_err, "%.*s\n", static_cast<int>(length), text.c_str());
    std::fflush(m_owner.m_err);
}

Answer ConsoleBackend::AskQuestion(const std::string& text) {
    EndStatusLine();
    std::fprintf(m_err, "%s [y/n/c] ", text.c_str());
    std::fflush(m_err);
    const Answer answer = ReadAnswer(m_in);
    // A terminal echoes the answer and its line end; answers from a file or a pipe don't, so the
    // line is ended here and the next output starts on a line of its own.
    if (!isatty(fileno(m_in))) {
        std::fputc('\n', m_err);
        std::fflush(m_err);
    }
    return answer;
}

void ConsoleBackend::ShowAboutBox(const std::string& version) {
    EndStatusLine();
    std::fprintf(m_out, "Vellamorix Version %s\n", version.c_str());
    std::fflush(m_out);
}

void ConsoleBackend::ShowMessage(const std::string& text) {
    EndStatusLine();
    std::fprintf(m_err, "%s\n", text.c_str());
    std::fflush(m_err);
}

void ConsoleBackend::ShowHelpText(const std::string&, uint32_t, const Point*, bool found, const std::string& text) {
    if (!found) return;
    EndStatusLine();
    std::fputs(text.c_str(), m_out);
    std::fflush(m_out);
}

void ConsoleBackend::SetRunPosition(int index, int count) {
    m_runIndex = index;
    m_runCount = count;
    // The end of a run leaves its last line as it was ("[500/500] Finished").
    if (index > 0 && m_statusLine && m_statusOpen) DrawStatusLine();
}

void ConsoleBackend::DrawStatusLine() {
    // Outside a run (start-up, the option ?, a refused run) the message line only ever holds
    // what nobody waits for: no line is drawn.
    if (dialog.cursor != Cursor::Wait && !m_statusOpen) return;
    std::string message = dialog.MessageLine();
    if (m_runIndex > 0 && m_runCount > 0)
        message = "[" + std::to_string(m_runIndex) + "/" + std::to_string(m_runCount) + "] " + message;
    else if (m_runIndex > 0)
        message = "[" + std::to_string(m_runIndex) + "] " + message;
    const int percent = dialog.progressPos;
    // Jobs set the bar once a row; redraw only what a person would see change.
    if (m_statusOpen && message == m_drawnMessage && percent == m_drawnPercent) return;
    m_drawnMessage = message;
    m_drawnPercent = percent;
    // Carriage return, the text, then clear the rest of the previous one.
    std::fprintf(m_err, "\r%s %3d%%\x1b[K", message.c_str(), percent);
    std::fflush(m_err);
    m_statusOpen = true;
}

void ConsoleBackend::EndStatusLine() {
    if (!m_statusOpen) return;
    std::fputc('\n', m_err);
    std::fflush(m_err);
    m_statusOpen = false;
}

}  // namespace vx::platform::headless
