#include "ui/frame_display.h"

#include <algorithm>

#include "platform/dialog_template.h"
#include "platform/error_box.h"
#include "batch/run_host.h"

namespace vx::ui {
namespace {

using platform::ScrollBar;
using platform::ScrollInfo;
namespace code = platform::scroll_code;

// Added to the image's extent for each bar's range: the range runs on past the image by a bar's
// thickness.
constexpr int kRangeAllowance = platform::kScrollBarThickness;

// What the work area's bottom is raised by.
constexpr int kWorkAreaBottomAllowance = 17;

}  // namespace

platform::Rect RaisedWorkArea(platform::Rect area) {
    area.bottom -= kWorkAreaBottomAllowance;
    return area;
}

platform::Rect DisplayLimitArea(const platform::Rect& workArea) {
    if (workArea.right > workArea.left && workArea.bottom > workArea.top) return workArea;
    return RaisedWorkArea({0, 0, 800, 600});
}

CFrameDisplayDlg::CFrameDisplayDlg(platform::Backend& backend, DisplayWindowsShared& shared)
    : m_backend(backend), m_shared(shared), m_window(backend.CreateDisplayWindow(*this)) {}

CFrameDisplayDlg::~CFrameDisplayDlg() { m_backend.DestroyDisplayWindow(m_window); }

// The client extent that keeps the window, its frame included, inside the area from the outer
// rectangle's corner on.
int CFrameDisplayDlg::ClientRoomX(const platform::Rect& area, const platform::Rect& outer) {
    const platform::Margins f = m_window.Frame();
    return area.right - outer.left - f.left - f.right;
}

int CFrameDisplayDlg::ClientRoomY(const platform::Rect& area, const platform::Rect& outer) {
    const platform::Margins f = m_window.Frame();
    return area.bottom - outer.top - f.top - f.bottom;
}

void CFrameDisplayDlg::ResizeToClient(int cx, int cy) {
    const platform::Rect r = m_window.OuterRect();
    const platform::Size outer = platform::OuterFromClient(platform::Size{cx, cy}, platform::kFrameAllowance);
    m_window.Move(r.left, r.top, outer.width, outer.height);
}

void CFrameDisplayDlg::SetFrameImage(const FrameImage& image, const std::string& title) {
    m_imageWidth = image.width;
    m_imageHeight = image.height;
    m_empty = image.placeholder;
    m_layout = image.layout;
    m_hasImage = true;
    m_shown = ViewFor(m_viewAsked);
    // Without a work area the one read at start-up is the limit.
    platform::Rect area = m_runState ? m_runState->workArea : platform::Rect{};
    if (m_backend.QueryWorkArea(area))
        area = RaisedWorkArea(area);
    else
        platform::ReportError(m_runState && m_runState->showErrors, "Getting screen size");
    area = DisplayLimitArea(area);
    m_window.SetTitle(title);
    m_window.Show(false);
    // The picture first: where its view can't be made, it is shown as written, at that size.
    InstallPicture(image.pixels);
    if (m_fullScreen) {
        LayOutOnScreen();
        return;
    }
    ResizeToClient(1, 1);
    const platform::Rect r = m_window.OuterRect();
    // At least one pixel, also for a window that was placed past the area's edge.
    ResizeToClient(std::max(1, std::min(ClientRoomX(area, r), PictureWidth())),
                   std::max(1, std::min(ClientRoomY(area, r), PictureHeight())));
    UpdateShift();
}

// --- Size.

void CFrameDisplayDlg::OnSize(platform::SizeKind kind, int cx, int cy) {
    if (m_fullScreen) {
        if (kind == platform::SizeKind::Restored) LayOutOnScreen();
        return;
    }
    if (kind == platform::SizeKind::Minimized) {
        // A minimised window's rectangle is its icon's: fitting the image to it would move the
        // window there (the icon of a narrow image's window is wider than the image).
        m_minimized = true;
        return;
    }
    if (m_minimized) {
        m_minimized = false;
        ResizeToClient(cx, cy);
    }
    if (m_shared.resizing) return;

    // The visible extent: the client area, cut at the work area. (Taken as one pixel more than
    // the client area, a snap-back in one direction would grow the other by a pixel, and a window
    // dragged smaller would hide the image's last column or row without showing the bars.)
    const platform::Rect area = DisplayLimitArea(m_runState ? m_runState->workArea : platform::Rect{});
    const platform::Rect r = m_window.OuterRect();
    const platform::Size client = platform::ClientSizeOf(r, platform::kFrameAllowance);
    int v = std::min(client.height, ClientRoomY(area, r));
    int h = std::min(client.width, ClientRoomX(area, r));
    // Never larger than the image: snap back.
    bool correct = false;
    const int32_t pictureWidth = PictureWidth();
    if (h > pictureWidth) {
        h = pictureWidth;
        correct = true;
    }
    const int32_t pictureHeight = PictureHeight();
    if (v > pictureHeight) {
        v = pictureHeight;
        correct = true;
    }
    if (correct) {
        m_shared.resizing = true;
        ResizeToClient(h, v);
        m_shared.resizing = false;
    }

    const int ph = std::min(pictureWidth, h);
    FitBar(ScrollBar::Horizontal, pictureWidth, ph, m_scrollX);
    const int pv = std::min(pictureHeight, v);
    FitBar(ScrollBar::Vertical, pictureHeight, pv, m_scrollY);
    // Both bars or none, the vertical first.
    const bool bars = pictureHeight > pv || pictureWidth > ph;
    m_window.ShowScrollBar(ScrollBar::Vertical, bars);
    m_window.ShowScrollBar(ScrollBar::Horizontal, bars);
    UpdateShift();
}

void CFrameDisplayDlg::FitBar(ScrollBar bar, int32_t extent, int page, int32_t& position) {
    int p = m_window.ScrollPos(bar);
    if (p + page - 1 > extent) {
        const int back = extent - page + 1;
        MovePicture(bar, p - back);
        position = back;
        p = back;
    }
    m_window.SetScrollInfo(bar, ScrollInfo{1, extent + kRangeAllowance, page, p}, true);
}

// --- Scrolling.

void CFrameDisplayDlg::OnHScroll(int code, int thumb) {
    Scroll(ScrollBar::Horizontal, code, thumb, m_scrollX, m_shared.lastHScrollCode);
    UpdateShift();
}

void CFrameDisplayDlg::OnVScroll(int code, int thumb) {
    Scroll(ScrollBar::Vertical, code, thumb, m_scrollY, m_shared.lastVScrollCode);
    UpdateShift();
}

void CFrameDisplayDlg::MovePicture(ScrollBar bar, int delta) {
    if (bar == ScrollBar::Horizontal)
        m_window.ScrollPicture(delta, 0);
    else
        m_window.ScrollPicture(0, delta);
}

// A line moves the picture at once by one pixel, the thumb follows the drag, and a page moves it
// once by page − 1 pixels when the mouse is released (end of scrolling), however long the trough
// was held.
void CFrameDisplayDlg::Scroll(ScrollBar bar, int request, int thumb, int32_t& position, int32_t& lastCode) {
    const ScrollInfo info = m_window.GetScrollInfo(bar);
    const int p = position;
    auto finish = [&](int n) {
        ScrollInfo next = info;
        next.pos = n;
        m_window.SetScrollInfo(bar, next, true);
        lastCode = request;
        position = n;
    };
    switch (request) {
        case code::LineBack:
            if (p > 1) {
                MovePicture(bar, 1);
                finish(p - 1);
            } else {
                finish(info.pos);
            }
            break;
        case code::LineForward:
            if (info.max - info.page >= p) {
                MovePicture(bar, -1);
                finish(p + 1);
            } else {
                finish(info.pos);
            }
            break;
        case code::ThumbReleased:
            m_window.SetScrollPos(bar, thumb, true);
            lastCode = request;
            break;
        case code::ThumbDragged:
            MovePicture(bar, p - thumb);
            finish(thumb);
            break;
        case code::ToStart:
        case code::ToEnd:
            lastCode = request;
            break;
        case code::EndScroll:
            switch (lastCode) {
                case code::PageBack:
                    MovePicture(bar, std::min(p, info.page) - 1);
                    finish(std::max(1, p - info.page + 1));
                    break;
                case code::PageForward: {
                    const int last = info.max - info.page + 1;
                    const int target = p + info.page - 1;
                    if (last >= target) {
                        MovePicture(bar, 1 - info.page);
                        finish(target);
                    } else {
                        MovePicture(bar, p - last);
                        finish(last);
                    }
                    break;
                }
                case code::ThumbReleased:
                    MovePicture(bar, p - info.pos);
                    position = info.pos;
                    lastCode = request;
                    break;
                default: finish(info.pos); break;
            }
            break;
        default:  // page requests, and codes this window does not know
            finish(info.pos);
            break;
    }
}

void CFrameDisplayDlg::OnClose() {
    if (m_fullScreen) {
        SetFullScreen(false);
        return;
    }
    m_window.Show(false);
    if (m_closed) m_closed();
}

}  // namespace vx::ui
