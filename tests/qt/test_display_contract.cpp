// What every display window does for the logic, whichever backend draws it: the same cases run on
// the in-memory window and on the Qt window (offscreen, at the device pixel ratio of
// QT_SCALE_FACTOR).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dialog_template.h"
#include "doubles/recording_backend.h"
#include "platform/qt/qt_display_window.h"
#include "ui/dialog_templates.h"

namespace vx::platform {
namespace {

struct SizeCall {
    SizeKind kind;
    int cx, cy;
    bool operator==(const SizeCall&) const = default;
};

struct Recorder : DisplayWindowHandler {
    void OnSize(SizeKind kind, int cx, int cy) override { sizes.push_back({kind, cx, cy}); }
    void OnHScroll(int, int) override {}
    void OnVScroll(int, int) override {}
    void OnClose() override {}
    std::vector<SizeCall> sizes;
};

// One backend's window with what the interface does not tell: whether a bar and the picture are
// shown, and the toolkit's own processing of what is pending.
class Subject {
public:
    virtual ~Subject() = default;
    virtual DisplayWindow& win() = 0;
    virtual bool BarShown(ScrollBar bar) = 0;
    virtual bool PictureShown() = 0;
    virtual void Settle() {}
};

class HeadlessSubject : public Subject {
public:
    explicit HeadlessSubject(DisplayWindowHandler& h) : m_win(ui::FrameDisplayTemplate(), h) {}
    DisplayWindow& win() override { return m_win; }
    bool BarShown(ScrollBar bar) override { return m_win.Bar(bar).shown; }
    bool PictureShown() override { return m_win.hasImage; }

private:
    test::RecordingDisplay m_win;
};

class QtSubject : public Subject {
public:
    explicit QtSubject(DisplayWindowHandler& h) : m_win(ui::FrameDisplayTemplate(), h) {}
    DisplayWindow& win() override { return m_win; }
    bool BarShown(ScrollBar bar) override { return !m_win.scrollBar(bar)->isHidden(); }
    bool PictureShown() override { return !m_win.picture()->isHidden(); }
    // Shown windows are waited for until they are on the screen.
    void Settle() override {
        if (m_win.IsVisible()) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_win.widget()));
        }
        QApplication::processEvents();
    }

private:
    qt::QtDisplayWindow m_win;
};

struct Backend {
    const char* name;
    std::function<std::unique_ptr<Subject>(DisplayWindowHandler&)> make;
};

void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

const Backend kBackends[] = {
    {"Headless", [](DisplayWindowHandler& h) { return std::unique_ptr<Subject>(new HeadlessSubject(h)); }},
    {"Qt", [](DisplayWindowHandler& h) { return std::unique_ptr<Subject>(new QtSubject(h)); }},
};

class DisplayContract : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override { subject = GetParam().make(handler); }
    DisplayWindow& win() { return subject->win(); }

    Recorder handler;
    std::unique_ptr<Subject> subject;
};

// The client area of template 129 (186 × 94 dialog units) in pixels.
constexpr Size kTemplateClient{279, 153};

TEST_P(DisplayContract, StartsHiddenAtTheOriginWithTheTemplatesCaptionSizeAndBarsAndNoPicture) {
    EXPECT_FALSE(win().IsVisible());
    EXPECT_EQ(win().Title(), "Frame Display");
    const Size outer = OuterFromClient(kTemplateClient, kFrameAllowance);
    EXPECT_EQ(win().OuterRect(), (platform::Rect{0, 0, outer.width, outer.height}));
    EXPECT_TRUE(subject->BarShown(ScrollBar::Horizontal));
    EXPECT_TRUE(subject->BarShown(ScrollBar::Vertical));
    EXPECT_FALSE(subject->PictureShown());
    EXPECT_TRUE(handler.sizes.empty());
}

TEST_P(DisplayContract, TitleAndVisibilityAreAsLastSet) {
    win().SetTitle("Image 1 (12x8x24)");
    EXPECT_EQ(win().Title(), "Image 1 (12x8x24)");
    win().Show(true);
    subject->Settle();
    EXPECT_TRUE(win().IsVisible());
    win().Show(false);
    EXPECT_FALSE(win().IsVisible());
    subject->Settle();
    EXPECT_FALSE(win().IsVisible());
}

TEST_P(DisplayContract, AMoveThatResizesCallsTheSizeHandlerOnceInsideTheCallAlsoWhileHidden) {
    win().Move(5, 5, 108, 127);
    ASSERT_EQ(handler.sizes.size(), 1u);
    EXPECT_EQ(handler.sizes[0], (SizeCall{SizeKind::Restored, 100, 100}));
    win().Move(50, 60, 108, 127);  // moved, not resized
    EXPECT_EQ(handler.sizes.size(), 1u);
    win().Show(true);
    subject->Settle();
    EXPECT_EQ(handler.sizes.size(), 1u);  // a toolkit's deferred resize is not a second one
    EXPECT_EQ(win().OuterRect().left, 50);
    EXPECT_EQ(win().OuterRect().width(), 108);
    win().Move(50, 60, 209, 228);
    ASSERT_EQ(handler.sizes.size(), 2u);
    EXPECT_EQ(handler.sizes[1], (SizeCall{SizeKind::Restored, 201, 201}));
    subject->Settle();
    EXPECT_EQ(handler.sizes.size(), 2u);
}

