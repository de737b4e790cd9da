#pragma once
// A main dialog on the in-memory backend for the targets that drive the option language and the
// settings file: as after its initialisation, with display refreshes that read no file, error
// boxes counted quietly, a settings folder of the process's own, and an exit that is a finding.
#include <optional>
#include <string>

#include "doubles/prepared_dialog.h"

namespace vx::fuzz {

class FuzzDialog {
public:
    FuzzDialog();
    ~FuzzDialog();
    FuzzDialog(const FuzzDialog&) = delete;
    FuzzDialog& operator=(const FuzzDialog&) = delete;

    ui::CMainDlg& dlg() { return m_dialog->dlg(); }
    test::RecordingBackend& backend() { return m_dialog->backend(); }

private:
    std::optional<test::PreparedDialog> m_dialog;
};

// Points VELLAMORIX_CONFIG_DIR at a folder inside PrivateDir() and returns it.
const std::string& FuzzConfigDir();

}  // namespace vx::fuzz
