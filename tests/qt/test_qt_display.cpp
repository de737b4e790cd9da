// The Qt display window with the real window logic, on the offscreen platform at the device pixel
// ratio of QT_SCALE_FACTOR: the picture must be the image's pixels one to one, before and after
// scrolling with the bars' own mouse actions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/qt/qt_display_window.h"
#include "platform/qt/qt_units.h"
#include "image/image_buffer.h"
#include "ui/composite_view.h"
#include "ui/frame_display.h"
#include "batch/run_host.h"
#include "ui/dialog_templates.h"

namespace vx {
namespace {

using platform::ScrollBar;
using platform::qt::QtDisplayWindow;

// The headless backend but for the display windows, which are Qt's.
class QtDisplayBackend : public platform::headless::HeadlessBackend {
public:
    QtDisplayBackend() : HeadlessBackend(ui::ProgramTemplates()) {}
    platform::DisplayWindow& CreateDisplayWindow(platform::DisplayWindowHandler& handler) override {
        windows.push_back(std::make_unique<QtDisplayWindow>(ui::FrameDisplayTemplate(), handler));
        return *windows.back();
    }
    void DestroyDisplayWindow(platform::DisplayWindow& window) override {
        std::erase_if(windows, [&](const auto& w) { return w.get() == &window; });
    }
    bool QueryWorkArea(platform::Rect& rect) override { return platform::qt::QueryWorkAreaDevice(rect); }
    std::vector<std::unique_ptr<QtDisplayWindow>> windows;
};

// Distinct values in every row and column, so a row taken from the neighbour, a blend or a shift
// by one shows.
std::vector<uint8_t> Pattern(int width, int height) {
    const int stride = (width * 3 + 3) & ~3;
    std::vector<uint8_t> block(size_t(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &block[size_t(y) * stride + size_t(x) * 3];
            p[0] = uint8_t(x * 7 + y * 13);         // blue
            p[1] = uint8_t((y & 1) ? 255 - y : y);  // green: alternate rows far apart
            p[2] = uint8_t(x ^ (y * 3));            // red
        }
    return block;
}

QRgb PatternAt(const std::vector<uint8_t>& block, int width, int x, int y) {
    const int stride = (width * 3 + 3) & ~3;
    const uint8_t* p = &block[size_t(y) * stride + size_t(x) * 3];
    return qRgb(p[2], p[1], p[0]);
}

class QtDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Rect area;
        ASSERT_TRUE(platform::qt::QueryWorkAreaDevice(area));
        state.workArea = ui::RaisedWorkArea(area);
        dlg = std::make_unique<ui::CFrameDisplayDlg>(backend, shared);
        dlg->SetRunState(&state);
        dlg->Window().MoveTo(10, 0);
    }
    void TearDown() override { dlg.reset(); }

    QtDisplayWindow& win() { return *backend.windows.back(); }
    QScrollBar& bar(ScrollBar b) { return *static_cast<QScrollBar*>(win().scrollBar(b)); }
    double ratio() { return win().widget()->devicePixelRatio(); }

    void ShowImage(int width, int height, ops::LayoutSetting layout = {}) {
        pixels = Pattern(width, height);
        imageWidth = width;
        dlg->SetFrameImage({pixels.data(), width, height, false, layout}, "Composite (" + std::to_string(width) + ")");
        win().Show(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win().widget()));
        QApplication::processEvents();
    }

