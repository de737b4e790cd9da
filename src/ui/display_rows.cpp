// The Composite window's row parity and its full-screen view: the picture is drawn one device row
// lower where that puts Image 1's rows on the screen rows the setting asks for, wherever the
// window is, and on a whole screen it is centred on black.
#include <algorithm>

#include "platform/dialog_template.h"
#include "ui/frame_display.h"

namespace vx::ui {
namespace {

using platform::RowParity;
using platform::ScrollBar;

enum MenuCommand { kMenuEven = 1, kMenuOdd, kMenuAnywhere, kMenuFullScreen };

constexpr const char kNoPlaceReason[] =
    "This display server does not tell a window where it is on the screen: the row setting is kept but not applied";

}  // namespace

bool CFrameDisplayDlg::ParityApplies() {
    return m_rowParity && *m_rowParity != RowParity::Anywhere && m_window.KnowsScreenPlace();
}

int32_t CFrameDisplayDlg::PictureWidth() { return m_empty ? std::max(m_imageWidth, kEmptyPictureSize.width) : m_imageWidth; }

int32_t CFrameDisplayDlg::PictureHeight() {
    if (m_empty) return std::max(m_imageHeight, kEmptyPictureSize.height);
    return ParityApplies() && m_imageHeight < INT32_MAX ? m_imageHeight + 1 : m_imageHeight;
}

void CFrameDisplayDlg::OnScreenPlace(const platform::ScreenPlace& place) {
    // A window on the whole screen that was taken to another one lays itself out anew there.
    if (m_fullScreen && !(place.screen == m_layoutScreen)) {
        LayOutOnScreen();
        return;
    }
    UpdateShift(place);
}

void CFrameDisplayDlg::UpdateShift() { UpdateShift(m_window.Place()); }

void CFrameDisplayDlg::UpdateShift(const platform::ScreenPlace& place) {
    int dx = 0, dy = 0;
    // On the whole screen the picture area is the screen: its top is the screen's, also while the
    // window manager is still moving the window there.
    int top = place.pictureTop;
    if (m_fullScreen) {
        dx = m_screenLayout.left;
        dy = m_screenLayout.top;
        top = place.screen.top;
    }
    if (ParityApplies()) dy += platform::ParityShift(*m_rowParity, top + dy - place.screen.top, m_scrollY);
    m_window.SetPictureShift(dx, dy);
}

void CFrameDisplayDlg::RowParityChanged(RowParity before) {
    if (!m_rowParity) return;
    const RowParity now = *m_rowParity;
    *m_rowParity = before;
    const int32_t oldHeight = PictureHeight();
    *m_rowParity = now;
    if (m_fullScreen) {
        LayOutOnScreen();
        return;
    }
    if (PictureHeight() != oldHeight) {
        // A window that showed the whole picture goes on showing it; a smaller one keeps its size.
        const platform::Rect r = m_window.OuterRect();
        const platform::Size client = platform::ClientSizeOf(r, platform::kFrameAllowance);
        const int cx = client.width, cy = client.height;
        if (cy >= oldHeight)
            ResizeToClient(cx, PictureHeight());
        else
            OnSize(platform::SizeKind::Restored, cx, cy);
    }
    UpdateShift();
}

// --- Full screen.

void CFrameDisplayDlg::OnToggleFullScreen() {
    if (m_rowParity) SetFullScreen(!m_fullScreen);
}

void CFrameDisplayDlg::SetFullScreen(bool on) {
    if (on == m_fullScreen) return;
    if (on) {
        m_windowed = m_window.OuterRect();
        m_windowedScrollX = m_scrollX;
        m_windowedScrollY = m_scrollY;
        m_fullScreen = true;
        m_window.SetFullScreen(true);
        LayOutOnScreen();
        return;
    }
    m_fullScreen = false;
    m_window.SetFullScreen(false);
    // The frame's own place and size, then the view it had where the picture still reaches it.
    ResizeToClient(1, 1);
    m_window.Move(m_windowed.left, m_windowed.top, m_windowed.width(), m_windowed.height());
    for (ScrollBar bar : {ScrollBar::Horizontal, ScrollBar::Vertical}) {
        int32_t& position = bar == ScrollBar::Horizontal ? m_scrollX : m_scrollY;
        const int32_t saved = bar == ScrollBar::Horizontal ? m_windowedScrollX : m_windowedScrollY;
        platform::ScrollInfo info = m_window.GetScrollInfo(bar);
        info.pos = saved;
        const int target = platform::ClampScrollInfo(info).pos;
        MovePicture(bar, position - target);
        position = target;
        m_window.SetScrollPos(bar, target, true);
    }
    UpdateShift();
}

platform::Rect CFrameDisplayDlg::WindowedRect() { return m_fullScreen ? m_windowed : m_window.OuterRect(); }

void CFrameDisplayDlg::LayOutOnScreen() {
    const platform::Rect screen = m_window.Place().screen;
    m_layoutScreen = screen;
    m_screenLayout =
        platform::LayOutFullScreen(screen.width(), screen.height(), PictureWidth(), PictureHeight(),
                                   platform::kScrollBarThickness);
    const platform::FullScreenLayout& l = m_screenLayout;
    FitBar(ScrollBar::Horizontal, PictureWidth(), std::min(PictureWidth(), l.viewWidth), m_scrollX);
    FitBar(ScrollBar::Vertical, PictureHeight(), std::min(PictureHeight(), l.viewHeight), m_scrollY);
    m_window.ShowScrollBar(ScrollBar::Vertical, l.vBar);
    m_window.ShowScrollBar(ScrollBar::Horizontal, l.hBar);
    UpdateShift();
}

// --- The context menu.

std::vector<platform::MenuItem> CFrameDisplayDlg::ContextMenu() {
    std::vector<platform::MenuItem> items;
    if (!m_rowParity) return items;
    const bool known = m_window.KnowsScreenPlace();
    const RowParity p = *m_rowParity;
    items.push_back({kMenuEven, "Image 1 on even screen rows", true, p == RowParity::Even, known});
    items.push_back({kMenuOdd, "Image 1 on odd screen rows", true, p == RowParity::Odd, known});
    items.push_back({kMenuAnywhere, "Eyes anywhere", true, p == RowParity::Anywhere, known});
    if (!known) items.push_back({-1, kNoPlaceReason, false, false, false});
    items.push_back({});
    items.push_back({kMenuFullScreen, "Full screen\tF11", true, m_fullScreen, true});
    return items;
}

void CFrameDisplayDlg::OnMenuCommand(int command) {
    RowParity chosen;
    switch (command) {
        case kMenuEven: chosen = RowParity::Even; break;
        case kMenuOdd: chosen = RowParity::Odd; break;
        case kMenuAnywhere: chosen = RowParity::Anywhere; break;
        case kMenuFullScreen: OnToggleFullScreen(); return;
        default: return;
    }
    if (!m_rowParity || !m_window.KnowsScreenPlace()) return;
    const RowParity before = *m_rowParity;
    *m_rowParity = chosen;
    RowParityChanged(before);
}

}  // namespace vx::ui
