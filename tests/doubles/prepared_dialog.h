#pragma once
// The main dialog on the recording backend, as the test and fuzz fixtures start from it: the
// program's session (run state, main dialog, three display windows) made the way the program
// makes it, initialised up to the settings file (PrepareDialog), the user's actions delivered to
// it. What a fixture adds (a settings folder, the exit handler, checks when it ends) is its own.
#include <memory>

#include "doubles/recording_backend.h"
#include "ui/dialog_templates.h"
#include "ui/main_dlg.h"
#include "ui/startup.h"

namespace vx::test {

class PreparedDialog {
public:
    // readsFilesForDisplay clear: a display refresh reads no file, as in the console program.
    explicit PreparedDialog(bool readsFilesForDisplay = true);
    ~PreparedDialog();
    PreparedDialog(const PreparedDialog&) = delete;
    PreparedDialog& operator=(const PreparedDialog&) = delete;

    ui::CMainDlg& dlg() { return m_session->dlg(); }
    batch::RunState& state() { return m_session->state(); }
    RecordingBackend& backend() { return m_backend; }
    const RecordingBackend& backend() const { return m_backend; }

private:
    RecordingBackend m_backend{ui::ProgramTemplates()};
    std::unique_ptr<ui::MainSession> m_session;
};

}  // namespace vx::test