    // What the window's backing store holds, in device pixels (after the scrolls it did).
    QImage Screen() {
        QBackingStore* store = win().widget()->backingStore();
        if (!store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image) {
            ADD_FAILURE() << "no image backing store";
            return {};
        }
        return static_cast<QImage*>(store->paintDevice())->convertToFormat(QImage::Format_RGB32);
    }
    // The picture freshly drawn.
    QImage Drawn() { return win().picture()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Every device pixel of the viewport that the image covers is the image's pixel at the scroll
    // position; returns the number of pixels compared.
    long ExpectPicture(const QImage& shot, const char* what) {
        const int sx = dlg->ScrollX() - 1, sy = dlg->ScrollY() - 1;
        const double r = ratio();
        const int vw = platform::qt::ToDeviceSize(win().picture()->width(), r);
        const int vh = platform::qt::ToDeviceSize(win().picture()->height(), r);
        const int w = std::min({vw, imageWidth - sx, shot.width()});
        const int h = std::min({vh, dlg->ImageHeight() - sy, shot.height()});
        long compared = 0, wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                ++compared;
                const QRgb want = PatternAt(pixels, imageWidth, x + sx, y + sy);
                if ((shot.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF) && wrong++ < 5)
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << shot.pixel(x, y)
                                  << ", want " << want << std::dec << " (scroll " << sx + 1 << "," << sy + 1 << ")";
            }
        EXPECT_EQ(wrong, 0) << what;
        return compared;
    }

    // A point of the bar's control, in its logical coordinates.
    QPoint PointOf(ScrollBar b, QStyle::SubControl part, bool farEnd = false) {
        QScrollBar& s = bar(b);
        QStyleOptionSlider opt;
        opt.initFrom(&s);
        opt.orientation = s.orientation();
        opt.minimum = s.minimum();
        opt.maximum = s.maximum();
        opt.sliderPosition = s.sliderPosition();
        opt.sliderValue = s.value();
        opt.singleStep = s.singleStep();
        opt.pageStep = s.pageStep();
        opt.subControls = QStyle::SC_All;
        const QRect rect = s.style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, &s);
        return farEnd ? rect.bottomRight() - QPoint(1, 1) : rect.center();
    }
    void Click(ScrollBar b, QStyle::SubControl part) { QTest::mouseClick(&bar(b), Qt::LeftButton, {}, PointOf(b, part)); }

    batch::RunState state;
    QtDisplayBackend backend;
    ui::DisplayWindowsShared shared;
    std::unique_ptr<ui::CFrameDisplayDlg> dlg;
    std::vector<uint8_t> pixels;
    int imageWidth = 0;
};

TEST_F(QtDisplayTest, RunsAtTheConfiguredRatio) {
    const char* expected = std::getenv("VX_EXPECTED_RATIO");
    ASSERT_NE(expected, nullptr);
    EXPECT_DOUBLE_EQ(qApp->devicePixelRatio(), std::atof(expected));
}

TEST_F(QtDisplayTest, AnImageThatFitsIsShownAtTrueSizeWithoutBars) {
    ShowImage(300, 200);
    const platform::Rect outer = win().OuterRect();
    EXPECT_EQ(outer.width(), 308);
    EXPECT_EQ(outer.height(), 227);
    EXPECT_FALSE(bar(ScrollBar::Horizontal).isVisible());
    EXPECT_FALSE(bar(ScrollBar::Vertical).isVisible());
    EXPECT_EQ(win().Title(), "Composite (300)");
    EXPECT_EQ(win().widget()->windowTitle().toStdString(), "Composite (300)");
    const QImage drawn = Drawn();
    EXPECT_GE(drawn.width(), 300);
    EXPECT_GE(drawn.height(), 200);
    EXPECT_EQ(ExpectPicture(drawn, "drawn"), 300 * 200);
    EXPECT_EQ(ExpectPicture(Screen(), "on screen"), 300 * 200);
}

