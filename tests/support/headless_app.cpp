#include "support/headless_app.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/process.h"
#include "ui/run_state.h"
#include "ui/startup.h"

namespace vx::test {
namespace {

void ThrowExit(int code) { throw ExitCalled{code}; }

struct StartPlace {
    int x, y;
    const char* title;
};
constexpr StartPlace kStarts[3] = {{10, 0, "Composite Frame"}, {1, 0, "Frame 1"}, {10, 0, "Frame 2"}};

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

void ResetProcessState() {
    g_showErrors = false;
    g_exitCode = 0;
    g_workArea = Rect{};
    g_mainDlg = nullptr;
    platform::SetExitHandler(ThrowExit);
}

HeadlessApp::HeadlessApp() {
    if (const char* old = std::getenv("VELLAMORIX_CONFIG_DIR")) {
        m_hadConfigEnv = true;
        m_savedConfigEnv = old;
    }
    setenv("VELLAMORIX_CONFIG_DIR", m_config.path().c_str(), 1);
    ResetProcessState();
    m_reportsBefore = platform::ErrorReportCount();

    m_dlg = std::make_unique<CMainDlg>(m_backend);
    g_mainDlg = m_dlg.get();
    for (int i = 0; i < 3; ++i) {
        auto window = std::make_unique<CFrameDisplayDlg>(m_backend, m_dlg->DisplayShared());
        window->Window().MoveTo(kStarts[i].x, kStarts[i].y);
        window->Window().SetTitle(kStarts[i].title);
        m_dlg->AdoptDisplayWindow(static_cast<FrameSlot>(i), std::move(window));
    }
    m_dlg->SetUpSlotDisplays();
    m_dlg->ShowNames();
    g_showErrors = true;
    m_dlg->RefreshWorkArea();
    m_dlg->Window().SetTitle("Vellamorix 1.3");
    m_dlg->SetMessageLine("");
    m_backend.dialog.messageLine.clear();
    m_dlg->m_keepRunning = true;
    m_backend.SetHandler(m_dlg.get());
}

HeadlessApp::~HeadlessApp() {
    if (m_backend.unscriptedQuestions > 0 && !m_allowUnscripted) {
        std::string asked;
        for (const std::string& q : m_backend.questions) asked += "\n  " + q;
        ADD_FAILURE() << m_backend.unscriptedQuestions << " question(s) beyond the scripted answers; asked:" << asked;
    }
    m_backend.SetHandler(nullptr);
    m_dlg.reset();
    g_mainDlg = nullptr;
    platform::SetExitHandler(nullptr);
    if (m_hadConfigEnv)
        setenv("VELLAMORIX_CONFIG_DIR", m_savedConfigEnv.c_str(), 1);
    else
        unsetenv("VELLAMORIX_CONFIG_DIR");
}

long HeadlessApp::errorCount() const { return platform::ErrorReportCount() - m_reportsBefore; }

void HeadlessApp::ScriptAnswers(std::initializer_list<Answer> answers) {
    for (Answer a : answers)
        m_backend.answers.push_back(a == Answer::Yes  ? platform::QuestionAnswer::Yes
                                    : a == Answer::No ? platform::QuestionAnswer::No
                                                      : platform::QuestionAnswer::Cancel);
}

HeadlessApp::SlotState HeadlessApp::slot(FrameSlot slot) {
    SlotState s;
    CFrameDisplayDlg* w = m_dlg->DisplayWindow(slot);
    if (!w) return s;
    auto& window = static_cast<platform::HeadlessDisplay&>(w->Window());
    s.title = window.title;
    s.visible = window.visible;
    s.imageWidth = w->m_imageWidth;
    s.imageHeight = w->m_imageHeight;
    s.outer = window.outer;
    s.imagesInstalled = window.imagesInstalled;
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
    const int exited = ExitCodeOf([&] { returned = RunProgram(backend, static_cast<int>(storage.size()), argv.data(), console); });
    return exited >= 0 ? exited : returned;
}

}  // namespace vx::test
