#include "ui/about_dlg.h"

#include "platform/dialog.h"

namespace vx::ui {

void CAboutDlg::DoModal(platform::Backend& backend) { backend.ShowAboutBox(m_version); }

CAboutDlg& TheAboutBox() {
    static CAboutDlg box;
    return box;
}

}  // namespace vx::ui
