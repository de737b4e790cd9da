// The Composite window's View as: each view's pixels against the definitions (where each eye's
// pixels lie in every layout that splits, the red-cyan Dubois matrix as ffmpeg's stereo3d arcd
// has it), on small Composites of odd sizes; and the window: the menu, the picture it is given,
// the blocks it holds, what it shows as written, and the settings line.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "platform/headless/headless_backend.h"
#include "support/headless_app.h"
#include "support/images.h"
#include "ui/composite_view.h"
#include "ui/dialog_templates.h"

namespace vx {
namespace {

using ops::LayoutId;
using ops::LayoutSetting;
using platform::MenuItem;
using test::HeadlessApp;
using test::RecordingDisplay;
using ui::ViewAs;

using Rgb = std::array<int, 3>;  // red, green, blue

// A Composite whose every pixel tells its place apart.
struct Picture {
    int w, h;
    std::vector<uint8_t> bytes;
    int64_t stride() const { return (int64_t{w} * 3 + 3) & ~int64_t{3}; }
    Rgb at(int x, int y) const {
        const uint8_t* p = &bytes[y * stride() + x * 3];
        return {p[2], p[1], p[0]};
    }
};
Picture Tagged(int w, int h) {
    Picture p{w, h, {}};
    p.bytes.assign(static_cast<size_t>(p.stride() * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p.bytes[y * p.stride() + x * 3];
            q[0] = uint8_t(17 + 29 * x + 3 * y);  // blue
            q[1] = uint8_t(250 - 11 * y + x);     // green
            q[2] = uint8_t(x * y * 7 + 40);       // red
        }
    return p;
}

// Where pixel (x, y) of the eye in place 0 (the left eye's) or 1 lies in a Composite of w × h, and
// that eye's size: the layouts' definitions for a split without fill.
struct Eye {
    int w, h;
};
Eye EyeSize(LayoutId layout, int place, int w, int h) {
    switch (layout) {
        case LayoutId::Rows: return {w, place == 0 ? (h + 1) / 2 : h / 2};
        case LayoutId::Columns: return {place == 0 ? (w + 1) / 2 : w / 2, h};
        case LayoutId::Checkerboard: return {w / 2, h};
        case LayoutId::SideBySide: return {w / 2, h};
        case LayoutId::OverUnder: return {w, h / 2};
        default: return {0, 0};
    }
}
std::array<int, 2> EyePixel(LayoutId layout, int place, int x, int y, int w, int h) {
    switch (layout) {
        case LayoutId::Rows: return {x, 2 * y + place};
        case LayoutId::Columns: return {2 * x + place, y};
        case LayoutId::Checkerboard: return {2 * x + (place + y) % 2, y};  // place 0 where x + y is even
        case LayoutId::SideBySide: return {place * (w / 2) + x, y};
        case LayoutId::OverUnder: return {x, place * (h / 2) + y};
        default: return {0, 0};
    }
}

// The red-cyan Dubois anaglyph of ffmpeg's stereo3d (arcd): 16.16 fixed point on the stored
// values, shifted down and clipped.
Rgb Dubois(const Rgb& l, const Rgb& r) {
    static const int m[3][6] = {{29884, 32768, 11534, -2818, -5767, -131},
                                {-2621, -2490, -1049, 24773, 48103, -1180},
                                {-983, -1376, -328, -4719, -7406, 80347}};
    Rgb out;
    for (int c = 0; c < 3; ++c) {
        const int sum = m[c][0] * l[0] + m[c][1] * l[1] + m[c][2] * l[2] + m[c][3] * r[0] + m[c][4] * r[1] +
                        m[c][5] * r[2];
        out[c] = std::clamp(sum >> 16, 0, 255);
    }
    return out;
}

// The view as its definition gives it.
Picture Expected(ViewAs view, LayoutSetting layout, const Picture& c) {
    const auto eye = [&](int place, int x, int y) {
        const std::array<int, 2> at = EyePixel(layout.id, place, x, y, c.w, c.h);
        return c.at(at[0], at[1]);
    };
    Picture out{0, 0, {}};
    std::function<Rgb(int, int)> pixel;
    if (view == ViewAs::Image1 || view == ViewAs::Image2) {
        // Image 1 is the left eye unless the eyes are swapped.
        const int place = (view == ViewAs::Image1 ? 0 : 1) ^ int(layout.swapEyes);
        const Eye e = EyeSize(layout.id, place, c.w, c.h);
        out.w = e.w, out.h = e.h;
        pixel = [&, place](int x, int y) { return eye(place, x, y); };
    } else {
        // Both eyes at the size they share.
        const Eye a = EyeSize(layout.id, 0, c.w, c.h), b = EyeSize(layout.id, 1, c.w, c.h);
        const int w = std::min(a.w, b.w), h = std::min(a.h, b.h);
        out.h = h;
        if (view == ViewAs::Anaglyph) {
            out.w = w;
            pixel = [&](int x, int y) { return Dubois(eye(0, x, y), eye(1, x, y)); };
        } else {
            out.w = 2 * w;
            const int leftPlace = view == ViewAs::CrossEyed ? 1 : 0;
            pixel = [&, w, leftPlace](int x, int y) { return x < w ? eye(leftPlace, x, y) : eye(1 - leftPlace, x - w, y); };
        }
    }
    out.bytes.assign(static_cast<size_t>(out.stride() * out.h), 0);
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) {
            const Rgb v = pixel(x, y);
            uint8_t* q = &out.bytes[y * out.stride() + x * 3];
            q[0] = uint8_t(v[2]), q[1] = uint8_t(v[1]), q[2] = uint8_t(v[0]);
        }
    return out;
}

constexpr LayoutId kSplitting[] = {LayoutId::Rows, LayoutId::Columns, LayoutId::Checkerboard, LayoutId::SideBySide,
                                   LayoutId::OverUnder};
constexpr ViewAs kViews[] = {ViewAs::Anaglyph, ViewAs::SideBySide, ViewAs::CrossEyed, ViewAs::Image1, ViewAs::Image2};

// Every view of every layout that splits, both eye orders, on odd and even sizes (an odd one gives
// Image 1 of rows and columns a row or column that has no partner), on one thread and several.
TEST(CompositeView, EachViewIsItsDefinitionPixelForPixel) {
    const std::array<int, 2> sizes[] = {{7, 5}, {9, 11}, {8, 6}, {3, 3}};
    for (LayoutId id : kSplitting)
        for (bool swap : {false, true})
            for (const auto& [w, h] : sizes)
                for (ViewAs view : kViews)
                    for (int threads : {1, 3}) {
                        const LayoutSetting layout{id, swap};
                        SCOPED_TRACE(testing::Message() << ops::LayoutOf(id).word << (swap ? " swapped " : " ") << w
                                                        << "x" << h << " view " << int(view) << ", " << threads
                                                        << " threads");
                        const Picture composite = Tagged(w, h);
                        ASSERT_EQ(ui::ShownView(view, layout, {w, h}), view);
                        const Picture want = Expected(view, layout, composite);
                        const ops::Size size = ui::ViewSize(view, layout, {w, h});
                        ASSERT_EQ(size, (ops::Size{want.w, want.h}));
                        // Bytes nobody sets would show as 0xAB.
                        std::vector<uint8_t> out(want.bytes.size(), 0xAB);
                        ui::MakeView(view, layout, composite.bytes.data(), {w, h}, out.data(), threads);
                        EXPECT_EQ(out, want.bytes);
                    }
}

// Tall enough for several bands of rows on threads of their own.
TEST(CompositeView, ATallViewOnThreadsIsTheSameAsOnOne) {
    const Picture composite = Tagged(33, 1001);
    for (ViewAs view : kViews) {
        const ops::Size size = ui::ViewSize(view, {}, {33, 1001});
        const size_t bytes = static_cast<size_t>(image::RowStride(size.width) * size.height);
        std::vector<uint8_t> one(bytes, 1), many(bytes, 2);
        ui::MakeView(view, {}, composite.bytes.data(), {33, 1001}, one.data(), 1);
        ui::MakeView(view, {}, composite.bytes.data(), {33, 1001}, many.data(), 8);
        EXPECT_EQ(one, many) << int(view);
        EXPECT_EQ(one, Expected(view, {}, composite).bytes) << int(view);
    }
}

// A layout that can't be split, and a Composite too small to give each eye a pixel, show as
// written.
TEST(CompositeView, WhatCannotBeSplitIsShownAsWritten) {
    const struct {
        LayoutId layout;
        int w, h;
    } cases[] = {{LayoutId::RedCyan, 8, 8},  {LayoutId::AmberBlue, 8, 8}, {LayoutId::Rows, 5, 1},
                 {LayoutId::Columns, 1, 5},  {LayoutId::SideBySide, 1, 4}, {LayoutId::OverUnder, 4, 1},
                 {LayoutId::Checkerboard, 1, 3}, {LayoutId::Rows, 0, 0}};
    for (const auto& c : cases)
        for (ViewAs view : kViews) {
            SCOPED_TRACE(testing::Message() << ops::LayoutOf(c.layout).word << " " << c.w << "x" << c.h);
            EXPECT_EQ(ui::ShownView(view, {c.layout, false}, {c.w, c.h}), ViewAs::AsWritten);
        }
    EXPECT_EQ(ui::ShownView(ViewAs::Anaglyph, {LayoutId::Rows, false}, {5, 2}), ViewAs::Anaglyph);
}

// --- The window.

class ViewWindowTest : public ::testing::Test {
protected:
    // The Composite of the layout, w × h, shown in its window (switch on).
    void Show(LayoutSetting layout, int w, int h) {
        composite = Tagged(w, h);
        app.dlg().SetLayout(layout);
        app.dlg().SetButton(ui::ctl::kDisplayComposite, true);
        image::ImageBuffer image = test::AllocateImage(w, h);
        std::memcpy(image.pixels.data(), composite.bytes.data(), composite.bytes.size());
        app.services().ShowSlotImage(ops::kSlotComposite, image);
    }
    ui::CFrameDisplayDlg& dlg() { return *app.dlg().DisplayWindow(ops::kSlotComposite); }
    RecordingDisplay& win() { return static_cast<RecordingDisplay&>(dlg().Window()); }
    int ClientWidth() { return win().outer.width() - 8; }
    int ClientHeight() { return win().outer.height() - 27; }
    // The View as submenu, and choosing its entry for a view.
    MenuItem ViewMenu() {
        for (MenuItem& item : win().RightClickPicture())
            if (item.text == "View as") return item;
        ADD_FAILURE() << "no View as";
        return {};
    }
    void Choose(ViewAs view) {
        const MenuItem menu = ViewMenu();
        for (size_t i = 0; i < ui::ViewEntries().size(); ++i)
            if (ui::ViewEntries()[i].id == view) win().ChooseMenu(menu.items.at(i).command);
    }
    // The picture the window draws from, as bytes.
    std::vector<uint8_t> Drawn() {
        if (!win().sharedImage) return {};
        const uint8_t* p = win().sharedImage->data();
        return {p, p + image::RowStride(win().imageWidth) * win().imageHeight};
    }