TEST_F(QtDisplayTest, TheBarsMouseActionsScrollThePictureExactly) {
    ShowImage(900, 700);
    dlg->ResizeToClient(320, 240);
    QApplication::processEvents();
    ASSERT_TRUE(bar(ScrollBar::Horizontal).isVisible());
    ASSERT_TRUE(bar(ScrollBar::Vertical).isVisible());

    // The line arrows: one pixel per click; at the start nothing moves.
    Click(ScrollBar::Vertical, QStyle::SC_ScrollBarSubLine);
    EXPECT_EQ(dlg->ScrollY(), 1);
    for (int i = 0; i < 3; ++i) Click(ScrollBar::Horizontal, QStyle::SC_ScrollBarAddLine);
    Click(ScrollBar::Vertical, QStyle::SC_ScrollBarAddLine);
    EXPECT_EQ(dlg->ScrollX(), 4);
    EXPECT_EQ(dlg->ScrollY(), 2);
    QApplication::processEvents();
    ExpectPicture(Screen(), "after line steps");

    // The trough: the page moves on the release, and the toolkit's own step is undone.
    const int page = win().GetScrollInfo(ScrollBar::Horizontal).page;
    QTest::mousePress(&bar(ScrollBar::Horizontal), Qt::LeftButton, {}, PointOf(ScrollBar::Horizontal, QStyle::SC_ScrollBarAddPage));
    EXPECT_EQ(dlg->ScrollX(), 4);
    EXPECT_EQ(bar(ScrollBar::Horizontal).value(), 4);
    QTest::mouseRelease(&bar(ScrollBar::Horizontal), Qt::LeftButton, {}, PointOf(ScrollBar::Horizontal, QStyle::SC_ScrollBarAddPage));
    EXPECT_EQ(dlg->ScrollX(), 4 + page - 1);
    EXPECT_EQ(bar(ScrollBar::Horizontal).value(), 4 + page - 1);
    QApplication::processEvents();
    ExpectPicture(Screen(), "after a page");
    ExpectPicture(Drawn(), "drawn after a page");

    // The thumb dragged: the picture follows; the release leaves it there.
    QScrollBar& v = bar(ScrollBar::Vertical);
    const QPoint grip = PointOf(ScrollBar::Vertical, QStyle::SC_ScrollBarSlider);
    QTest::mousePress(&v, Qt::LeftButton, {}, grip);
    QTest::mouseMove(&v, grip + QPoint(0, 37));
    EXPECT_GT(dlg->ScrollY(), 2);
    QTest::mouseMove(&v, grip + QPoint(0, 61));
    const int dragged = dlg->ScrollY();
    QTest::mouseRelease(&v, Qt::LeftButton, {}, grip + QPoint(0, 61));
    EXPECT_EQ(dlg->ScrollY(), dragged);
    EXPECT_EQ(v.value(), dragged);
    QApplication::processEvents();
    ExpectPicture(Screen(), "after a drag");
    ExpectPicture(Drawn(), "drawn after a drag");

    // Far right, then a line further does nothing.
    for (int i = 0; i < 10; ++i) Click(ScrollBar::Horizontal, QStyle::SC_ScrollBarAddPage);
    const platform::ScrollInfo h = win().GetScrollInfo(ScrollBar::Horizontal);
    EXPECT_EQ(dlg->ScrollX(), h.max - h.page + 1);
    Click(ScrollBar::Horizontal, QStyle::SC_ScrollBarAddLine);
    EXPECT_EQ(dlg->ScrollX(), h.max - h.page + 1);
    QApplication::processEvents();
    ExpectPicture(Screen(), "at the right end");
}

TEST_F(QtDisplayTest, MinimiseAndRestoreKeepTheClientSize) {
    ShowImage(900, 700);
    dlg->ResizeToClient(333, 222);
    const platform::Rect before = win().OuterRect();
    win().widget()->setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_TRUE(dlg->IsMinimized());
    win().widget()->setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_FALSE(dlg->IsMinimized());
    const platform::Rect after = win().OuterRect();
    EXPECT_EQ(after.width(), before.width());
    EXPECT_EQ(after.height(), before.height());
}

TEST_F(QtDisplayTest, CloseBoxEscAndEnterHideTheWindowWithItsImage) {
    ShowImage(120, 80);
    win().widget()->close();
    EXPECT_FALSE(win().IsVisible());
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        win().Show(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win().widget()));
        QTest::keyClick(win().widget(), key);
        EXPECT_FALSE(win().IsVisible()) << key;
    }
    win().Show(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(win().widget()));
    QApplication::processEvents();
    ExpectPicture(Drawn(), "shown again");
}

