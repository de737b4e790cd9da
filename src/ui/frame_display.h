#pragma once
// A frame display window: shows one slot's image at its true size.
#include <cstdint>
#include <string>

#include "platform/dialog.h"

namespace vx {

struct RunState;

class CFrameDisplayDlg {
public:
    // Creates the window, hidden, with no owner.
    explicit CFrameDisplayDlg(platform::Backend& backend);
    ~CFrameDisplayDlg();
    CFrameDisplayDlg(const CFrameDisplayDlg&) = delete;
    CFrameDisplayDlg& operator=(const CFrameDisplayDlg&) = delete;

    platform::DisplayWindow& Window() { return m_window; }

    // Moves the window to its own top-left corner with the outer size for a cx × cy client area.
    void ResizeToClient(int cx, int cy);
    // Titles the window, fits it to m_imageWidth × m_imageHeight inside the work area and
    // installs a copy of the pixels (none for the placeholder). Leaves the window hidden.
    void SetFrameImage(const uint8_t* pixels, const std::string& title);

    bool m_minimized = false;
    int32_t m_scrollX = 1;
    int32_t m_scrollY = 1;
    int32_t m_imageWidth = 200;
    int32_t m_imageHeight = 200;
    // The run's work area and show-errors flag; set when the dialog adopts the window.
    const RunState* m_runState = nullptr;

private:
    platform::Backend& m_backend;
    platform::DisplayWindow& m_window;
};

}  // namespace vx