    HeadlessApp app;
    Picture composite;
};

TEST_F(ViewWindowTest, TheMenuShowsEveryViewAndTheWindowTheViewChosen) {
    const LayoutSetting layout{LayoutId::Rows, false};
    Show(layout, 9, 11);
    const MenuItem menu = ViewMenu();
    std::vector<std::string> texts;
    for (const MenuItem& item : menu.items) texts.push_back(item.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"As written", "Anaglyph (red-cyan glasses)", "Side by side (parallel viewing)",
                                               "Cross-eyed", "Image 1 only", "Image 2 only"}));
    EXPECT_TRUE(menu.items[0].checked);
    EXPECT_EQ(Drawn(), composite.bytes);
    for (ViewAs view : kViews) {
        SCOPED_TRACE(int(view));
        Choose(view);
        EXPECT_EQ(dlg().ViewShown(), view);
        const Picture want = Expected(view, layout, composite);
        EXPECT_EQ(win().imageWidth, want.w);
        EXPECT_EQ(win().imageHeight, want.h);
        EXPECT_EQ(Drawn(), want.bytes);
        // The window fits the view; the title still names the Composite as written.
        EXPECT_EQ(ClientWidth(), want.w);
        EXPECT_EQ(ClientHeight(), want.h);
        EXPECT_EQ(win().title, "Composite (9x11x24)");
        EXPECT_EQ(dlg().ImageWidth(), 9);
        // The one entry checked.
        int checked = 0;
        for (const MenuItem& item : ViewMenu().items) checked += item.checked;
        EXPECT_EQ(checked, 1);
        // The Composite as written and one block for the view, whichever view it is.
        EXPECT_EQ(dlg().HeldPixelBytes(), int64_t(composite.bytes.size() + want.bytes.size()));
    }
    Choose(ViewAs::AsWritten);
    EXPECT_EQ(Drawn(), composite.bytes);
    EXPECT_EQ(dlg().HeldPixelBytes(), int64_t(composite.bytes.size()));
    EXPECT_EQ(ClientWidth(), 9);
    EXPECT_EQ(ClientHeight(), 11);
}

