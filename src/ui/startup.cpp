#include "ui/startup.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <new>

#include "ui/about_dlg.h"
#include "ui/frame_display.h"
#include "ui/main_dlg.h"

namespace vx {
namespace {

struct DisplayStart {
    FrameSlot slot;
    int x, y;
    const char* title;
};
constexpr DisplayStart kDisplayStarts[3] = {
    {kSlotComposite, 10, 0, "Composite Frame"},
    {kSlotImage1, 1, 0, "Frame 1"},
    {kSlotImage2, 10, 0, "Frame 2"},
};

}  // namespace

MainSession::MainSession(platform::Backend& backend) : m_dlg(backend, m_state) {
    for (const DisplayStart& d : kDisplayStarts) {
        auto window = std::make_unique<CFrameDisplayDlg>(backend, m_dlg.DisplayShared());
        window->Window().MoveTo(d.x, d.y);
        window->Window().SetTitle(d.title);
        m_dlg.AdoptDisplayWindow(d.slot, std::move(window));
    }
}

bool CVellamorixApp::InitInstance() {
    MainSession session(m_backend);
    CMainDlg& dlg = session.dlg();
    dlg.m_programName = m_programName;
    dlg.m_optionLine = m_optionLine;
    dlg.m_consoleRules = m_console;
    m_backend.RunModal(dlg);
    dlg.DestroyDisplayWindows();
    m_exitCode = dlg.m_endNow ? dlg.m_endCode : 0;
    return false;
}

std::string JoinArguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    return line;
}

int RunProgram(platform::Backend& backend, int argc, char** argv, bool console) {
    try {
        // The process-wide objects, in their order.
        TheAboutBox();
        CVellamorixApp app(backend, argc > 0 && argv[0] ? argv[0] : "", JoinArguments(argc, argv), console);
        app.InitInstance();
        return app.ExitCode();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "vellamorix: out of memory\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vellamorix: %s\n", e.what());
    }
    return 1;
}

}  // namespace vx
