// The display windows on the in-memory backend: fitting to the image, the bars, scrolling by line,
// page and thumb, minimise and restore, closing.
#include <gtest/gtest.h>

#include "support/headless_app.h"
#include "support/images.h"
#include "batch/run_host.h"

namespace vx {
namespace {

using test::RecordingDisplay;
using platform::ScrollBar;
using platform::ScrollInfo;
using test::HeadlessApp;

constexpr ScrollBar kH = ScrollBar::Horizontal;
constexpr ScrollBar kV = ScrollBar::Vertical;

int ClientWidth(const platform::Rect& outer) { return outer.width() - 8; }
int ClientHeight(const platform::Rect& outer) { return outer.height() - 27; }

// The Image 1 window (corner (1, 0)) with an image in it, shown.
class DisplayWindowTest : public ::testing::Test {
protected:
    void Show(int32_t width, int32_t height) {
        app.dlg().SetButton(ui::ctl::kDisplayFrame1, true);
        app.services().ShowSlotImage(ops::kSlotImage1, test::SizedImage(width, height));
    }
    ui::CFrameDisplayDlg& dlg() { return *app.dlg().DisplayWindow(ops::kSlotImage1); }
    RecordingDisplay& win() { return static_cast<RecordingDisplay&>(dlg().Window()); }
    ScrollInfo bar(ScrollBar b) { return win().Bar(b).info; }

    // The picture sits where the positions say, and the bars show them.
    void ExpectConsistent() {
        EXPECT_EQ(win().pictureX, 1 - dlg().ScrollX());
        EXPECT_EQ(win().pictureY, 1 - dlg().ScrollY());
        EXPECT_EQ(bar(kH).pos, dlg().ScrollX());
        EXPECT_EQ(bar(kV).pos, dlg().ScrollY());
    }

