#pragma once
// A frame display window on Qt 6: one top-level window with a picture and two scroll bars
// (kScrollBarThickness device pixels). The bars turn the user's actions into scroll codes for the logic, which alone moves the
// bars and the picture. Usable on its own: a dialog backend creates one per slot.
#include <memory>
#include <string>

#include "platform/dialog.h"
#include "platform/dialog_template.h"

class QWidget;

namespace vx::platform::qt {

class DisplayFrame;

class QtDisplayWindow : public DisplayWindow {
public:
    // Hidden, at the screen origin, titled with template 129's caption.
    // A frame display window built from its template (129), hidden.
    QtDisplayWindow(const DialogTemplate& t, DisplayWindowHandler& handler);
    ~QtDisplayWindow() override;
    QtDisplayWindow(const QtDisplayWindow&) = delete;
    QtDisplayWindow& operator=(const QtDisplayWindow&) = delete;

    void SetTitle(const std::string& title) override;
    std::string Title() override;
    void Show(bool visible) override;
    bool IsVisible() override;
    Rect OuterRect() override;
    Margins Frame() override;
    void Move(int x, int y, int width, int height) override;
    void MoveTo(int x, int y) override;
    void SetImage(const uint8_t* pixels, int32_t width, int32_t height) override;
    void SetSharedImage(std::shared_ptr<const PixelBlock> pixels, int32_t width, int32_t height) override;
    void SetCursor(Cursor cursor) override;
    ScrollInfo GetScrollInfo(ScrollBar bar) override;
    void SetScrollInfo(ScrollBar bar, const ScrollInfo& info, bool redraw) override;
    int ScrollPos(ScrollBar bar) override;
    void SetScrollPos(ScrollBar bar, int pos, bool redraw) override;
    void ShowScrollBar(ScrollBar bar, bool show) override;
    void ScrollPicture(int dx, int dy) override;
    bool KnowsScreenPlace() override;
    ScreenPlace Place() override;
    void SetPictureShift(int dx, int dy) override;
    void SetFullScreen(bool on) override;

    // The top-level window; its children are the picture and the two bars.
    QWidget* widget();
    QWidget* picture();
    QWidget* scrollBar(ScrollBar bar);

private:
    std::unique_ptr<DisplayFrame> m_frame;
};

}  // namespace vx::platform::qt
