#pragma once
// A frame display window: shows one slot's image at its true size, fits itself to the image
// inside the work area and scrolls it when it does not fit.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ops/layout.h"
#include "platform/dialog.h"
#include "ui/composite_view.h"

namespace vx::batch {
struct RunState;
}

namespace vx::ui {

// The picture of an empty window (the placeholder): wide and tall enough for a window manager to
// draw the title and the close box, so that a person can find the window and close it.
inline constexpr platform::Size kEmptyPictureSize{240, 60};

// What the three display windows share, one for all of them (kept by the main dialog).
struct DisplayWindowsShared {
    // A size handler is correcting a window's size: the nested size handling stops early.
    bool resizing = false;
    // The last scroll request code handled by any display window, per axis.
    int32_t lastHScrollCode = 0;
    int32_t lastVScrollCode = 0;
};

// An image as a display window is given it: its size and its pixels (24-bit, rows top to bottom,
// padded to 4 bytes), null for the placeholder and for a window that is to stay hidden.
struct FrameImage {
    const uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    // The slot's placeholder: the window shows an empty picture of kEmptyPictureSize, whatever
    // the size it records.
    bool placeholder = false;
    // The layout a Composite was made in, for the Composite window's views and parity; none for
    // a picture that is no Composite of a layout (a frame, a stereo file's eye). Rows unless told.
    std::optional<ops::LayoutSetting> layout = ops::LayoutSetting{};
};

class CFrameDisplayDlg : public platform::DisplayWindowHandler {
public:
    // Creates the window, hidden, with no owner.
    CFrameDisplayDlg(platform::Backend& backend, DisplayWindowsShared& shared);
    ~CFrameDisplayDlg() override;
    CFrameDisplayDlg(const CFrameDisplayDlg&) = delete;
    CFrameDisplayDlg& operator=(const CFrameDisplayDlg&) = delete;

    platform::DisplayWindow& Window() { return m_window; }
    // The run's work area and show-errors flag, set when the dialog adopts the window.
    void SetRunState(const batch::RunState* state) { m_runState = state; }
    // The row parity the window keeps its picture to; none for the windows it does not concern
    // (the frame windows, which have no full screen, no views and no context menu either).
    void KeepRowParity(platform::RowParity* parity) { m_rowParity = parity; }
    // What the owner does when the user closes the window (the dialog turns the slot's switch off).
    void OnClosedByUser(std::function<void()> closed) { m_closed = std::move(closed); }

    // Moves the window to its own top-left corner with the outer size for a cx × cy client area.
    void ResizeToClient(int cx, int cy);
    // Titles the window, takes the image's size, fits the window to it inside the work area and
    // installs a copy of the pixels (none without pixels). Leaves the window hidden.
    void SetFrameImage(const FrameImage& image, const std::string& title);
    int32_t ImageWidth() const { return m_imageWidth; }
    int32_t ImageHeight() const { return m_imageHeight; }
    // The bars' positions (1: the image's first column or row at the left or top).
    int32_t ScrollX() const { return m_scrollX; }
    int32_t ScrollY() const { return m_scrollY; }
    bool IsMinimized() const { return m_minimized; }
    bool IsFullScreen() const { return m_fullScreen; }

    // --- What the window delivers.
    void OnSize(platform::SizeKind kind, int cx, int cy) override;
    void OnHScroll(int code, int thumb) override;
    void OnVScroll(int code, int thumb) override;
    // Ends the window the way a modeless dialog ends: hidden, its image kept, and tells m_closed.
    // In full screen it leaves full screen instead.
    void OnClose() override;

