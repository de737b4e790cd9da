#include "ui/frame_display.h"

#include <algorithm>

#include "platform/dialog_template.h"
#include "platform/error_box.h"
#include "batch/run_host.h"

namespace vx {

CFrameDisplayDlg::CFrameDisplayDlg(platform::Backend& backend)
    : m_backend(backend), m_window(backend.CreateDisplayWindow()) {}

CFrameDisplayDlg::~CFrameDisplayDlg() { m_backend.DestroyDisplayWindow(m_window); }

void CFrameDisplayDlg::ResizeToClient(int cx, int cy) {
    const Rect r = m_window.OuterRect();
    m_window.Move(r.left, r.top, cx + platform::kFrameLeft + platform::kFrameRight,
                  cy + platform::kFrameTop + platform::kFrameBottom);
}

void CFrameDisplayDlg::SetFrameImage(const uint8_t* pixels, const std::string& title) {
    // Without a work area the one read at start-up is the limit.
    Rect area = m_runState ? m_runState->workArea : Rect{};
    if (m_backend.QueryWorkArea(area))
        area.bottom -= 17;
    else
        platform::ReportError(m_runState && m_runState->showErrors, "Getting screen size");
    m_window.SetTitle(title);
    m_window.Show(false);
    ResizeToClient(1, 1);
    const Rect r = m_window.OuterRect();
    ResizeToClient(std::min(area.right - r.left + 1, m_imageWidth), std::min(area.bottom - r.top + 1, m_imageHeight));
    m_window.SetImage(pixels, m_imageWidth, m_imageHeight);
}

}  // namespace vx