// With a row parity the picture is drawn one device row lower where the window's place needs it,
// image pixel for device pixel at every ratio; the window's place is counted from its screen's top.
TEST_F(QtDisplayTest, TheRowParityShiftsThePictureByOneDeviceRow) {
    platform::RowParity parity = platform::RowParity::Even;
    dlg->KeepRowParity(&parity);
    ShowImage(120, 80);
    EXPECT_EQ(win().OuterRect().height(), 81 + 27);  // one row more than the image
    for (int top : {100, 101, 102, 103}) {
        SCOPED_TRACE(top);
        win().MoveTo(10, top - platform::kFrameAllowance.top);
        QApplication::processEvents();
        const platform::ScreenPlace place = win().Place();
        EXPECT_EQ(place.pictureTop, top);
        const int shift = ((top - place.screen.top) % 2 + 2) % 2;  // Image 1's row 0 on an even row
        const QImage drawn = Drawn();
        // The picture's own pixels, one row lower where shifted: compare the image rows below.
        const int rows = std::min(80, drawn.height() - shift);
        long wrong = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < 120; ++x)
                if ((drawn.pixel(x, y + shift) & 0xFFFFFF) != (PatternAt(pixels, imageWidth, x, y) & 0xFFFFFF)) ++wrong;
        EXPECT_EQ(wrong, 0);
        if (shift) {
            EXPECT_NE(drawn.pixel(5, 0) & 0xFFFFFF, PatternAt(pixels, imageWidth, 5, 0) & 0xFFFFFF);
        }
    }
    // Anywhere again: no shift, the window as tall as the image.
    const platform::RowParity before = parity;
    parity = platform::RowParity::Anywhere;
    dlg->RowParityChanged(before);
    QApplication::processEvents();
    EXPECT_EQ(win().OuterRect().height(), 80 + 27);
    ExpectPicture(Drawn(), "anywhere");
}

// Columns keep their parity by one device column: the picture is drawn one column further right
// where the window's place needs it, the window one column wider than the Composite.
TEST_F(QtDisplayTest, TheColumnParityShiftsThePictureByOneDeviceColumn) {
    platform::RowParity parity = platform::RowParity::Odd;
    dlg->KeepRowParity(&parity);
    ShowImage(120, 80, {ops::LayoutId::Columns, false});
    EXPECT_EQ(win().OuterRect().width(), 121 + 8);
    for (int left : {100, 101, 102, 103}) {
        SCOPED_TRACE(left);
        win().MoveTo(left - platform::kFrameAllowance.left, 60);
        QApplication::processEvents();
        const platform::ScreenPlace place = win().Place();
        EXPECT_EQ(place.pictureLeft, left);
        const int shift = ((1 - (left - place.screen.left)) % 2 + 2) % 2;  // Image 1's column 0 on an odd one
        const QImage drawn = Drawn();
        long wrong = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < std::min(120, drawn.width() - shift); ++x)
                if ((drawn.pixel(x + shift, y) & 0xFFFFFF) != (PatternAt(pixels, imageWidth, x, y) & 0xFFFFFF)) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
}

