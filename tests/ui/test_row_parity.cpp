// The Composite window's row parity and full-screen view: the start row as a table, the centred
// place on a whole screen, and the window logic on the in-memory backend as the window is moved,
// scrolled, taken to another screen and put on the whole screen.
#include <gtest/gtest.h>

#include "platform/row_parity.h"
#include "support/headless_app.h"
#include "support/images.h"

namespace vx {
namespace {

using platform::FullScreenLayout;
using test::RecordingDisplay;
using platform::MenuItem;
using platform::RowParity;
using platform::ScrollBar;
using test::HeadlessApp;

constexpr RowParity kAny = RowParity::Anywhere;
constexpr RowParity kEven = RowParity::Even;
constexpr RowParity kOdd = RowParity::Odd;

// Where the picture starts, in device rows, for a window whose top is given in the toolkit's
// logical pixels on a screen whose top edge lies on desktop row screenTop.
TEST(RowParity, StartRowTable) {
    const struct Case {
        int windowTop;  // logical
        int screenTop;  // device (a screen's origin is not scaled)
        double scale;
        int scrollPos;
        RowParity parity;
        int shift;
    } cases[] = {
        {100, 0, 1, 1, kEven, 0},
        {101, 0, 1, 1, kEven, 1},
        {102, 0, 1, 1, kEven, 0},
        {103, 0, 1, 1, kEven, 1},
        {100, 0, 1, 1, kOdd, 1},
        {101, 0, 1, 1, kOdd, 0},
        {101, 0, 1, 1, kAny, 0},
        {100, 0, 1, 1, kAny, 0},
        // Scrolled by one row, the odd image row is at the top.
        {100, 0, 1, 2, kEven, 1},
        {100, 0, 1, 3, kEven, 0},
        {101, 0, 1, 2, kOdd, 1},
        // A second screen whose top edge lies on the odd desktop row 1081: rows count from it.
        {1181, 1081, 1, 1, kEven, 0},
        {1182, 1081, 1, 1, kEven, 1},
        {1181, 1081, 1, 1, kOdd, 1},
        {1181, 0, 1, 1, kEven, 1},  // the same desktop row on a screen at the origin
        // Scale 1.5 and 2: the logical position's device row decides.
        {67, 0, 1.5, 1, kEven, 1},   // device row 101 (100.5 rounded)
        {68, 0, 1.5, 1, kEven, 0},   // device row 102
        {50, 0, 2, 1, kEven, 0},     // device row 100
        {50, 0, 2, 1, kOdd, 1},
        {1131, 1081, 2, 1, kEven, 0},  // 1081 + 100 on the second screen
        {1131, 1081, 1.5, 2, kOdd, 1},  // 1081 + 75: image row 1 on row 75, row 0 on 74
        // Above the screen's top (a window partly off the screen).
        {-3, 0, 1, 1, kEven, 1},
        {-4, 0, 1, 1, kEven, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.windowTop << " on " << c.screenTop << " at " << c.scale << ", scroll "
                                          << c.scrollPos << ", parity " << int(c.parity));
        const int row = platform::DeviceRow(c.windowTop, c.screenTop, c.scale) - c.screenTop;
        const int shift = platform::ParityShift(c.parity, row, c.scrollPos);
        EXPECT_EQ(shift, c.shift);
        if (c.parity == kAny) continue;
        // Image row 0 (Image 1's first row) lands on a screen row of the parity.
        const int imageTopRow = row + shift - (c.scrollPos - 1);
        EXPECT_EQ(((imageTopRow % 2) + 2) % 2, c.parity == kEven ? 0 : 1);
    }
}

// The shift of each pattern: image pixel (0, 0), Image 1's, lands where the parity wants it
// (its row for rows, its column for columns, its x + y for checkerboard), whatever the corner and
// the scroll positions.
TEST(RowParity, EachPatternShiftsOnItsOwnAxis) {
    using platform::Interleave;
    for (Interleave pattern : {Interleave::Rows, Interleave::Columns, Interleave::Checkerboard})
        for (RowParity parity : {kEven, kOdd})
            for (int x : {0, 1, 100, 101, -3})
                for (int y : {0, 1, 7, 8})
                    for (int sx : {1, 2, 5})
                        for (int sy : {1, 2}) {
                            SCOPED_TRACE(testing::Message() << int(pattern) << " " << int(parity) << " at " << x << ","
                                                            << y << " scrolled " << sx << "," << sy);
                            const platform::PictureShift s = platform::InterleaveShift(pattern, parity, {x, y}, sx, sy);
                            const int column = x + s.dx - (sx - 1), row = y + s.dy - (sy - 1);
                            const int at = pattern == Interleave::Rows      ? row
                                           : pattern == Interleave::Columns ? column
                                                                             : column + row;
                            EXPECT_EQ(((at % 2) + 2) % 2, parity == kEven ? 0 : 1);
                            // Rows move down, the others right; by one pixel at most.
                            EXPECT_EQ(pattern == Interleave::Rows ? s.dx : s.dy, 0);
                            EXPECT_GE(s.dx + s.dy, 0);
                            EXPECT_LE(s.dx + s.dy, 1);
                        }
    EXPECT_EQ(platform::InterleaveShift(Interleave::None, kEven, {1, 1}, 1, 1), (platform::PictureShift{}));
    EXPECT_EQ(platform::InterleaveShift(Interleave::Columns, kAny, {1, 1}, 1, 1), (platform::PictureShift{}));
}

TEST(RowParity, FullScreenIsCentredWithBarsOnlyWhereThePictureIsLarger) {
    const struct Case {
        int width, height;
        FullScreenLayout want;
    } cases[] = {
        {640, 481, {1920, 1080, false, false, 640, 299}},
        {1920, 1080, {1920, 1080, false, false, 0, 0}},
        {1910, 1075, {1920, 1080, false, false, 5, 2}},
        {2000, 500, {1920, 1063, true, false, 0, 281}},
        {1000, 1200, {1903, 1080, false, true, 451, 0}},
        {1910, 1090, {1903, 1063, true, true, 0, 0}},  // the bar down leaves too little width
        {1930, 1070, {1903, 1063, true, true, 0, 0}},  // the bar across leaves too little height
        {4000, 3000, {1903, 1063, true, true, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(platform::LayOutFullScreen(1920, 1080, c.width, c.height, 17), c.want);
    }
}

class CompositeRowsTest : public ::testing::Test {
protected:
    void Show(ops::FrameSlot slot, int32_t width, int32_t height) {
        app.dlg().SetButton(slot == ops::kSlotComposite ? ui::ctl::kDisplayComposite : ui::ctl::kDisplayFrame1, true);
        app.services().ShowSlotImage(slot, test::SizedImage(width, height));
    }
    ui::CFrameDisplayDlg& dlg(ops::FrameSlot slot = ops::kSlotComposite) { return *app.dlg().DisplayWindow(slot); }
    RecordingDisplay& win(ops::FrameSlot slot = ops::kSlotComposite) { return static_cast<RecordingDisplay&>(dlg(slot).Window()); }
    // Moves the window so that its picture starts on desktop row `row`.
    void MovePictureTo(int row, ops::FrameSlot slot = ops::kSlotComposite) { win(slot).MoveByUser(50, row - 23); }
    int ClientHeight(ops::FrameSlot slot = ops::kSlotComposite) { return win(slot).outer.height() - 27; }
    // The screen row (from the screen's top) that image row 0 is drawn on.
    int ImageRow0(ops::FrameSlot slot = ops::kSlotComposite) {
        const platform::ScreenPlace p = win(slot).Place();
        return p.pictureTop - p.screen.top + win(slot).pictureY + win(slot).shiftY;
    }
    // The screen column (from the screen's left) that image column 0 is drawn on.
    int ImageColumn0() {
        const platform::ScreenPlace p = win().Place();
        return p.pictureLeft - p.screen.left + win().pictureX + win().shiftX;
    }
    // Image 1's pixels are on screen pixels of the parity: its columns, or where x + y is even.
    void ExpectPixelParity(ops::LayoutId layout, RowParity parity) {
        const int at = layout == ops::LayoutId::Columns ? ImageColumn0() : ImageColumn0() + ImageRow0();
        EXPECT_EQ(((at % 2) + 2) % 2, parity == kEven ? 0 : 1) << "image pixel 0, 0 at " << ImageColumn0() << ", "
                                                              << ImageRow0();
        if (!win().fullScreen) {
            EXPECT_EQ(win().shiftY, 0);
        }
    }
    // Image 1's rows (even image rows) are on screen rows of the parity.
    void ExpectParity(RowParity parity) {
        const int row = ImageRow0();
        EXPECT_EQ(((row % 2) + 2) % 2, parity == kEven ? 0 : 1) << "image row 0 on screen row " << row;
    }
    std::vector<std::string> Texts(const std::vector<MenuItem>& items) {
        std::vector<std::string> t;
        for (const MenuItem& i : items) t.push_back(i.text);
        return t;
    }

    HeadlessApp app;
};

TEST_F(CompositeRowsTest, EachRowKeepsItsParityWhereverTheWindowIsMoved) {
    for (RowParity parity : {kEven, kOdd}) {
        SCOPED_TRACE(int(parity));
        app.dlg().SetRowParity(parity);
        Show(ops::kSlotComposite, 40, 30);
        // One row more than the image, so that the shift never hides a row; no bars.
        EXPECT_EQ(ClientHeight(), 31);
        EXPECT_FALSE(win().Bar(ScrollBar::Vertical).shown);
        for (int row : {100, 101, 102, 103, 1000, 3}) {
            SCOPED_TRACE(row);
            MovePictureTo(row);
            ExpectParity(parity);
            // Every image row inside the picture area.
            EXPECT_GE(win().shiftY, 0);
            EXPECT_LE(win().shiftY + 30, ClientHeight());
        }
    }
    // Anywhere: as without the setting.
    app.dlg().SetRowParity(kAny);
    EXPECT_EQ(ClientHeight(), 30);
    for (int row : {100, 101}) {
        MovePictureTo(row);
        EXPECT_EQ(win().shiftY, 0);
    }
}

// Columns and checkerboard: Image 1 on the screen columns (the pixels whose x + y) of the parity,
// the window one column wider, wherever the window is moved or resized, however it is scrolled,
// on a second screen whose left edge lies on an odd desktop column, and on the whole screen.
TEST_F(CompositeRowsTest, ColumnsAndCheckerboardKeepTheirParityOnColumns) {
    for (ops::LayoutId layout : {ops::LayoutId::Columns, ops::LayoutId::Checkerboard})
        for (RowParity parity : {kEven, kOdd}) {
            SCOPED_TRACE(testing::Message() << ops::LayoutOf(layout).word << " " << int(parity));
            app.dlg().SetLayout({layout, false});
            app.dlg().SetRowParity(parity);
            win().screen = {0, 0, 1920, 1080};
            Show(ops::kSlotComposite, 40, 30);
            EXPECT_EQ(win().outer.width() - 8, 41);
            EXPECT_EQ(ClientHeight(), 30);
            for (int x : {100, 101, 102, 103})
                for (int y : {200, 201}) {
                    win().MoveByUser(x, y);
                    ExpectPixelParity(layout, parity);
                    // Every image column inside the picture area.
                    EXPECT_GE(win().shiftX, 0);
                    EXPECT_LE(win().shiftX + 40, win().outer.width() - 8);
                }
            // Smaller than the picture: scrolled by columns and rows.
            win().DragBorderTo(20, 15);
            ASSERT_TRUE(win().Bar(ScrollBar::Horizontal).shown);
            EXPECT_EQ(win().Bar(ScrollBar::Horizontal).info.max, 41 + 17);
            for (int i = 0; i < 3; ++i) {
                win().ClickLineArrow(ScrollBar::Horizontal, true);
                ExpectPixelParity(layout, parity);
                win().ClickLineArrow(ScrollBar::Vertical, true);
                ExpectPixelParity(layout, parity);
            }
            win().DragBorderTo(100, 100);  // snaps back to the picture
            EXPECT_EQ(win().outer.width() - 8, 41);
            ExpectPixelParity(layout, parity);
            win().ChangeScreen({1921, 0, 3841, 1080});
            ExpectPixelParity(layout, parity);
            win().ChangeScreen({0, 0, 1920, 1080});
            win().PressF11();
            ExpectPixelParity(layout, parity);
            // Centred: 41 columns with the parity's extra one, shifted right by one or not.
            EXPECT_GE(win().shiftX, (1920 - 41) / 2);
            EXPECT_LE(win().shiftX, (1920 - 41) / 2 + 1);
            EXPECT_EQ(win().shiftY, (1080 - 30) / 2);
            win().PressF11();
            ExpectPixelParity(layout, parity);
        }
    // Anywhere: as without the setting, the window as wide as the Composite.
    app.dlg().SetRowParity(kAny);
    EXPECT_EQ(win().outer.width() - 8, 40);
    EXPECT_EQ(win().shiftX, 0);
}

// The entries speak of the pattern of the Composite shown; a layout whose eyes do not alternate
// keeps the setting without applying it, and says so.
TEST_F(CompositeRowsTest, TheEntriesNameThePatternOfTheLayout) {
    const struct {
        ops::LayoutId layout;
        const char* even;
        bool applies;
    } cases[] = {
        {ops::LayoutId::Rows, "Image 1 on even screen rows", true},
        {ops::LayoutId::Columns, "Image 1 on even screen columns", true},
        {ops::LayoutId::Checkerboard, "Image 1 on even screen pixels (x + y)", true},
        {ops::LayoutId::SideBySide, "Image 1 on even screen rows", false},
        {ops::LayoutId::RedCyan, "Image 1 on even screen rows", false},
    };
    app.dlg().SetRowParity(kEven);
    for (const auto& c : cases) {
        SCOPED_TRACE(ops::LayoutOf(c.layout).word);
        app.dlg().SetLayout({c.layout, false});
        Show(ops::kSlotComposite, 40, 30);
        const std::vector<MenuItem> items = win().RightClickPicture();
        EXPECT_EQ(items[0].text, c.even);
        EXPECT_TRUE(items[0].checked);
        EXPECT_EQ(items[3].text.empty(), c.applies) << items[3].text;
        EXPECT_EQ(ClientHeight() + win().outer.width() - 8, 70 + (c.applies ? 1 : 0));
    }
}

TEST_F(CompositeRowsTest, TheFrameWindowsAreNotAffected) {
    app.dlg().SetRowParity(kEven);
    Show(ops::kSlotImage1, 40, 30);
    EXPECT_EQ(ClientHeight(ops::kSlotImage1), 30);
    for (int row : {100, 101}) {
        MovePictureTo(row, ops::kSlotImage1);
        EXPECT_EQ(win(ops::kSlotImage1).shiftY, 0);
    }
    EXPECT_TRUE(win(ops::kSlotImage1).RightClickPicture().empty());
    win(ops::kSlotImage1).PressF11();
    EXPECT_FALSE(win(ops::kSlotImage1).fullScreen);
}

TEST_F(CompositeRowsTest, ScrollingKeepsTheParityAndEveryRowReachable) {
    app.dlg().SetRowParity(kOdd);
    Show(ops::kSlotComposite, 200, 3000);  // taller than the work area
    ASSERT_TRUE(win().Bar(ScrollBar::Vertical).shown);
    MovePictureTo(101);
    for (int i = 0; i < 5; ++i) {
        win().ClickLineArrow(ScrollBar::Vertical, true);
        ExpectParity(kOdd);
    }
    win().HoldTrough(ScrollBar::Vertical, true, 1);
    ExpectParity(kOdd);
    // At the far end the image's last row is inside the picture area.
    win().DragThumb(ScrollBar::Vertical, {100000});
    ExpectParity(kOdd);
    const int page = win().Bar(ScrollBar::Vertical).info.page;
    EXPECT_LT(win().pictureY + win().shiftY + 2999, page);
    // At the start the first row is there too.
    win().DragThumb(ScrollBar::Vertical, {1});
    EXPECT_GE(win().pictureY + win().shiftY, 0);
    ExpectParity(kOdd);
}

TEST_F(CompositeRowsTest, ASecondScreenCountsRowsFromItsOwnTop) {
    app.dlg().SetRowParity(kEven);
    Show(ops::kSlotComposite, 40, 30);
    MovePictureTo(1181);
    const int onFirst = win().shiftY;
    win().ChangeScreen({0, 1081, 1920, 2161});
    EXPECT_NE(win().shiftY, onFirst);
    ExpectParity(kEven);
    EXPECT_EQ(ImageRow0(), 100);
}

TEST_F(CompositeRowsTest, TheContextMenuShowsAndChangesTheSetting) {
    Show(ops::kSlotComposite, 40, 30);
    const std::vector<std::string> texts = {"Image 1 on even screen rows", "Image 1 on odd screen rows", "Eyes anywhere",
                                            "", "View as", "Full screen\tF11"};
    std::vector<MenuItem> items = win().RightClickPicture();
    EXPECT_EQ(Texts(items), texts);
    EXPECT_TRUE(items[2].checked);
    EXPECT_FALSE(items[0].checked || items[1].checked);
    EXPECT_EQ(ClientHeight(), 30);

    win().ChooseMenu(items[1].command);
    EXPECT_EQ(app.state().rowParity, kOdd);
    EXPECT_TRUE(win().RightClickPicture()[1].checked);
    EXPECT_FALSE(win().RightClickPicture()[2].checked);
    EXPECT_EQ(ClientHeight(), 31);
    ExpectParity(kOdd);

    win().ChooseMenu(items[0].command);
    ExpectParity(kEven);
    win().ChooseMenu(items[2].command);
    EXPECT_EQ(app.state().rowParity, kAny);
    EXPECT_EQ(ClientHeight(), 30);
    EXPECT_EQ(win().shiftY, 0);
}

// A window dragged smaller than its image keeps its size when the extra row comes or goes.
TEST_F(CompositeRowsTest, ASmallerWindowKeepsItsSizeWhenTheSettingChanges) {
    Show(ops::kSlotComposite, 400, 300);
    win().DragBorderTo(200, 150);
    app.dlg().SetRowParity(kEven);
    EXPECT_EQ(ClientHeight(), 150);
    EXPECT_EQ(win().Bar(ScrollBar::Vertical).info.max, 301 + 17);
    app.dlg().SetRowParity(kAny);
    EXPECT_EQ(ClientHeight(), 150);
    EXPECT_EQ(win().Bar(ScrollBar::Vertical).info.max, 300 + 17);
}

// Where the display server tells a window nothing of its place (Wayland), the setting can be
// chosen and is kept; it applies in full screen, where the picture area's corner is the screen's.
TEST_F(CompositeRowsTest, WithoutWindowPositionsTheSettingAppliesInFullScreenOnly) {
    win().knowsPlace = false;
    app.dlg().SetRowParity(kEven);
    Show(ops::kSlotComposite, 40, 30);
    EXPECT_EQ(ClientHeight(), 30);
    MovePictureTo(101);
    EXPECT_EQ(win().shiftY, 0);
    std::vector<MenuItem> items = win().RightClickPicture();
    ASSERT_GE(items.size(), 5u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(items[i].enabled) << items[i].text;
    EXPECT_TRUE(items[0].checked);
    EXPECT_FALSE(items[3].enabled);
    EXPECT_NE(items[3].text.find("does not tell a window where it is"), std::string::npos) << items[3].text;
    EXPECT_NE(items[3].text.find("full screen only"), std::string::npos) << items[3].text;
    win().ChooseMenu(items[1].command);
    EXPECT_EQ(app.state().rowParity, kOdd);
    EXPECT_EQ(ClientHeight(), 30);
    EXPECT_EQ(win().shiftY, 0);

    for (const platform::Rect& screen : {platform::Rect{0, 0, 1920, 1080}, platform::Rect{0, 1081, 1920, 2161}}) {
        SCOPED_TRACE(screen.top);
        win().screen = screen;
        win().PressF11();
        ASSERT_TRUE(win().fullScreen);
        // 31 rows centred on the screen, image row 0 on an odd row of it.
        EXPECT_EQ(win().shiftY, (1080 - 31) / 2 + 1);
        ExpectParity(kOdd);
        // No note: it applies here.
        items = win().RightClickPicture();
        EXPECT_EQ(items[3].text, "");
        win().PressF11();
        EXPECT_EQ(ClientHeight(), 30);
        EXPECT_EQ(win().shiftY, 0);
    }
}

TEST_F(CompositeRowsTest, FullScreenIsCentredParityTrueAndLeavingRestoresTheWindow) {
    app.dlg().SetRowParity(kEven);
    Show(ops::kSlotComposite, 640, 481);
    MovePictureTo(101);
    const platform::Rect before = win().outer;
    const int shiftBefore = win().shiftY;

    win().PressF11();
    EXPECT_TRUE(win().fullScreen);
    EXPECT_EQ(win().outer, win().screen);
    EXPECT_FALSE(win().Bar(ScrollBar::Horizontal).shown);
    EXPECT_FALSE(win().Bar(ScrollBar::Vertical).shown);
    EXPECT_EQ(win().shiftX, (1920 - 640) / 2);
    // Centred (482 rows with the parity's extra one), on an even row.
    EXPECT_EQ(win().shiftY, (1080 - 482) / 2 + 1);
    ExpectParity(kEven);
    EXPECT_TRUE(win().RightClickPicture().back().checked);
    // The settings file keeps the window's own place meanwhile.
    EXPECT_EQ(dlg().WindowedRect(), before);

    // A place reported while the window manager is still taking the window there (its old top):
    // on the whole screen the rows count from the screen's top all the same.
    const int fullShift = win().shiftY;
    dlg().OnScreenPlace({win().screen, 123});
    EXPECT_EQ(win().shiftY, fullShift);

    win().PressF11();
    EXPECT_FALSE(win().fullScreen);
    EXPECT_EQ(win().outer, before);
    EXPECT_EQ(win().shiftX, 0);
    EXPECT_EQ(win().shiftY, shiftBefore);
    ExpectParity(kEven);

    // The menu enters it; Esc leaves it before it hides the window.
    win().ChooseMenu(win().RightClickPicture().back().command);
    EXPECT_TRUE(win().fullScreen);
    win().PressClose();
    EXPECT_FALSE(win().fullScreen);
    EXPECT_TRUE(win().visible);
    EXPECT_EQ(win().outer, before);
    win().PressClose();
    EXPECT_FALSE(win().visible);
}

TEST_F(CompositeRowsTest, AFullScreenLargerThanTheScreenScrollsAndGivesTheViewBack) {
    app.dlg().SetRowParity(kOdd);
    Show(ops::kSlotComposite, 3000, 2000);
    win().DragThumb(ScrollBar::Vertical, {40});
    win().DragThumb(ScrollBar::Horizontal, {70});
    const platform::Rect before = win().outer;
    win().PressF11();
    EXPECT_TRUE(win().Bar(ScrollBar::Horizontal).shown);
    EXPECT_TRUE(win().Bar(ScrollBar::Vertical).shown);
    EXPECT_EQ(win().Bar(ScrollBar::Vertical).info.page, 1080 - 17);
    EXPECT_EQ(win().shiftX, 0);
    ExpectParity(kOdd);
    win().ClickLineArrow(ScrollBar::Vertical, true);
    ExpectParity(kOdd);
    win().PressF11();
    EXPECT_EQ(win().outer, before);
    EXPECT_EQ(dlg().ScrollY(), 40);
    EXPECT_EQ(dlg().ScrollX(), 70);
    EXPECT_EQ(win().pictureX, 1 - 70);
    EXPECT_EQ(win().pictureY, 1 - 40);
    ExpectParity(kOdd);
}

}  // namespace
}  // namespace vx