// The next Composite comes in the view chosen, in the layout the run had when it was shown.
TEST_F(ViewWindowTest, TheNextCompositeIsShownInTheSameView) {
    Show({LayoutId::Rows, false}, 8, 6);
    Choose(ViewAs::SideBySide);
    Show({LayoutId::Columns, true}, 7, 5);
    EXPECT_EQ(Drawn(), Expected(ViewAs::SideBySide, {LayoutId::Columns, true}, composite).bytes);
    EXPECT_EQ(ClientWidth(), 2 * 3);
    // The layout changed after it was shown: the picture stays what it was.
    app.dlg().SetLayout({LayoutId::OverUnder, false});
    Choose(ViewAs::Image2);
    EXPECT_EQ(Drawn(), Expected(ViewAs::Image2, {LayoutId::Columns, true}, composite).bytes);
}

// An anaglyph Composite can't be split: it shows as written, the other entries disabled, and the
// view asked for comes back with the next Composite that can.
TEST_F(ViewWindowTest, AnAnaglyphShowsAsWrittenWithTheOtherEntriesDisabled) {
    Show({LayoutId::Rows, false}, 8, 6);
    Choose(ViewAs::Anaglyph);
    Show({LayoutId::RedCyan, false}, 8, 6);
    EXPECT_EQ(dlg().ViewShown(), ViewAs::AsWritten);
    EXPECT_EQ(Drawn(), composite.bytes);
    const MenuItem menu = ViewMenu();
    EXPECT_TRUE(menu.items[0].enabled);
    EXPECT_TRUE(menu.items[0].checked);
    for (size_t i = 1; i < menu.items.size(); ++i) {
        EXPECT_FALSE(menu.items[i].enabled) << menu.items[i].text;
        EXPECT_FALSE(menu.items[i].checked) << menu.items[i].text;
    }
    win().ChooseMenu(menu.items[4].command);  // disabled: nothing happens
    EXPECT_EQ(dlg().View(), ViewAs::Anaglyph);
    EXPECT_EQ(Drawn(), composite.bytes);
    Show({LayoutId::Rows, false}, 8, 6);
    EXPECT_EQ(Drawn(), Expected(ViewAs::Anaglyph, {LayoutId::Rows, false}, composite).bytes);
}