// A view is drawn from the block the window logic made, one view pixel per device pixel, and as
// written again from the Composite's own copy.
TEST_F(QtDisplayTest, AViewIsDrawnPixelForPixel) {
    platform::RowParity parity = platform::RowParity::Anywhere;
    dlg->KeepRowParity(&parity);
    ShowImage(121, 81);
    for (ui::ViewAs view : {ui::ViewAs::Anaglyph, ui::ViewAs::CrossEyed, ui::ViewAs::Image2}) {
        SCOPED_TRACE(int(view));
        dlg->SetView(view);
        QApplication::processEvents();
        const ops::Size size = ui::ViewSize(view, {}, {121, 81});
        std::vector<uint8_t> want(static_cast<size_t>(image::RowStride(size.width) * size.height));
        ui::MakeView(view, {}, pixels.data(), {121, 81}, want.data());
        EXPECT_EQ(win().OuterRect().width(), size.width + 8);
        EXPECT_EQ(win().OuterRect().height(), size.height + 27);
        const QImage drawn = Drawn();
        ASSERT_GE(drawn.width(), size.width);
        ASSERT_GE(drawn.height(), size.height);
        long wrong = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                if ((drawn.pixel(x, y) & 0xFFFFFF) != (PatternAt(want, static_cast<int>(size.width), x, y) & 0xFFFFFF))
                    ++wrong;
        EXPECT_EQ(wrong, 0);
    }
    dlg->SetView(ui::ViewAs::AsWritten);
    QApplication::processEvents();
    EXPECT_EQ(ExpectPicture(Drawn(), "as written"), 121 * 81);
}

TEST_F(QtDisplayTest, FullScreenCentresThePictureOnBlackAndGivesTheWindowBack) {
    platform::RowParity parity = platform::RowParity::Anywhere;  // the Composite window's
    dlg->KeepRowParity(&parity);
    ShowImage(120, 80);
    win().MoveTo(40, 50);
    const platform::Rect before = win().OuterRect();
    dlg->SetFullScreen(true);
    QApplication::processEvents();
    const platform::Rect screen = win().Place().screen;
    EXPECT_EQ(win().OuterRect(), screen);
    EXPECT_FALSE(bar(ScrollBar::Horizontal).isVisible());
    const QImage drawn = Drawn();
    const int left = (screen.width() - 120) / 2, top = (screen.height() - 80) / 2;
    ASSERT_GE(drawn.width(), left + 120);
    ASSERT_GE(drawn.height(), top + 80);
    EXPECT_EQ(drawn.pixel(3, 3) & 0xFFFFFF, 0u);  // black
    EXPECT_EQ(drawn.pixel(left, top) & 0xFFFFFF, PatternAt(pixels, imageWidth, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(drawn.pixel(left + 119, top + 79) & 0xFFFFFF, PatternAt(pixels, imageWidth, 119, 79) & 0xFFFFFF);
    // F11 leaves it: the place and size as they were.
    QTest::keyClick(win().widget(), Qt::Key_F11);
    QApplication::processEvents();
    EXPECT_FALSE(dlg->IsFullScreen());
    EXPECT_EQ(win().OuterRect(), before);
    ExpectPicture(Drawn(), "back in the window");
}

// Rows count from the top of the screen the window is on: on a second screen whose top lies on an
// odd desktop row, the same desktop row has the other parity.
TEST_F(QtDisplayTest, ASecondScreenWithAnOddTopCountsFromItsOwnTop) {
    if (QGuiApplication::screens().size() < 2) GTEST_SKIP() << "one screen configured";
    platform::RowParity parity = platform::RowParity::Even;
    dlg->KeepRowParity(&parity);
    ShowImage(120, 80);
    win().MoveTo(10, 1701 - platform::kFrameAllowance.top);
    QApplication::processEvents();
    const platform::ScreenPlace place = win().Place();
    EXPECT_EQ(place.screen.top, 1601);
    EXPECT_EQ(place.pictureTop, 1701);
    // Row 100 of the lower screen is even: no shift, the picture's first row on it.
    ExpectPicture(Drawn(), "on the lower screen");
}

TEST_F(QtDisplayTest, TheWaitCursorCoversTheWindow) {
    win().SetCursor(platform::Cursor::Wait);
    EXPECT_EQ(win().widget()->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(win().picture()->cursor().shape(), Qt::WaitCursor);
    win().SetCursor(platform::Cursor::Arrow);
    EXPECT_EQ(win().widget()->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace vx
