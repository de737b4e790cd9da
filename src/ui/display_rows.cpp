// The Composite window's row parity and its full-screen view: the picture is drawn one device row
// lower (one column further right for columns and checkerboard) where that puts Image 1's pixels
// on the screen pixels the setting asks for, wherever the window is, and on a whole screen it is
// centred on black.
#include <algorithm>

#include "batch/run_host.h"
#include "platform/dialog_template.h"
#include "ui/frame_display.h"

namespace vx::ui {
namespace {

using platform::Interleave;
using platform::RowParity;
using platform::ScrollBar;

enum MenuCommand { kMenuEven = 1, kMenuOdd, kMenuAnywhere, kMenuFullScreen, kMenuViewFirst = 100 };

constexpr const char kNoPlaceReason[] =
    "This display server does not tell a window where it is on the screen: the setting applies in full screen only";
constexpr const char kViewReason[] = "The view is no interleave: the setting applies to the Composite as written";

}  // namespace

bool CFrameDisplayDlg::ParityApplies() {
    return m_rowParity && *m_rowParity != RowParity::Anywhere && PictureInterleave() != Interleave::None &&
           (m_fullScreen || m_window.KnowsScreenPlace());
}

Interleave CFrameDisplayDlg::PictureInterleave() {
    if (!m_rowParity || m_empty || !m_layout || m_shown != ViewAs::AsWritten) return Interleave::None;
    switch (m_layout->id) {
        case ops::LayoutId::Rows: return Interleave::Rows;
        case ops::LayoutId::Columns: return Interleave::Columns;
        case ops::LayoutId::Checkerboard: return Interleave::Checkerboard;
        default: return Interleave::None;
    }
}

int32_t CFrameDisplayDlg::PictureWidth() {
    if (m_empty) return std::max(m_imageWidth, kEmptyPictureSize.width);
    const int64_t width = ViewedSize().width;
    const Interleave i = ParityApplies() ? PictureInterleave() : Interleave::None;
    const bool wider = (i == Interleave::Columns || i == Interleave::Checkerboard) && width < INT32_MAX;
    return static_cast<int32_t>(wider ? width + 1 : width);
}

int32_t CFrameDisplayDlg::PictureHeight() {
    if (m_empty) return std::max(m_imageHeight, kEmptyPictureSize.height);
    const int64_t height = ViewedSize().height;
    const bool taller = ParityApplies() && PictureInterleave() == Interleave::Rows && height < INT32_MAX;
    return static_cast<int32_t>(taller ? height + 1 : height);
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
    // On the whole screen the picture area is the screen: its corner is the screen's, also while
    // the window manager is still moving the window there, and where the display server tells a
    // window nothing of its place.
    int left = place.pictureLeft, top = place.pictureTop;
    if (m_fullScreen) {
        dx = m_screenLayout.left;
        dy = m_screenLayout.top;
        left = place.screen.left;
        top = place.screen.top;
    }
    if (ParityApplies()) {
        const platform::PictureShift s = platform::InterleaveShift(
            PictureInterleave(), *m_rowParity, {left + dx - place.screen.left, top + dy - place.screen.top}, m_scrollX,
            m_scrollY);
        dx += s.dx;
        dy += s.dy;
    }
    m_window.SetPictureShift(dx, dy);
}

void CFrameDisplayDlg::RowParityChanged(RowParity before) {
    if (!m_rowParity) return;
    const RowParity now = *m_rowParity;
    *m_rowParity = before;
    const platform::Size old{PictureWidth(), PictureHeight()};
    *m_rowParity = now;
    PictureChanged(old);
}

void CFrameDisplayDlg::PictureChanged(platform::Size before) {
    if (m_fullScreen) {
        LayOutOnScreen();
        return;
    }
    const platform::Size now{PictureWidth(), PictureHeight()};
    if (now != before) {
        const platform::Rect area = DisplayLimitArea(m_runState ? m_runState->workArea : platform::Rect{});
        const platform::Rect r = m_window.OuterRect();
        const platform::Size client = platform::ClientSizeOf(r, platform::kFrameAllowance);
        const int cx = client.width >= before.width ? std::max(1, std::min(ClientRoomX(area, r), now.width)) : client.width;
        const int cy =
            client.height >= before.height ? std::max(1, std::min(ClientRoomY(area, r), now.height)) : client.height;
        if (cx != client.width || cy != client.height)
            ResizeToClient(cx, cy);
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

// A picture that can't be split has no other view: it is shown as written.
bool CFrameDisplayDlg::OffersViews() {
    if (m_empty) return m_layout && ops::LayoutOf(m_layout->id).frame;
    return ViewFor(ViewAs::Image1) != ViewAs::AsWritten;
}

std::vector<platform::MenuItem> CFrameDisplayDlg::ContextMenu() {
    std::vector<platform::MenuItem> items;
    if (!m_rowParity) return items;
    const RowParity p = *m_rowParity;
    // The entries speak of the pattern the Composite's eyes alternate in: rows unless it is another.
    const char* unit = "rows";
    if (m_layout && m_layout->id == ops::LayoutId::Columns) unit = "columns";
    if (m_layout && m_layout->id == ops::LayoutId::Checkerboard) unit = "pixels (x + y)";
    items.push_back({kMenuEven, std::string("Image 1 on even screen ") + unit, true, p == RowParity::Even});
    items.push_back({kMenuOdd, std::string("Image 1 on odd screen ") + unit, true, p == RowParity::Odd});
    items.push_back({kMenuAnywhere, "Eyes anywhere", true, p == RowParity::Anywhere});
    // Why the setting does not apply now, where it does not.
    std::string reason;
    if (m_shown != ViewAs::AsWritten)
        reason = kViewReason;
    else if (!m_empty && m_layout && PictureInterleave() == Interleave::None)
        reason = std::string("A Composite laid out ") + ops::LayoutOf(m_layout->id).name +
                 " does not alternate its eyes: the setting applies to rows, columns and checkerboard";
    else if (!m_window.KnowsScreenPlace() && !m_fullScreen)
        reason = kNoPlaceReason;
    if (!reason.empty()) items.push_back({-1, reason, false, false, false});
    items.push_back({});
    const bool viewable = OffersViews();
    platform::MenuItem views{0, "View as"};
    const std::span<const ViewEntry> entries = ViewEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const ViewAs id = entries[i].id;
        views.items.push_back({kMenuViewFirst + static_cast<int>(i), entries[i].text, true,
                               (viewable ? m_viewAsked : ViewAs::AsWritten) == id, id == ViewAs::AsWritten || viewable});
    }
    items.push_back(std::move(views));
    items.push_back({kMenuFullScreen, "Full screen\tF11", true, m_fullScreen, true});
    return items;
}

void CFrameDisplayDlg::OnMenuCommand(int command) {
    if (!m_rowParity) return;
    const std::span<const ViewEntry> entries = ViewEntries();
    if (command >= kMenuViewFirst && command < kMenuViewFirst + static_cast<int>(entries.size())) {
        const ViewAs view = entries[command - kMenuViewFirst].id;
        if (view == ViewAs::AsWritten || OffersViews()) SetView(view);
        return;
    }
    RowParity chosen;
    switch (command) {
        case kMenuEven: chosen = RowParity::Even; break;
        case kMenuOdd: chosen = RowParity::Odd; break;
        case kMenuAnywhere: chosen = RowParity::Anywhere; break;
        case kMenuFullScreen: OnToggleFullScreen(); return;
        default: return;
    }
    const RowParity before = *m_rowParity;
    *m_rowParity = chosen;
    RowParityChanged(before);
}

}  // namespace vx::ui
