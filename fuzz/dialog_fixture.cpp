#include "fuzz/dialog_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_common.h"
#include "platform/process.h"
#include "ui/frame_display.h"
#include "ui/run_state.h"

namespace vx::fuzz {
namespace {

// Nothing a target feeds in may end the process.
[[noreturn]] void ExitIsAFinding(int code) {
    std::fprintf(stderr, "fuzz check failed: the program tried to end with code %d\n", code);
    std::abort();
}

}  // namespace

const std::string& FuzzConfigDir() {
    static const std::string dir = [] {
        const std::string d = PrivateDir() + "/config";
        mkdir(d.c_str(), 0700);
        setenv("VELLAMORIX_CONFIG_DIR", d.c_str(), 1);
        return d;
    }();
    return dir;
}

FuzzDialog::FuzzDialog() {
    QuietErrorBoxes();
    FuzzConfigDir();
    platform::SetExitHandler(ExitIsAFinding);
    g_showErrors = false;
    g_exitCode = 0;
    g_workArea = Rect{};
    m_backend.readsFilesForDisplay = false;
    m_dlg = std::make_unique<CMainDlg>(m_backend);
    g_mainDlg = m_dlg.get();
    for (int i = 0; i < 3; ++i)
        m_dlg->AdoptDisplayWindow(static_cast<FrameSlot>(i), std::make_unique<CFrameDisplayDlg>(m_backend, m_dlg->DisplayShared()));
    m_dlg->SetUpSlotDisplays();
    m_dlg->ShowNames();
    g_showErrors = true;
    m_dlg->RefreshWorkArea();
    m_dlg->m_keepRunning = true;
    m_backend.SetHandler(m_dlg.get());
}

FuzzDialog::~FuzzDialog() {
    m_backend.SetHandler(nullptr);
    m_dlg.reset();
    g_mainDlg = nullptr;
}

}  // namespace vx::fuzz
