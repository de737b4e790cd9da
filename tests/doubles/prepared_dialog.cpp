#include "doubles/prepared_dialog.h"

namespace vx::test {

PreparedDialog::PreparedDialog(bool readsFilesForDisplay) {
    m_backend.readsFilesForDisplay = readsFilesForDisplay;
    m_session = std::make_unique<ui::MainSession>(m_backend);
    dlg().PrepareDialog();
    m_backend.SetHandler(&dlg());
}

PreparedDialog::~PreparedDialog() {
    m_backend.SetHandler(nullptr);
    m_session.reset();
}

}  // namespace vx::test