// The outer rectangle is the one asked for: its corner less the frame is the client's, its size
// the client's plus the allowances; MoveTo keeps the size.
TEST_P(DisplayContract, TheOuterRectangleIsTheClientGrownByTheFrameAndMoveToKeepsTheSize) {
    win().Move(30, 140, 300, 200);
    EXPECT_EQ(win().OuterRect(), (platform::Rect{30, 140, 330, 340}));
    const Size client = ClientSizeOf(Size{300, 200}, kFrameAllowance);
    EXPECT_EQ(handler.sizes.back(), (SizeCall{SizeKind::Restored, client.width, client.height}));
    EXPECT_EQ(win().Place().pictureTop, 140 + win().Frame().top);
    const size_t told = handler.sizes.size();
    win().MoveTo(70, 90);
    EXPECT_EQ(win().OuterRect(), (platform::Rect{70, 90, 370, 290}));
    EXPECT_EQ(win().Place().pictureTop, 90 + win().Frame().top);
    EXPECT_EQ(handler.sizes.size(), told);
}

TEST_P(DisplayContract, ScrollInfoIsStoredClamped) {
    struct Case {
        ScrollInfo set;
        ScrollInfo stored;
    };
    const Case cases[] = {
        {{1, 300, 100, 50}, {1, 300, 100, 50}},     // as given
        {{1, 300, 100, 250}, {1, 300, 100, 201}},   // the position held to max − page + 1
        {{1, 300, 100, -7}, {1, 300, 100, 1}},      // and to min
        {{1, 300, 500, 9}, {1, 300, 300, 1}},       // the page to the range's extent
        {{1, 300, -4, 400}, {1, 300, 0, 300}},      // a negative page is none
        {{10, 5, 3, 7}, {10, 10, 1, 10}},           // max below min: max = min
        {{-2147483647, 2147483647, 2147483647, 0}, {-2147483647, 2147483647, 2147483647, 0}},
    };
    for (ScrollBar bar : {ScrollBar::Horizontal, ScrollBar::Vertical})
        for (const Case& c : cases) {
            win().SetScrollInfo(bar, c.set, true);
            EXPECT_EQ(win().GetScrollInfo(bar), c.stored) << c.set.min << " " << c.set.max << " " << c.set.page;
            EXPECT_EQ(win().ScrollPos(bar), c.stored.pos);
        }
    // The position alone, held to the range as it stands; the other bar untouched.
    win().SetScrollInfo(ScrollBar::Horizontal, {1, 300, 100, 1}, true);
    win().SetScrollInfo(ScrollBar::Vertical, {1, 50, 10, 5}, true);
    win().SetScrollPos(ScrollBar::Horizontal, 120, true);
    EXPECT_EQ(win().GetScrollInfo(ScrollBar::Horizontal), (ScrollInfo{1, 300, 100, 120}));
    win().SetScrollPos(ScrollBar::Horizontal, 999, false);
    EXPECT_EQ(win().ScrollPos(ScrollBar::Horizontal), 201);
    EXPECT_EQ(win().GetScrollInfo(ScrollBar::Vertical), (ScrollInfo{1, 50, 10, 5}));
}

TEST_P(DisplayContract, EachBarIsShownAndHiddenOnItsOwn) {
    win().ShowScrollBar(ScrollBar::Horizontal, false);
    EXPECT_FALSE(subject->BarShown(ScrollBar::Horizontal));
    EXPECT_TRUE(subject->BarShown(ScrollBar::Vertical));
    win().ShowScrollBar(ScrollBar::Vertical, false);
    win().ShowScrollBar(ScrollBar::Vertical, false);  // again: still hidden
    EXPECT_FALSE(subject->BarShown(ScrollBar::Vertical));
    win().ShowScrollBar(ScrollBar::Horizontal, true);
    EXPECT_TRUE(subject->BarShown(ScrollBar::Horizontal));
    EXPECT_FALSE(subject->BarShown(ScrollBar::Vertical));
    // A hidden bar keeps its state.
    win().SetScrollInfo(ScrollBar::Vertical, {1, 80, 20, 30}, true);
    EXPECT_EQ(win().GetScrollInfo(ScrollBar::Vertical), (ScrollInfo{1, 80, 20, 30}));
}

TEST_P(DisplayContract, ThePictureIsShownFromTheFirstImageOnAlsoForThePlaceholder) {
    win().Move(0, 0, 308, 227);
    win().SetScrollInfo(ScrollBar::Horizontal, {1, 317, 300, 1}, true);
    win().ScrollPicture(-3, 0);
    EXPECT_FALSE(subject->PictureShown());
    win().SetImage(nullptr, 300, 200);
    EXPECT_TRUE(subject->PictureShown());
    // The caller's pixels may go at once.
    {
        std::vector<uint8_t> pixels(size_t(12) * 8, 0x5A);
        win().SetImage(pixels.data(), 4, 8);
    }
    EXPECT_TRUE(subject->PictureShown());
}

TEST_P(DisplayContract, FullScreenCoversTheScreenAndTellsItsSizeOnce) {
    win().Move(40, 50, 308, 227);
    const size_t told = handler.sizes.size();
    win().SetFullScreen(true);
    const platform::Rect screen = win().Place().screen;
    EXPECT_EQ(win().OuterRect(), screen);
    ASSERT_EQ(handler.sizes.size(), told + 1);
    EXPECT_EQ(handler.sizes.back(), (SizeCall{SizeKind::Restored, screen.width(), screen.height()}));
    win().SetFullScreen(true);  // already: nothing told
    EXPECT_EQ(handler.sizes.size(), told + 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, DisplayContract, ::testing::ValuesIn(kBackends),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx::platform
