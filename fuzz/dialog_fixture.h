#pragma once
// A main dialog on the in-memory backend for the targets that drive the option language and the
// settings file: as after its initialisation, with display refreshes that read no file.
#include <memory>

#include "support/recording_backend.h"
#include "ui/dialog_templates.h"
#include "ui/main_dlg.h"
#include "ui/startup.h"

namespace vx::fuzz {

class FuzzDialog {
public:
    FuzzDialog();
    ~FuzzDialog();
    FuzzDialog(const FuzzDialog&) = delete;
    FuzzDialog& operator=(const FuzzDialog&) = delete;

    ui::CMainDlg& dlg() { return m_session->dlg(); }
    test::RecordingBackend& backend() { return m_backend; }

private:
    test::RecordingBackend m_backend{ui::ProgramTemplates()};
    std::unique_ptr<ui::MainSession> m_session;
};

// Points VELLAMORIX_CONFIG_DIR at a folder inside PrivateDir() and returns it.
const std::string& FuzzConfigDir();

}  // namespace vx::fuzz
