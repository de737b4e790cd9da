#pragma once
// The About box (template 100): shows the program's version.
#include <string>

#include "vx/version.h"

namespace vx::platform {
class Backend;
}

namespace vx::ui {

class CAboutDlg {
public:
    CAboutDlg() : m_version(kVersion) {}
    // Modal: returns when the box is closed.
    void DoModal(platform::Backend& backend);

    std::string m_version;
};

// The process-wide About box, the one the option ? shows.
CAboutDlg& TheAboutBox();

}  // namespace vx::ui