    HeadlessApp app;
};

TEST_F(DisplayWindowTest, AnImageThatFitsGetsItsOwnSizeAndNoBars) {
    Show(300, 200);
    EXPECT_EQ(win().outer.left, 1);
    EXPECT_EQ(win().outer.width(), 308);
    EXPECT_EQ(win().outer.height(), 227);
    EXPECT_TRUE(win().visible);
    EXPECT_TRUE(win().hasImage);
    EXPECT_FALSE(win().Bar(kH).shown);
    EXPECT_FALSE(win().Bar(kV).shown);
    EXPECT_EQ(bar(kH), (ScrollInfo{1, 317, 300, 1}));
    EXPECT_EQ(bar(kV), (ScrollInfo{1, 217, 200, 1}));
    // Always the vertical bar first, then the horizontal.
    ASSERT_GE(win().barCalls.size(), 2u);
    EXPECT_EQ(win().barCalls.end()[-2], (RecordingDisplay::BarCall{kV, false}));
    EXPECT_EQ(win().barCalls.end()[-1], (RecordingDisplay::BarCall{kH, false}));
    ExpectConsistent();
}

TEST_F(DisplayWindowTest, AnImageWiderThanTheWorkAreaGetsBarsWithThePageOfTheArea) {
    Show(3000, 100);
    // The window at x = 1, its frame included, ends at the work area's right edge.
    const int page = app.state().workArea.right - 1 - 8;
    EXPECT_EQ(win().outer.width(), app.state().workArea.right - 1);
    EXPECT_EQ(bar(kH), (ScrollInfo{1, 3017, page, 1}));
    EXPECT_EQ(bar(kV), (ScrollInfo{1, 117, 100, 1}));
    EXPECT_TRUE(win().Bar(kH).shown);
    EXPECT_TRUE(win().Bar(kV).shown);
    EXPECT_EQ(win().barCalls.end()[-2], (RecordingDisplay::BarCall{kV, true}));
    EXPECT_EQ(win().barCalls.end()[-1], (RecordingDisplay::BarCall{kH, true}));
}

TEST_F(DisplayWindowTest, DraggingTheBorderSnapsBackToTheImageOrShowsBothBars) {
    struct Case {
        int dragX, dragY;
        int clientX, clientY;
        bool bars;
    };
    const Case cases[] = {
        {400, 300, 300, 200, false},  // larger both ways: back to the image size
        {500, 150, 300, 150, true},   // wider, lower: width back, both bars for the height
        {250, 300, 250, 200, true},   // narrower, higher: height back, both bars for the width
        {100, 100, 100, 100, true},
        {300, 200, 300, 200, false},
        {299, 200, 299, 200, true},   // one column short: the bars, so it can be reached
    };
    Show(300, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dragX << " x " << c.dragY);
        win().DragBorderTo(c.dragX, c.dragY);
        EXPECT_EQ(ClientWidth(win().outer), c.clientX);
        EXPECT_EQ(ClientHeight(win().outer), c.clientY);
        EXPECT_EQ(win().Bar(kH).shown, c.bars);
        EXPECT_EQ(win().Bar(kV).shown, c.bars);
        EXPECT_FALSE(app.dlg().DisplayShared().resizing);
        ExpectConsistent();
    }
}

// An image of 1000 × 800 in a 300 × 200 client: pages 300 and 200, horizontal positions 1 … 718.
class ScrollTest : public DisplayWindowTest {
protected:
    void SetUp() override {
        Show(1000, 800);
        win().DragBorderTo(300, 200);
        ASSERT_EQ(bar(kH), (ScrollInfo{1, 1017, 300, 1}));
        ASSERT_EQ(bar(kV), (ScrollInfo{1, 817, 200, 1}));
    }
    void ThumbTo(ScrollBar b, int t) { win().DragThumb(b, {t}); }
};

TEST_F(ScrollTest, ThePageMovesOnceOnReleaseHoweverLongTheTroughWasHeld) {
    for (int i = 0; i < 5; ++i) dlg().OnHScroll(platform::scroll_code::PageForward, 0);
    EXPECT_EQ(win().pictureX, 0);  // nothing yet
    EXPECT_EQ(bar(kH).pos, 1);
    dlg().OnHScroll(platform::scroll_code::EndScroll, 0);
    EXPECT_EQ(bar(kH).pos, 300);  // one page: page − 1 pixels
    ExpectConsistent();

    struct Case {
        ScrollBar bar;
        bool forward;
        int repeats;
        int from, to;
    };
    const Case cases[] = {
        {kH, true, 3, 300, 599},
        {kH, true, 1, 599, 718},   // cut at the bar's limit 1000 + 18 − 300
        {kH, true, 2, 718, 718},
        {kH, false, 4, 718, 419},
        {kH, false, 1, 200, 1},    // cut at 1
        {kH, false, 1, 1, 1},
        {kV, true, 2, 1, 200},
        {kV, true, 1, 500, 618},   // 800 + 18 − 200
        {kV, false, 1, 618, 419},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.bar == kH ? "H " : "V ") << c.forward << " from " << c.from);
        if (bar(c.bar).pos != c.from) ThumbTo(c.bar, c.from);
        win().HoldTrough(c.bar, c.forward, c.repeats);
        EXPECT_EQ(bar(c.bar).pos, c.to);
        ExpectConsistent();
    }
}

TEST_F(ScrollTest, LineArrowsStepOnePixelAndStopAtBothEnds) {
    win().ClickLineArrow(kH, false);
    EXPECT_EQ(bar(kH).pos, 1);
    EXPECT_EQ(win().pictureX, 0);
    win().ClickLineArrow(kH, true);
    win().ClickLineArrow(kH, true);
    EXPECT_EQ(bar(kH).pos, 3);
    ExpectConsistent();

    ThumbTo(kV, 616);
    for (int i = 0; i < 4; ++i) win().ClickLineArrow(kV, true);
    EXPECT_EQ(bar(kV).pos, 618);  // the image extent + 18 − page
    ExpectConsistent();
    win().ClickLineArrow(kV, false);
    EXPECT_EQ(bar(kV).pos, 617);
    ExpectConsistent();
}

TEST_F(ScrollTest, TheThumbDraggedMovesThePictureAlongAndIsHeldToTheBar) {
    win().DragThumb(kH, {50, 120, 80});
    EXPECT_EQ(bar(kH).pos, 80);
    ExpectConsistent();
    win().DragThumb(kH, {5000});
    EXPECT_EQ(bar(kH).pos, 718);
    ExpectConsistent();
    win().DragThumb(kV, {-4});
    EXPECT_EQ(bar(kV).pos, 1);
    ExpectConsistent();
}