// A stereo file's name in the Composite field: the window shows the file's left eye, which is no
// Composite of a layout.
TEST_F(ViewWindowTest, AStereoFilesEyeIsShownAsWritten) {
    Show({LayoutId::Rows, false}, 8, 6);
    Choose(ViewAs::Image1);
    app.dlg().compositeName = "/pics/TRIP.MPO";
    Show({LayoutId::Rows, false}, 8, 6);
    EXPECT_EQ(dlg().ViewShown(), ViewAs::AsWritten);
    EXPECT_EQ(Drawn(), composite.bytes);
    EXPECT_FALSE(ViewMenu().items[1].enabled);
}

// A view is no interleave: the row parity does not apply to it (no extra row, no shift), and the
// menu says why.
TEST_F(ViewWindowTest, TheRowParityDoesNotApplyToAView) {
    app.dlg().SetRowParity(platform::RowParity::Even);
    Show({LayoutId::Rows, false}, 8, 6);
    win().MoveByUser(50, 101 - 23);
    EXPECT_EQ(ClientHeight(), 7);
    EXPECT_EQ(win().shiftY, 1);
    Choose(ViewAs::SideBySide);
    EXPECT_EQ(ClientHeight(), 3);
    EXPECT_EQ(ClientWidth(), 16);
    EXPECT_EQ(win().shiftX, 0);
    EXPECT_EQ(win().shiftY, 0);
    EXPECT_NE(win().RightClickPicture()[3].text.find("no interleave"), std::string::npos);
    Choose(ViewAs::AsWritten);
    EXPECT_EQ(ClientHeight(), 7);
    EXPECT_EQ(win().shiftY, 1);
}

