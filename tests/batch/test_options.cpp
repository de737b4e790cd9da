// The option language and the command-line exit rule, on a dialog on the in-memory backend.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "batch/options.h"
#include "platform/ascii.h"
#include "support/files.h"
#include "support/headless_app.h"
#include "support/images.h"

namespace vx {
namespace {

using test::HeadlessApp;
using test::TempDir;
using test::WriteTaggedBmp;
using Strings = std::vector<std::string>;
using namespace ui::ctl;

const int kButtons[] = {kDisplayComposite, kDisplayFrame1, kDisplayFrame2, kDeleteSrc,   kWarnOverwrite, kVerifySave,
                        kFuncNone,         kFuncDuplicate, kFuncAverage,   kFuncInsert, kFuncOverwrite};

void Apply(HeadlessApp& app, std::string line) { ApplyOptions(app.services(), line); }

std::set<int> ButtonsOn(HeadlessApp& app) {
    std::set<int> on;
    for (int id : kButtons)
        if (app.checked(id)) on.insert(id);
    return on;
}

TEST(ApplyOptions, Tokens) {
    struct Case {
        std::string line;
        std::set<int> on;    // buttons on afterwards (all start off)
        Strings names;       // Composite, Image 1, Image 2 afterwards
        bool showErrors = true;
        platform::RowParity parity = platform::RowParity::Anywhere;
        ops::LayoutSetting layout = {};
        bool align = false;
        ops::ParallaxSetting parallax = {};
    };
    const Strings none = {"", "", ""};
    constexpr auto kEven = platform::RowParity::Even;
    constexpr auto kOdd = platform::RowParity::Odd;
    constexpr auto kAnywhere = platform::RowParity::Anywhere;
    using ops::LayoutId;
    const Case cases[] = {
        {"c+", {kVerifySave}, none},
        {"C+", {kVerifySave}, none},
        {"c+ c-", {}, none},
        {"c+ cx c", {kVerifySave}, none},
        {"d+ o+", {kDeleteSrc, kWarnOverwrite}, none},
        {"D+ O+ d-", {kWarnOverwrite}, none},
        {"e-", {}, none, false},
        {"e- ex e", {}, none, false},
        {"E- e+", {}, none, true},
        {"ta", {kFuncAverage}, none},
        {"Ta", {kFuncAverage}, none},
        {"tavg", {kFuncAverage}, none},
        {"ti to", {kFuncOverwrite}, none},
        {"tn td", {kFuncDuplicate}, none},
        {"TI", {kFuncInsert}, none},
        {"ta t tx", {kFuncAverage}, none},
        {"v1+", {kDisplayFrame1}, none},
        {"V1+ VC+ v2+ vc-", {kDisplayFrame1, kDisplayFrame2}, none},
        {"v1+ v1 v1x", {kDisplayFrame1}, none},
        {"v3+ vx+ v", {}, none},
        {"FCA.JPG", {}, {"A.JPG", "", ""}},
        {"fca.jpg f1Left_1.Bmp F2x", {}, {"a.jpg", "Left_1.Bmp", "x"}},
        {"f1a.bmp f1", {}, none},
        {"fcA.JPG fc", {}, none},
        {"fxA.JPG f", {}, none},
        {"f1a\tb.bmp", {}, {"", "a\tb.bmp", ""}},
        {"-r -ta /ta", {}, none},
        {"   ti    tn   ", {kFuncNone}, none},
        {"ti\tta", {kFuncInsert}, none},  // a tab is part of the token
        {"pe", {}, none, true, kEven},
        {"PO", {}, none, true, kOdd},
        {"podd", {}, none, true, kOdd},
        {"pe pn", {}, none},
        {"po px p", {}, none, true, kOdd},
        // Layouts: 'l' and the longest letters of a layout the token holds; swap eyes s+ and s-.
        {"lc", {}, none, true, kAnywhere, {LayoutId::Columns, false}},
        {"LK", {}, none, true, kAnywhere, {LayoutId::Checkerboard, false}},
        {"ls lo", {}, none, true, kAnywhere, {LayoutId::OverUnder, false}},
        {"lside", {}, none, true, kAnywhere, {LayoutId::SideBySide, false}},
        {"la", {}, none, true, kAnywhere, {LayoutId::RedCyan, false}},
        {"lad", {}, none, true, kAnywhere, {LayoutId::RedCyan, false}},
        {"LaX", {}, none, true, kAnywhere, {LayoutId::RedCyan, false}},
        {"lag", {}, none, true, kAnywhere, {LayoutId::RedCyanGrey, false}},
        {"lAh", {}, none, true, kAnywhere, {LayoutId::RedCyanHalf, false}},
        {"lac", {}, none, true, kAnywhere, {LayoutId::RedCyanColour, false}},
        {"lm", {}, none, true, kAnywhere, {LayoutId::GreenMagenta, false}},
        {"ly", {}, none, true, kAnywhere, {LayoutId::AmberBlue, false}},
        {"lc lr", {}, none},
        {"lc l lx l1", {}, none, true, kAnywhere, {LayoutId::Columns, false}},
        {"s+", {}, none, true, kAnywhere, {LayoutId::Rows, true}},
        {"s+ ls", {}, none, true, kAnywhere, {LayoutId::SideBySide, true}},
        {"s+ s-", {}, none},
        {"s+ sx s S", {}, none, true, kAnywhere, {LayoutId::Rows, true}},
        // Alignment a+ and a-; the stereo window x and a signed whole number, x alone the
        // source's own; a number past the limit, a sign or letters without digits are ignored.
        {"a+", {}, none, true, kAnywhere, {}, true},
        {"A+ a", {}, none, true, kAnywhere, {}, true},
        {"a+ ax a-", {}, none},
        {"x12", {}, none, true, kAnywhere, {}, false, {false, 12}},
        {"X-7", {}, none, true, kAnywhere, {}, false, {false, -7}},
        {"x+3px", {}, none, true, kAnywhere, {}, false, {false, 3}},
        {"x", {}, none, true, kAnywhere, {}, false, {true, 0}},
        {"x5 x", {}, none, true, kAnywhere, {}, false, {true, 0}},
        {"x x0", {}, none},
        {"x8 xauto x+ x- x-a x1000000000 x99999999999999999999", {}, none, true, kAnywhere, {}, false, {false, 8}},
        {"x-999999999 a+", {}, none, true, kAnywhere, {}, true, {false, -999999999}},
        {"", {}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        HeadlessApp app;
        app.backend().readsFilesForDisplay = false;
        Apply(app, c.line);
        EXPECT_EQ(ButtonsOn(app), c.on);
        EXPECT_EQ((Strings{app.dlg().compositeName, app.dlg().image1Name, app.dlg().image2Name}), c.names);
        // The names are shown in the fields after every token.
        EXPECT_EQ((Strings{app.field(kEditComposite), app.field(kEditImage1), app.field(kEditImage2)}), c.names);
        EXPECT_EQ(app.state().showErrors, c.showErrors);
        EXPECT_EQ(app.state().rowParity, c.parity);
        EXPECT_EQ(app.dlg().Layout(), c.layout);
        EXPECT_EQ(app.dlg().AlignOn(), c.align);
        EXPECT_TRUE(app.checked(kAlign) == c.align);
        ops::ParallaxSetting parallax;
        std::string text;
        EXPECT_TRUE(app.dlg().Parallax(parallax, text));
        EXPECT_EQ(parallax, c.parallax);
        EXPECT_EQ(app.field(kParallax), ops::ParallaxText(c.parallax));
        EXPECT_EQ(app.errors(), Strings{});
        EXPECT_FALSE(app.window().closed);
    }
}

TEST(ApplyOptions, NameOptionsAndSwitchesRefreshTheirDisplay) {
    TempDir dir;
    WriteTaggedBmp(dir / "a.bmp", 6, 4);
    HeadlessApp app;
    Apply(app, "fc" + (dir / "a.bmp"));
    EXPECT_EQ(app.slot(ops::kSlotComposite).imageWidth, 6);
    EXPECT_EQ(app.slot(ops::kSlotComposite).imageHeight, 4);
    EXPECT_FALSE(app.slot(ops::kSlotComposite).visible);  // read even while the switch is off
    Apply(app, "vc+");
    EXPECT_TRUE(app.slot(ops::kSlotComposite).visible);

    const int before = app.slot(ops::kSlotImage1).imagesInstalled;
    Apply(app, "v1");  // no sign: the switch keeps its state, the display is refreshed
    EXPECT_FALSE(app.checked(ui::ctl::kDisplayFrame1));
    EXPECT_EQ(app.slot(ops::kSlotImage1).imagesInstalled, before + 1);

    Apply(app, "f1" + (dir / "a.bmp") + " f1");  // f1 alone: empty name, the placeholder
    EXPECT_EQ(app.slot(ops::kSlotImage1).imageWidth, 10);
    EXPECT_EQ(app.slot(ops::kSlotImage1).imageHeight, 10);
    EXPECT_EQ(app.errors(), Strings{});
}

TEST(ApplyOptions, HiddenErrorsAreStillReported) {
    TempDir dir;
    test::WriteText(dir / "DAMAGED.JPG", "no picture");  // a name that is no file yet reports nothing
    HeadlessApp app;
    Apply(app, "e- fc" + (dir / "DAMAGED.JPG"));
    EXPECT_EQ(app.errors(), Strings{});
    EXPECT_GT(app.errorCount(), 0);
    EXPECT_EQ(app.slot(ops::kSlotComposite).imageWidth, 10);
}

TEST(ApplyOptions, RRefreshesTheDisplaysThenRuns) {
    HeadlessApp app;
    Apply(app, "tn r");
    EXPECT_EQ(app.errors(), Strings{"No files to work on!"});
    for (ops::FrameSlot s : {ops::kSlotComposite, ops::kSlotImage1, ops::kSlotImage2}) EXPECT_EQ(app.slot(s).imagesInstalled, 1) << s;

    // A later r runs again, whatever the first one did.
    Apply(app, "r R run");
    EXPECT_EQ(app.errors().size(), 4u);
}

TEST(ApplyOptions, RDoesNotRunAfterSeveralFilesWereDropped) {
    TempDir dir;
    WriteTaggedBmp(dir / "A.BMP", 4, 4);
    HeadlessApp app;
    app.state().exitCode = 6;
    Apply(app, "fc" + (dir / "A.BMP") + " tn r");
    EXPECT_FALSE(test::PathExists(dir / "A_1.BMP"));
    EXPECT_EQ(app.slot(ops::kSlotComposite).imagesInstalled, 2);  // fc and r still refresh
    EXPECT_EQ(app.errors(), Strings{});
}

TEST(ApplyOptions, QConfirmsAndTheLineGoesOn) {
    HeadlessApp app;
    app.backend().readsFilesForDisplay = false;
    Apply(app, "fcA.BMP q ta");
    EXPECT_TRUE(app.window().closed);
    EXPECT_TRUE(app.window().closedOk);
    EXPECT_TRUE(app.checked(ui::ctl::kFuncAverage));
}

TEST(ApplyOptions, QuestionMarkShowsTheAboutBoxAndEndsWith0) {
    HeadlessApp app;
    const int code = test::ExitCodeOf([&] { Apply(app, "? ta"); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(app.aboutBoxes(), 1);
    EXPECT_TRUE(app.window().closedOk);
    EXPECT_FALSE(app.checked(ui::ctl::kFuncAverage));  // nothing after ? is interpreted
}

TEST(ApplyOptions, ALineLongerThan255CharactersIsTakenWhole) {
    HeadlessApp app;
    app.backend().readsFilesForDisplay = false;
    const std::string name(300, 'n');
    Apply(app, "fc" + name + " ta");
    EXPECT_EQ(app.dlg().compositeName, name);
    EXPECT_TRUE(app.checked(ui::ctl::kFuncAverage));
}

// The exit rule after the command line, for the desktop program and for vellamorix-cli.
TEST(ApplyCommandLine, ExitRule) {
    struct Case {
        const char* what;
        std::string line;  // {dir} stands for a folder holding A.BMP
        bool console;
        bool endNow;
        int exitCode;
        bool confirmed;
        int presetExitCode = 0;
        // The confirmation closes the dialog unless a field fails the length check.
        bool closes = confirmed;
    };
    const Case cases[] = {
        {"no token, desktop", "", false, false, 0, false},
        {"only spaces, desktop", "   ", false, false, 0, false},
        {"no token, console", "", true, true, 0, false},
        {"settings only, console", "ta v1+", true, true, 0, false},
        {"nothing to work on, desktop: no job failed", "tn r", false, false, 0, false},
        {"nothing to work on, console", "tn r", true, true, 2, false},
        {"hidden error, console", "e- tn r", true, true, 2, false},
        {"failed job, desktop", "fc{dir}/MISSING.BMP tn r", false, true, 2, true},
        {"failed job, console", "fc{dir}/MISSING.BMP tn r", true, true, 2, true},
        {"job done, desktop stays open", "fc{dir}/A.BMP tn r", false, false, 0, false},
        {"job done, console", "fc{dir}/A.BMP tn r", true, true, 0, false},
        {"a name too long for a run", "fc{dir}/" + std::string(300, 'L') + ".BMP tn r", false, true, 2, true, 0, false},
        {"several files dropped", "v1+", false, true, 6, true, 6},
        {"several files dropped, console", "v1+", true, true, 6, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteTaggedBmp(dir / "A.BMP", 4, 4);
        HeadlessApp app;
        app.backend().readsFilesForDisplay = false;
        app.dlg().StopRun();
        app.state().exitCode = c.presetExitCode;
        std::string line = c.line;
        if (const size_t at = line.find("{dir}"); at != std::string::npos) line.replace(at, 5, dir.path());
        const batch::CommandLineOutcome outcome = ApplyCommandLine(app.services(), batch::SplitOptionLine(line), c.console);
        EXPECT_EQ(outcome.endNow, c.endNow);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        // A confirmation closes the dialog, or shows the field's length notice.
        EXPECT_EQ(app.window().closedOk || !app.notices().empty(), c.confirmed);
        EXPECT_EQ(app.window().closedOk, c.closes);
    }
}

TEST(ApplyCommandLine, ASuccessfulRunLeavesTheNamesItUsed) {
    TempDir dir;
    WriteTaggedBmp(dir / "a.bmp", 4, 4);
    HeadlessApp app;
    const batch::CommandLineOutcome outcome = ApplyCommandLine(app.services(), {"fc" + (dir / "a.bmp"), "tn", "r"}, false);
    EXPECT_FALSE(outcome.endNow);
    const std::string base = platform::UpperAscii(dir / "a");
    EXPECT_EQ((Strings{app.field(kEditComposite), app.field(kEditImage1), app.field(kEditImage2)}),
              (Strings{base + ".BMP", base + "_1.BMP", base + "_2.BMP"}));
    EXPECT_TRUE(test::PathExists(dir / "A_1.BMP"));
}

}  // namespace
}  // namespace vx
