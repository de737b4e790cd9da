#pragma once
// One compose or split job's world: a fresh folder, the dialog and the error boxes shown, with the
// questions that the job tests ask of it.
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "support/files.h"
#include "support/headless_app.h"

namespace vx::test {

// The save policy's three buttons as bits, and the answers by letter, for tables of cases.
namespace job_options {
inline constexpr int kDelete = 1, kWarn = 2, kVerify = 4;
inline constexpr platform::Answer Y = platform::Answer::Yes, N = platform::Answer::No, X = platform::Answer::Cancel;

inline void SetOptions(batch::RunHost& dlg, int options) {
    dlg.SetSaveSwitch(batch::SaveSwitch::DeleteSource, options & kDelete);
    dlg.SetSaveSwitch(batch::SaveSwitch::WarnOverwrite, options & kWarn);
    dlg.SetSaveSwitch(batch::SaveSwitch::VerifySave, options & kVerify);
}
}  // namespace job_options

struct JobRun {
    // Names reach a job upper-cased, folder included; the files on disk keep their own case.
    std::string Name(const std::string& file) const { return file.empty() ? "" : platform::UpperAscii(dir / file); }

    // Scripted answers; past the script a question is answered Cancel and counted.
    void Script(const std::vector<platform::Answer>& answers) {
        for (platform::Answer a : answers)
            app.backend().answers.push_back(a);
    }
    bool AllAnswersUsed() { return app.backend().answers.empty() && app.unscriptedQuestions() == 0; }
    bool Shown(ops::FrameSlot slot) { return app.slot(slot).imagesInstalled > 0; }
    // The slot shows the 10 × 10 placeholder that a deleted source leaves.
    bool ShowsPlaceholder(ops::FrameSlot slot) {
        const auto state = app.slot(slot);
        return state.imageWidth == 10 && state.imageHeight == 10;
    }
    std::vector<std::string> Fields() {
        return {app.field(ui::ctl::kEditComposite), app.field(ui::ctl::kEditImage1), app.field(ui::ctl::kEditImage2)};
    }

    HeadlessApp app;  // g_showErrors and m_keepRunning set
    TempDir dir;
};

}  // namespace vx::test