TEST_F(ScrollTest, TheThumbReleasedAloneMovesOnlyTheBarUntilTheEndOfScrolling) {
    dlg().OnHScroll(platform::scroll_code::ThumbReleased, 90);
    EXPECT_EQ(bar(kH).pos, 90);
    EXPECT_EQ(dlg().ScrollX(), 1);
    EXPECT_EQ(win().pictureX, 0);
    dlg().OnHScroll(platform::scroll_code::EndScroll, 0);
    ExpectConsistent();
    EXPECT_EQ(dlg().ScrollX(), 90);
}

TEST_F(ScrollTest, RequestsThatMoveNothing) {
    ThumbTo(kH, 100);
    ThumbTo(kV, 50);
    win().ScrollToLimit(kH, true);
    win().ScrollToLimit(kH, false);
    win().ScrollToLimit(kV, true);
    for (int code : {9, 10, 1000, -1}) {
        dlg().OnHScroll(code, 500);
        dlg().OnVScroll(code, 500);
    }
    EXPECT_EQ(bar(kH).pos, 100);
    EXPECT_EQ(bar(kV).pos, 50);
    ExpectConsistent();
}

TEST_F(ScrollTest, ResizingPastTheImagesEndPullsThePositionBack) {
    ThumbTo(kH, 718);
    ThumbTo(kV, 618);
    win().DragBorderTo(600, 500);
    // Pages 600 and 500: the last positions are 1000 − 600 + 1 and 800 − 500 + 1.
    EXPECT_EQ(bar(kH).pos, 401);
    EXPECT_EQ(bar(kV).pos, 301);
    ExpectConsistent();
    // A new, smaller image pulls them back as well.
    app.services().ShowSlotImage(ops::kSlotImage1, test::SizedImage(350, 250));
    EXPECT_EQ(bar(kH).pos, 1);
    EXPECT_EQ(bar(kV).pos, 1);
    ExpectConsistent();
}

TEST_F(ScrollTest, MinimiseAndRestoreKeepTheClientSizeAndTheView) {
    win().DragBorderTo(420, 310);
    ThumbTo(kH, 333);
    const platform::Rect outer = win().outer;
    const ScrollInfo h = bar(kH), v = bar(kV);
    win().Minimize();
    EXPECT_TRUE(dlg().IsMinimized());
    win().Restore();
    EXPECT_FALSE(dlg().IsMinimized());
    EXPECT_EQ(win().outer.left, outer.left);
    EXPECT_EQ(win().outer.width(), outer.width());
    EXPECT_EQ(win().outer.height(), outer.height());
    EXPECT_EQ(bar(kH), h);
    EXPECT_EQ(bar(kV), v);
    EXPECT_TRUE(win().Bar(kH).shown);
    ExpectConsistent();

    // A window narrower than its icon comes back where it was.
    Show(100, 80);
    const platform::Rect narrow = win().outer;
    win().Minimize();
    win().Restore();
    EXPECT_EQ(win().outer.left, narrow.left);
    EXPECT_EQ(win().outer.top, narrow.top);
    EXPECT_EQ(win().outer.width(), 108);
    EXPECT_EQ(win().outer.height(), 107);

    // An image installed while minimised shows at its size after the restore.
    win().Minimize();
    app.services().ShowSlotImage(ops::kSlotImage1, test::SizedImage(300, 200));
    win().Restore();
    EXPECT_EQ(win().outer.width(), 308);
    EXPECT_EQ(win().outer.height(), 227);
    EXPECT_FALSE(win().Bar(kH).shown);
    ExpectConsistent();
}