// Full screen shows the view, centred; leaving it gives the window back at the view's size.
TEST_F(ViewWindowTest, FullScreenShowsTheView) {
    Show({LayoutId::Rows, false}, 8, 6);
    Choose(ViewAs::CrossEyed);
    win().PressF11();
    EXPECT_EQ(win().shiftX, (1920 - 16) / 2);
    EXPECT_EQ(win().shiftY, (1080 - 3) / 2);
    EXPECT_EQ(Drawn(), Expected(ViewAs::CrossEyed, {}, composite).bytes);
    Choose(ViewAs::Image1);
    EXPECT_EQ(win().shiftX, (1920 - 8) / 2);
    win().PressF11();
    EXPECT_EQ(ClientWidth(), 8);
    EXPECT_EQ(ClientHeight(), 3);
}

// Where nobody sees the picture (the console's windows, a window whose switch is off), nothing is
// copied and no view is made; the view chosen still sizes the window.
TEST(CompositeViewWindow, NoPixelsAreKeptWhereNobodySeesThem) {
    platform::headless::HeadlessBackend backend(ui::ProgramTemplates());
    ui::DisplayWindowsShared shared;
    platform::RowParity parity = platform::RowParity::Anywhere;
    ui::CFrameDisplayDlg dlg(backend, shared);
    dlg.KeepRowParity(&parity);
    dlg.SetView(ViewAs::SideBySide);
    const Picture composite = Tagged(8, 6);
    dlg.SetFrameImage({composite.bytes.data(), 8, 6}, "Composite (8x6x24)");
    EXPECT_EQ(dlg.ViewShown(), ViewAs::SideBySide);
    EXPECT_EQ(dlg.HeldPixelBytes(), 0);
    EXPECT_EQ(dlg.PictureWidth(), 16);

    HeadlessApp app;
    app.dlg().DisplayWindow(ops::kSlotComposite)->SetView(ViewAs::Anaglyph);
    image::ImageBuffer image = test::AllocateImage(8, 6);
    app.services().ShowSlotImage(ops::kSlotComposite, image);  // the switch is off
    EXPECT_EQ(app.dlg().DisplayWindow(ops::kSlotComposite)->HeldPixelBytes(), 0);
    EXPECT_EQ(app.slot(ops::kSlotComposite).pixelBytes, 0);
}

// Save Exit keeps the view on a line of its own after the others; as written has none, a file
// without one (an older one) shows as written, and a word this program does not know is passed
// over.
TEST(CompositeViewSettings, TheViewIsKeptOnALineOfItsOwn) {
    const std::string header = "Vellamorix version 1.3\n\n\n";
    const std::string positions = "5 6\n7 8\n9 10\n11 12\n";
    const struct {
        std::string lines;
        ViewAs view;
    } reads[] = {
        {"IDC_FUNCINSERT\n", ViewAs::AsWritten},
        {"VIEW ANAGLYPH\nIDC_FUNCINSERT\n", ViewAs::Anaglyph},
        {"VIEW IMAGE2", ViewAs::Image2},
        {"VIEW CROSSEYED\nVIEW SIDEBYSIDE\n", ViewAs::SideBySide},
        {"view anaglyph\nVIEW SIDEWAYS\nVIEW\nVIEW ANAGLYPH \n", ViewAs::AsWritten},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.lines);
        HeadlessApp app;
        test::WriteText(app.configDir() + "/Vellamorix.ini", header + positions + c.lines);
        app.dlg().LoadSettings();
        EXPECT_EQ(app.dlg().DisplayWindow(ops::kSlotComposite)->View(), c.view);
    }
    for (const ui::ViewEntry& entry : ui::ViewEntries()) {
        SCOPED_TRACE(int(entry.id));
        HeadlessApp app;
        const std::string path = app.configDir() + "/Vellamorix.ini";
        test::WriteText(path, header + positions + "IDC_FUNCNONE\nLAYOUT COLUMNS\n");
        app.dlg().LoadSettings();
        app.dlg().DisplayWindow(ops::kSlotComposite)->SetView(entry.id);
        app.backend().Click(ui::ctl::kSaveExit);
        ASSERT_TRUE(app.window().closed);
        const std::string line = entry.word ? std::string("VIEW ") + entry.word + "\n" : "";
        EXPECT_EQ(test::ReadText(path), header + positions + "IDC_FUNCNONE\nLAYOUT COLUMNS\n" + line);
        HeadlessApp next;
        test::WriteText(next.configDir() + "/Vellamorix.ini", test::ReadText(path));
        next.dlg().LoadSettings();
        EXPECT_EQ(next.dlg().DisplayWindow(ops::kSlotComposite)->View(), entry.id);
    }
}

}  // namespace
}  // namespace vx