    // --- Row parity and full screen (display_rows.cpp).
    void OnScreenPlace(const platform::ScreenPlace& place) override;
    std::vector<platform::MenuItem> ContextMenu() override;
    void OnMenuCommand(int command) override;
    void OnToggleFullScreen() override;
    // The setting changed (an option, the menu): the picture's height and shift follow it.
    void RowParityChanged(platform::RowParity before);
    // Whether the window keeps a parity now: it has the setting, it is not Anywhere, the picture
    // is a Composite as written whose eyes alternate (rows, columns, checkerboard), and the window
    // knows where it is: the display server tells it, or it covers a whole screen.
    bool ParityApplies();
    // How the picture's eyes alternate on the screen: the layout's pattern, none for a view.
    platform::Interleave PictureInterleave();
    // The picture the window sizes and scrolls to: the view of the image (the image as written,
    // or an empty window's), one row taller (one column wider for columns and checkerboard) while a
    // parity applies, so that the shift never hides a row or a column.
    int32_t PictureHeight();
    int32_t PictureWidth();
    void SetFullScreen(bool on);
    // Where the window is when it is not on the whole screen (what the settings file keeps).
    platform::Rect WindowedRect();

    // --- View as (display_view.cpp), the Composite window's: the view asked for (kept in the
    // settings file), and the one shown (as written where the picture can't be split).
    void SetView(ViewAs view);
    ViewAs View() const { return m_viewAsked; }
    ViewAs ViewShown() const { return m_shown; }
    // The pixel blocks the window's picture holds: the Composite as written and its view.
    int64_t HeldPixelBytes() const;

private:
    int ClientRoomX(const platform::Rect& area, const platform::Rect& outer);
    int ClientRoomY(const platform::Rect& area, const platform::Rect& outer);
    void Scroll(platform::ScrollBar bar, int code, int thumb, int32_t& position, int32_t& lastCode);
    void MovePicture(platform::ScrollBar bar, int delta);
    // Sets a bar after a size change, first pulling a position past the image's end back.
    void FitBar(platform::ScrollBar bar, int32_t extent, int page, int32_t& position);
    // The picture's shift for the centring and the parity, from where the window is now.
    void UpdateShift();
    void UpdateShift(const platform::ScreenPlace& place);
    void LayOutOnScreen();
    // The picture's size changed from `before` (a parity, a view): a window that showed the whole
    // picture along an axis goes on showing it, a smaller one keeps its size.
    void PictureChanged(platform::Size before);
    // The view the picture is shown in, for the image the window has, and that view's size.
    ViewAs ViewFor(ViewAs asked);
    // Whether the menu offers the views other than as written.
    bool OffersViews();
    ops::Size ViewedSize();
    // Installs the image's pixels (none: an empty picture); the Composite window keeps a copy as
    // written and shows its view.
    void InstallPicture(const uint8_t* pixels);
    // Gives the window the view of the copy kept as written.
    void ShowPicture();

    bool m_minimized = false;
    int32_t m_scrollX = 1;
    int32_t m_scrollY = 1;
    int32_t m_imageWidth = 200;
    int32_t m_imageHeight = 200;
    bool m_empty = false;  // the window shows the placeholder
    std::function<void()> m_closed;
    const batch::RunState* m_runState = nullptr;
    platform::RowParity* m_rowParity = nullptr;
    bool m_fullScreen = false;

    bool m_hasImage = false;  // an image was given since the window was made
    std::optional<ops::LayoutSetting> m_layout;  // the image's, when it is a Composite of one
    ViewAs m_viewAsked = ViewAs::AsWritten;
    ViewAs m_shown = ViewAs::AsWritten;
    // The Composite as written and the view made from it, shared with the window that draws one of
    // them: one block for the view, whichever is shown. Kept only where someone sees the picture.
    std::shared_ptr<platform::PixelBlock> m_written;
    std::shared_ptr<platform::PixelBlock> m_view;

    platform::FullScreenLayout m_screenLayout;
    platform::Rect m_layoutScreen;  // the screen it was made for
    platform::Rect m_windowed;  // the outer rectangle before full screen
    int32_t m_windowedScrollX = 1;
    int32_t m_windowedScrollY = 1;

    platform::Backend& m_backend;
    DisplayWindowsShared& m_shared;
    platform::DisplayWindow& m_window;
};

// The work area as the program keeps it: the desktop's, its bottom raised by 17 pixels.
platform::Rect RaisedWorkArea(platform::Rect desktop);

// The area the windows are held to: the work area, or without one (no query has succeeded yet)
// 800 × 600 at the screen origin, its bottom raised like the work area's.
platform::Rect DisplayLimitArea(const platform::Rect& workArea);

}  // namespace vx::ui