// Closed by its close box (or Esc or Enter in it), the window is hidden with its image and its
// switch goes off with it, so that the very next click on the switch shows it again.
TEST_F(DisplayWindowTest, CloseHidesTheWindowWithItsImageAndTheNextClickShowsItAgain) {
    test::TempDir dir;
    const std::string name = dir.path() + "/A.BMP";
    test::WriteImageFile(name, test::AllocateImage(64, 32));
    app.TypeField(ui::ctl::kEditImage1, name);
    app.backend().Click(ui::ctl::kDisplayFrame1);  // on: reads the file
    ASSERT_TRUE(win().visible);
    ASSERT_EQ(win().title, "Image 1 (64x32x24)");
    const int installed = win().imagesInstalled;

    win().PressClose();
    EXPECT_FALSE(win().visible);
    EXPECT_FALSE(app.checked(ui::ctl::kDisplayFrame1));
    EXPECT_EQ(win().title, "Image 1 (64x32x24)");
    EXPECT_EQ(win().imagesInstalled, installed);

    app.backend().Click(ui::ctl::kDisplayFrame1);
    EXPECT_TRUE(win().visible);
    EXPECT_TRUE(app.checked(ui::ctl::kDisplayFrame1));
    EXPECT_EQ(win().imagesInstalled, installed + 1);  // the file read again
    EXPECT_EQ(win().title, "Image 1 (64x32x24)");

    // In full screen the close request only leaves full screen (the Composite window).
    app.dlg().SetButton(ui::ctl::kDisplayComposite, true);
    app.services().ShowSlotImage(ops::kSlotComposite, test::SizedImage(64, 64));
    auto& composite = static_cast<RecordingDisplay&>(app.dlg().DisplayWindow(ops::kSlotComposite)->Window());
    composite.PressF11();
    ASSERT_TRUE(app.dlg().DisplayWindow(ops::kSlotComposite)->IsFullScreen());
    composite.PressClose();
    EXPECT_FALSE(app.dlg().DisplayWindow(ops::kSlotComposite)->IsFullScreen());
    EXPECT_TRUE(composite.visible);
    EXPECT_TRUE(app.checked(ui::ctl::kDisplayComposite));
}

// The placeholder (10 x 10, no pixels) is shown in a window large enough for its title and close
// box; its title and recorded size stay the placeholder's, and the next image gets its own size.
TEST_F(DisplayWindowTest, AnEmptyWindowIsLargeEnoughToBeFoundAndClosed) {
    app.dlg().SetButton(ui::ctl::kDisplayFrame1, true);
    app.services().ShowSlotImage(ops::kSlotImage1, image::ImageBuffer::Placeholder());
    EXPECT_TRUE(win().visible);
    EXPECT_EQ(win().title, "Image 1 (10x10x24)");
    EXPECT_EQ(dlg().ImageWidth(), 10);
    EXPECT_EQ(dlg().ImageHeight(), 10);
    EXPECT_EQ(ClientWidth(win().outer), ui::kEmptyPictureSize.width);
    EXPECT_EQ(ClientHeight(win().outer), ui::kEmptyPictureSize.height);
    EXPECT_FALSE(win().Bar(kH).shown);
    win().DragBorderTo(400, 300);  // snaps back to the empty picture
    EXPECT_EQ(ClientWidth(win().outer), ui::kEmptyPictureSize.width);
    EXPECT_EQ(ClientHeight(win().outer), ui::kEmptyPictureSize.height);
    ExpectConsistent();

    // An image without pixels of another size is an image (the tests' sized images): its own size.
    Show(10, 12);
    EXPECT_EQ(ClientWidth(win().outer), 10);
    EXPECT_EQ(ClientHeight(win().outer), 12);
    app.services().ShowSlotImage(ops::kSlotImage1, test::AllocateImage(10, 10));
    EXPECT_EQ(ClientWidth(win().outer), 10);
    EXPECT_EQ(ClientHeight(win().outer), 10);
    ExpectConsistent();
}

TEST_F(DisplayWindowTest, WithoutAnyWorkAreaTheWindowIsHeldTo800By600) {
    app.state().workArea = platform::Rect{0, 0, 0, -17};  // the start-up's query failed too
    app.backend().workAreaFails = true;
    Show(3000, 2000);
    EXPECT_EQ(app.errors().back(), "Getting screen size");
    EXPECT_EQ(ClientWidth(win().outer), 800 - 1 - 8);
    EXPECT_EQ(ClientHeight(win().outer), 583 - 27);
    EXPECT_GT(bar(kH).page, 0);
    EXPECT_GT(bar(kV).page, 0);
    win().DragBorderTo(200, 100);
    EXPECT_EQ(ClientWidth(win().outer), 200);
    ExpectConsistent();
}

}  // namespace
}  // namespace vx
