#include "support/headless_app.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/process.h"

namespace vx::test {
namespace {

void ThrowExit(int code) { throw ExitCalled{code}; }

}  // namespace

int ExitCodeOf(const std::function<void()>& body) {
    platform::SetExitHandler(ThrowExit);
    int code = -1;
    try {
        body();
    } catch (const ExitCalled& e) {
        code = e.code;
    }
    return code;
}

void ResetProcessState() { platform::SetExitHandler(ThrowExit); }

HeadlessApp::HeadlessApp() {
    if (const char* old = std::getenv("VELLAMORIX_CONFIG_DIR")) {
        m_hadConfigEnv = true;
        m_savedConfigEnv = old;
    }
    setenv("VELLAMORIX_CONFIG_DIR", m_config.path().c_str(), 1);
    ResetProcessState();
    m_reportsBefore = platform::ErrorReportCount();

    m_dialog.emplace();
    backend().messageLines.clear();
    dlg().StartRun();
}

HeadlessApp::~HeadlessApp() {
    if (unscriptedQuestions() > 0 && !m_allowUnscripted) {
        std::string asked;
        for (const std::string& q : questions()) asked += "\n  " + q;
        ADD_FAILURE() << unscriptedQuestions() << " question(s) beyond the scripted answers; asked:" << asked;
    }
    m_dialog.reset();
    platform::SetExitHandler(nullptr);
    if (m_hadConfigEnv)
        setenv("VELLAMORIX_CONFIG_DIR", m_savedConfigEnv.c_str(), 1);
    else
        unsetenv("VELLAMORIX_CONFIG_DIR");
}

long HeadlessApp::errorCount() const { return platform::ErrorReportCount() - m_reportsBefore; }

void HeadlessApp::ScriptAnswers(std::initializer_list<platform::Answer> answers) {
    for (platform::Answer a : answers)
        backend().answers.push_back(a);
}

HeadlessApp::SlotState HeadlessApp::slot(ops::FrameSlot slot) {
    SlotState s;
    ui::CFrameDisplayDlg* w = dlg().DisplayWindow(slot);
    if (!w) return s;
    auto& window = static_cast<RecordingDisplay&>(w->Window());
    s.title = window.title;
    s.visible = window.visible;
    s.imageWidth = w->ImageWidth();
    s.imageHeight = w->ImageHeight();
    s.outer = window.outer;
    s.imagesInstalled = window.imagesInstalled;
    s.pixelBytes = window.pixelBytes;
    return s;
}

int RunStartup(platform::Backend& backend, const std::vector<std::string>& args, bool console) {
    std::vector<std::string> storage;
    storage.push_back("vellamorix");
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    int returned = 0;
    const int exited = ExitCodeOf([&] { returned = ui::RunProgram(backend, static_cast<int>(storage.size()), argv.data(), console); });
    return exited >= 0 ? exited : returned;
}

}  // namespace vx::test
