// The settings file: creation at first start, reading, writing, placement and its folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "ops/layout.h"
#include "platform/settings_dir.h"
#include "support/files.h"
#include "support/headless_app.h"
#include "ui/settings.h"

namespace vx {
namespace {

using test::HeadlessApp;

// Three header lines, the version line and two empty ones. Reading passes over three lines of
// whatever text before it looks for positions, so the same constant serves as input and as the
// start of the file that a first start writes.
const std::string kHeader = "Vellamorix version 1.3\n\n\n";
// One "left top" line each for the dialog, the Composite window, Frame 1 and Frame 2, in that
// order. These are also the values an app holds before it has read a position, which is why a save
// after a cut-off file writes this very text.
const std::string kPositions = "0 0\n10 0\n1 0\n10 0\n";

std::string IniPath(HeadlessApp& app) { return app.configDir() + "/Vellamorix.ini"; }

// Walks the control ids from the Composite switch to the Overwrite function and returns those that
// are on. The result is in ascending id order, so an expected list must be written in that order
// too, whatever order the file or the test used. A button outside this range goes unnoticed.
std::vector<int> CheckedButtons(HeadlessApp& app) {
    std::vector<int> on;
    for (int id = ui::ctl::kDisplayComposite; id <= ui::ctl::kFuncOverwrite; ++id)
        if (app.checked(id)) on.push_back(id);
    return on;
}

TEST(Settings, FirstStartCreatesTheFileAndSelectsAverage) {
    HeadlessApp app;
    app.dlg().LoadSettings();
    // The dialog (680 x 311 outer) centred on the work area (1920 x 1023): the place it opens at.
    EXPECT_EQ(test::ReadText(IniPath(app)), kHeader + "620 356\n10 0\n1 0\n10 0\nIDC_FUNCAVERAGE\n");
    EXPECT_EQ(app.window().outer.left, 620);
    EXPECT_EQ(app.window().outer.top, 356);
    EXPECT_EQ(CheckedButtons(app), std::vector<int>{ui::ctl::kFuncAverage});
    EXPECT_TRUE(app.errors().empty());
}

TEST(Settings, SaveExitWritesTheSwitchesThatAreOnInTableOrderAndKeepsTheHeader) {
    HeadlessApp app;
    // The second header line is over 300 characters long: a reader with a short line buffer would
    // split it and take its rest for the third line.
    const std::string header = "Vellamorix version 1.1\nsomething of " + std::string(300, 'h') + "\n\n";
    test::WriteText(IniPath(app), header + "5 6\n7 8\n9 10\n11 12\nIDC_FUNCAVERAGE\n");
    app.dlg().LoadSettings();
    // The switches go on here as Insert, Warn, Composite but are saved as Composite, Warn, Insert,
    // so the writer follows its own table and not the order of the changes. Average, on from the
    // file, has to be missing from the result.
    app.dlg().SetButton(ui::ctl::kFuncAverage, false);
    app.dlg().SetButton(ui::ctl::kFuncInsert, true);
    app.dlg().SetButton(ui::ctl::kWarnOverwrite, true);
    app.dlg().SetButton(ui::ctl::kDisplayComposite, true);
    // Save Exit both writes the file and closes with the OK result, which sets it apart from
    // leaving with Esc. The four positions come back unchanged because they needed no clamping.
    app.backend().Click(ui::ctl::kSaveExit);
    EXPECT_EQ(test::ReadText(IniPath(app)),
              header + "5 6\n7 8\n9 10\n11 12\nIDC_DISPLAYCOMPOSITE\nIDC_WARNOVERWRITE\nIDC_FUNCINSERT\n");
    EXPECT_TRUE(app.window().closed);
    EXPECT_TRUE(app.window().closedOk);
}

// The places of a first start (the display windows on the screen's top edge) come back as they
// were after a start and Save Exit, and so does every place inside the work area.
TEST(Settings, AStartAndSaveExitMoveNoWindow) {
    for (const std::string& places : {kPositions, std::string("0 0\n0 0\n0 0\n0 0\n"), std::string("694 356\n10 0\n1 0\n10 0\n"),
                                       std::string("40 1\n1 1\n300 0\n0 500\n")}) {
        SCOPED_TRACE(places);
        HeadlessApp app;
        test::WriteText(IniPath(app), kHeader + places + "IDC_FUNCINSERT\n");
        app.dlg().LoadSettings();
        app.backend().Click(ui::ctl::kSaveExit);
        EXPECT_EQ(test::ReadText(IniPath(app)), kHeader + places + "IDC_FUNCINSERT\n");
    }
}

// Header lines are read past and written back as they were, whatever their line ends hold.
TEST(Settings, HeaderLinesGoBackByteForByte) {
    HeadlessApp app;
    // Each header line tests something else: a CR LF, two CRs before the LF, and a NUL in the
    // middle. The explicit length 4 keeps that NUL; without it the string would end after "a" and
    // the third line would lose its line end.
    const std::string header = std::string("Vellamorix version 1.2\r\n") + "two CRs\r\r\n" + std::string("a\0b\n", 4);
    test::WriteText(IniPath(app), header + "5 6\n7 8\n9 10\n11 12\nIDC_FUNCNONE\n");
    // The second round loads what the first one saved, so a byte added or dropped by a save would
    // also show when it is read back.
    for (int round = 0; round < 2; ++round) {
        app.dlg().LoadSettings();
        app.dlg().SaveSettings();
        EXPECT_EQ(test::ReadText(IniPath(app)), header + "5 6\n7 8\n9 10\n11 12\nIDC_FUNCNONE\n");
    }
}

TEST(Settings, KeywordLinesAreMatchedWholeAndWithCase) {
    struct Case {
        const char* name;
        std::string lines;
        std::vector<int> on;
    };
    // A line counts when it equals the keyword once its LF or CR LF is taken off, so a trailing
    // space or an extra letter matches nothing. An unknown line does not stop the lines after it,
    // and a repeated keyword just leaves the button on. Two functions may both come on here;
    // FunctionFromTheFile checks which one takes effect.
    const std::vector<Case> cases = {
        {"table order", "IDC_DISPLAYFRAME1\nIDC_VERIFYSAVE\nIDC_FUNCINSERT\n",
         {ui::ctl::kDisplayFrame1, ui::ctl::kVerifySave, ui::ctl::kFuncInsert}},
        {"reverse order with an unknown line", "IDC_FUNCINSERT\nSOMETHING ELSE\nIDC_VERIFYSAVE\nIDC_DISPLAYFRAME1\n",
         {ui::ctl::kDisplayFrame1, ui::ctl::kVerifySave, ui::ctl::kFuncInsert}},
        {"duplicates", "IDC_DELETESRC\nIDC_DELETESRC\n", {ui::ctl::kDeleteSrc}},
        {"lower case", "idc_deletesrc\nIdc_FuncNone\n", {}},
        {"trailing space and prefix", "IDC_DELETESRC \nIDC_FUNCNONEX\n", {}},
        {"last line without line end", "IDC_DELETESRC\nIDC_FUNCOVERWRITE", {ui::ctl::kDeleteSrc, ui::ctl::kFuncOverwrite}},
        {"CR LF line ends", "IDC_DISPLAYFRAME2\r\nIDC_FUNCNONE\r\n", {ui::ctl::kDisplayFrame2, ui::ctl::kFuncNone}},
        {"two functions", "IDC_FUNCOVERWRITE\nIDC_FUNCDUPLICATE\n", {ui::ctl::kFuncDuplicate, ui::ctl::kFuncOverwrite}},
        {"no keyword", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new app for each case, so that a button switched on by one case cannot show up in the
        // next.
        HeadlessApp app;
        test::WriteText(IniPath(app), kHeader + kPositions + c.lines);
        app.dlg().LoadSettings();
        EXPECT_EQ(CheckedButtons(app), c.on);
        EXPECT_TRUE(app.errors().empty());
    }
}

// The Composite window's row parity: its own line after the keywords, none for Anywhere; a file
// without it (an older one) leaves Anywhere, and a line this program does not know is passed over.
TEST(Settings, RowParityIsKeptOnALineOfItsOwn) {
    // The last valid line wins, so EVEN followed by ODD gives Odd. The line may stand before or
    // after the keywords and may lack its line end. Lower case, an unknown word and a bare
    // ROWPARITY are passed over.
    const struct {
        std::string lines;
        platform::RowParity parity;
    } reads[] = {
        {"IDC_FUNCINSERT\n", platform::RowParity::Anywhere},
        {"ROWPARITY ODD\nIDC_FUNCINSERT\n", platform::RowParity::Odd},
        {"IDC_FUNCINSERT\nROWPARITY EVEN", platform::RowParity::Even},
        {"ROWPARITY EVEN\nROWPARITY ODD\n", platform::RowParity::Odd},
        {"rowparity even\nROWPARITY SIDEWAYS\nROWPARITY\n", platform::RowParity::Anywhere},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.lines);
        HeadlessApp app;
        test::WriteText(IniPath(app), kHeader + kPositions + c.lines);
        app.dlg().LoadSettings();
        EXPECT_EQ(app.state().rowParity, c.parity);
    }
    const struct {
        platform::RowParity parity;
        std::string line;
    } writes[] = {{platform::RowParity::Even, "ROWPARITY EVEN\n"},
                  {platform::RowParity::Odd, "ROWPARITY ODD\n"},
                  {platform::RowParity::Anywhere, ""}};
    for (const auto& c : writes) {
        HeadlessApp app;
        const std::string positions = "5 6\n7 8\n9 10\n11 12\n";
        // The file read here has no parity line, so the one in the saved text comes from
        // SetRowParity.
        test::WriteText(IniPath(app), kHeader + positions + "IDC_FUNCNONE\n");
        app.dlg().LoadSettings();
        app.dlg().SetRowParity(c.parity);
        app.dlg().SaveSettings();
        EXPECT_EQ(test::ReadText(IniPath(app)), kHeader + positions + "IDC_FUNCNONE\n" + c.line);
    }
}

// The layout and swap eyes: lines of their own after the keywords, none for rows and for the eyes
// in place; a file without them (an older one) gives rows and no swap, and a word this program
// does not know is passed over.
TEST(Settings, LayoutAndSwapEyesAreKeptOnLinesOfTheirOwn) {
    using ops::LayoutId;
    const struct {
        std::string lines;
        ops::LayoutSetting layout;
    } reads[] = {
        {"IDC_FUNCINSERT\n", {}},
        {"LAYOUT COLUMNS\nIDC_FUNCINSERT\n", {LayoutId::Columns, false}},
        {"IDC_FUNCINSERT\nSWAPEYES ON\nLAYOUT REDCYANGREY", {LayoutId::RedCyanGrey, true}},
        {"LAYOUT SIDEBYSIDE\nLAYOUT OVERUNDER\nSWAPEYES ON\nSWAPEYES OFF\n", {LayoutId::OverUnder, false}},
        {"layout columns\nLAYOUT SIDEWAYS\nLAYOUT\nLAYOUT COLUMNS \nSWAPEYES\nSWAPEYES on\n", {}},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.lines);
        HeadlessApp app;
        test::WriteText(IniPath(app), kHeader + kPositions + c.lines);
        app.dlg().LoadSettings();
        EXPECT_EQ(app.dlg().Layout(), c.layout);
    }
    const struct {
        ops::LayoutSetting layout;
        std::string lines;
    } writes[] = {{{}, ""},
                  {{LayoutId::Rows, true}, "SWAPEYES ON\n"},
                  {{LayoutId::Checkerboard, false}, "LAYOUT CHECKERBOARD\n"},
                  {{LayoutId::AmberBlue, true}, "LAYOUT AMBERBLUE\nSWAPEYES ON\n"}};
    for (const auto& c : writes) {
        HeadlessApp app;
        const std::string positions = "5 6\n7 8\n9 10\n11 12\n";
        test::WriteText(IniPath(app), kHeader + positions + "IDC_FUNCNONE\n");
        app.dlg().LoadSettings();
        app.dlg().SetRowParity(platform::RowParity::Odd);
        app.dlg().SetLayout(c.layout);
        app.dlg().SaveSettings();
        EXPECT_EQ(test::ReadText(IniPath(app)), kHeader + positions + "IDC_FUNCNONE\nROWPARITY ODD\n" + c.lines);
    }
    // Every layout's word reads back as its layout.
    for (const ops::Layout& layout : ops::Layouts()) {
        HeadlessApp app;
        test::WriteText(IniPath(app), kHeader + kPositions);
        app.dlg().LoadSettings();
        app.dlg().SetLayout({layout.id, true});
        app.dlg().SaveSettings();
        HeadlessApp next;
        test::WriteText(IniPath(next), test::ReadText(IniPath(app)));
        next.dlg().LoadSettings();
        EXPECT_EQ(next.dlg().Layout(), (ops::LayoutSetting{layout.id, true})) << layout.word;
    }
}

// The alignment and the stereo window: "ALIGN ON" and "PARALLAX N" or "PARALLAX AUTO" after the
// layout, none when off and 0; a file without them (an older one) leaves the pairs as they are,
// a value this program can't take is passed over, and what the field holds goes back as it
// reads.
TEST(Settings, AlignAndParallaxAreKeptOnLinesOfTheirOwn) {
    const struct {
        std::string lines;
        bool align;
        ops::ParallaxSetting parallax;
    } reads[] = {
        {"IDC_FUNCINSERT\n", false, {}},
        {"ALIGN ON\nPARALLAX 12\n", true, {false, 12}},
        {"PARALLAX AUTO\nIDC_FUNCNONE\nALIGN ON\nALIGN OFF", false, {true, 0}},
        {"PARALLAX -7\nPARALLAX 1.5\nPARALLAX 12px\nPARALLAX \nPARALLAX\n", false, {false, -7}},
        {"align on\nALIGN\nALIGN ON \nparallax 5\nPARALLAX 9999999999\n", false, {}},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.lines);
        HeadlessApp app;
        test::WriteText(IniPath(app), kHeader + kPositions + c.lines);
        app.dlg().LoadSettings();
        EXPECT_EQ(app.dlg().AlignOn(), c.align);
        ops::ParallaxSetting parallax;
        std::string text;
        EXPECT_TRUE(app.dlg().Parallax(parallax, text));
        EXPECT_EQ(parallax, c.parallax);
    }
    const struct {
        bool align;
        std::string field;  // typed into the Parallax field
        std::string lines;
    } writes[] = {{false, "0", ""},
                  {true, "", "ALIGN ON\n"},
                  {false, " +15 ", "PARALLAX 15\n"},
                  {true, "-3", "ALIGN ON\nPARALLAX -3\n"},
                  {false, "Auto", "PARALLAX AUTO\n"},
                  {true, "3 px", "ALIGN ON\n"}};
    for (const auto& c : writes) {
        SCOPED_TRACE(c.field);
        HeadlessApp app;
        const std::string positions = "5 6\n7 8\n9 10\n11 12\n";
        test::WriteText(IniPath(app), kHeader + positions + "IDC_FUNCNONE\n");
        app.dlg().LoadSettings();
        app.dlg().SetLayout({ops::LayoutId::Columns, false});
        app.dlg().SetAlign(c.align);
        app.TypeField(ui::ctl::kParallax, c.field);
        app.dlg().SaveSettings();
        EXPECT_EQ(test::ReadText(IniPath(app)), kHeader + positions + "IDC_FUNCNONE\nLAYOUT COLUMNS\n" + c.lines);
        HeadlessApp next;
        test::WriteText(IniPath(next), test::ReadText(IniPath(app)));
        next.dlg().LoadSettings();
        EXPECT_EQ(next.dlg().AlignOn(), c.align);
    }
}

TEST(Settings, FunctionFromTheFile) {
    HeadlessApp app;
    // Both buttons come on, but one function is in effect: Duplicate, which has the lower id
    // although the file names Overwrite first.
    test::WriteText(IniPath(app), kHeader + kPositions + "IDC_FUNCOVERWRITE\nIDC_FUNCDUPLICATE\n");
    app.dlg().LoadSettings();
    EXPECT_EQ(app.services().function(), ops::kFunctionDuplicate);

    // A readable file that names no function leaves it unselected. Average is the choice for a
    // file that is missing or cannot be read, not a default for this case.
    HeadlessApp none;
    test::WriteText(IniPath(none), kHeader + kPositions);
    none.dlg().LoadSettings();
    EXPECT_EQ(none.services().function(), ops::kFunctionUnselected);
}

TEST(Settings, DisplayKeywordsShowTheirWindows) {
    HeadlessApp app;
    test::WriteText(IniPath(app), kHeader + kPositions + "IDC_DISPLAYFRAME2\n");
    app.dlg().LoadSettings();
    EXPECT_FALSE(app.slot(ops::kSlotComposite).visible);
    EXPECT_FALSE(app.slot(ops::kSlotImage1).visible);
    EXPECT_TRUE(app.slot(ops::kSlotImage2).visible);
    EXPECT_EQ(app.slot(ops::kSlotImage2).title, "Frame 2");  // no image yet
}

TEST(Settings, PlaceRectClampsToTheWorkArea) {
    const platform::Rect work{0, 0, 1920, 1023};
    struct Case {
        const char* name;
        int left, top, right, bottom;
        platform::Rect placed;
    };
    const Case cases[] = {
        {"inside", 100, 50, 631, 360, {100, 50, 632, 361}},
        {"beyond the right edge", 1800, 50, 2331, 360, {1389, 50, 1921, 361}},
        {"below the bottom", 5, 2000, 6, 2001, {5, 1022, 7, 1024}},
        {"negative corner", -50, -50, -49, -49, {1, 1, 3, 3}},
        {"on the left and top edges", 0, 0, 1, 1, {0, 0, 2, 2}},
        {"just off the left and top edges", -1, -1, 0, 0, {1, 1, 3, 3}},
        {"larger than the area: top-left wins", -10, -10, 3000, 2000, {1, 1, 3012, 2012}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::Rect r = ui::PlaceRect(c.left, c.top, c.right, c.bottom, work);
        EXPECT_EQ(r.left, c.placed.left);
        EXPECT_EQ(r.top, c.placed.top);
        EXPECT_EQ(r.right, c.placed.right);
        EXPECT_EQ(r.bottom, c.placed.bottom);
    }
}

TEST(Settings, PositionsAreRestoredInsideTheWorkArea) {
    HeadlessApp app;
    const platform::Rect dialog = app.window().OuterRect();
    // In file order: the dialog too far right, Composite at a negative corner, Frame 1 too low,
    // and a line for Frame 2 that does not parse.
    test::WriteText(IniPath(app), kHeader + "1800 40\n-50 -50\n5 2000\nnot a number\n");
    app.dlg().LoadSettings();
    // The dialog moves left until its right edge lies on the work area's.
    EXPECT_EQ(app.window().OuterRect().left, 1920 - dialog.width());
    EXPECT_EQ(app.window().OuterRect().top, 40);
    EXPECT_EQ(app.window().OuterRect().width(), dialog.width());  // fixed size
    // A display window without an image is placed as a 2 x 2 rectangle, so the corner -50 -50
    // becomes 1 1 to 3 3.
    const auto composite = app.slot(ops::kSlotComposite);
    EXPECT_EQ(composite.outer.left, 1);
    EXPECT_EQ(composite.outer.top, 1);
    EXPECT_EQ(composite.outer.width(), 2);
    const auto image1 = app.slot(ops::kSlotImage1);
    EXPECT_EQ(image1.outer.top, 1022);  // its 2-pixel rectangle ends on the raised bottom
    EXPECT_EQ(image1.outer.bottom, 1024);
    // An unparsable line keeps the coordinates of the line before.
    const auto image2 = app.slot(ops::kSlotImage2);
    // Frame 2 therefore uses Frame 1's 5 2000, which clamps to the same 5 1022.
    EXPECT_EQ(image2.outer.left, 5);
    EXPECT_EQ(image2.outer.top, 1022);
}

// The largest and smallest positions a line can hold: the dialog keeps its size and lies inside
// the work area, and so does each display window's 2 × 2 rectangle (a position plus a size must
// not overflow).
TEST(Settings, ExtremePositionsStayInsideTheWorkArea) {
    // The two ends of the 32-bit int range, then a mix that sends the two axes to opposite ends.
    for (const char* line : {"2147483647 2147483647", "-2147483648 -2147483648", "2147483647 -2147483648"}) {
        SCOPED_TRACE(line);
        HeadlessApp app;
        const platform::Rect dialog = app.window().OuterRect();
        const std::string l = std::string(line) + "\n";
        test::WriteText(IniPath(app), kHeader + l + l + l + l);
        app.dlg().LoadSettings();
        const platform::Rect work = app.dlg().State().workArea;
        const platform::Rect placed = app.window().OuterRect();
        EXPECT_EQ(placed.width(), dialog.width());
        EXPECT_EQ(placed.height(), dialog.height());
        EXPECT_GE(placed.left, 1);
        EXPECT_GE(placed.top, 1);
        // A Rect ends one past its last pixel, and PlaceRect lets that end lie one past the work
        // area's, hence the + 1 here and the 1 as the lowest left and top.
        EXPECT_LE(placed.right, work.right + 1);
        EXPECT_LE(placed.bottom, work.bottom + 1);
        for (ops::FrameSlot slot : {ops::kSlotComposite, ops::kSlotImage1, ops::kSlotImage2}) {
            const platform::Rect outer = app.slot(slot).outer;
            EXPECT_EQ(outer.width(), 2);
            EXPECT_EQ(outer.height(), 2);
            EXPECT_GE(outer.left, 1);
            EXPECT_GE(outer.top, 1);
            EXPECT_LE(outer.right, work.right + 1);
            EXPECT_LE(outer.bottom, work.bottom + 1);
        }
    }
}

TEST(Settings, ShortFilesStopTheReadingAndGetTheirHeaderLinesWhenSaved) {
    HeadlessApp app;
    // Reading ends inside the header, so no position and no keyword is taken. The file does exist,
    // though, so Average is not switched on.
    test::WriteText(IniPath(app), "only one line");
    app.dlg().LoadSettings();
    EXPECT_EQ(CheckedButtons(app), std::vector<int>{});
    app.dlg().SetButton(ui::ctl::kFuncNone, true);
    app.dlg().SaveSettings();
    // Saving fills the header up to three lines: the one line gets the line end it lacked and two
    // empty lines follow. The positions are those held since before the load.
    EXPECT_EQ(test::ReadText(IniPath(app)), "only one line\n\n\n" + kPositions + "IDC_FUNCNONE\n");
}

TEST(Settings, SavingAfterTheFileWasDeletedReportsAndStillCloses) {
    HeadlessApp app;
    app.dlg().LoadSettings();
    // Loading has just created the file, so a failed removal would mean that the test has nothing
    // to show.
    ASSERT_EQ(std::remove(IniPath(app).c_str()), 0);
    app.backend().Click(ui::ctl::kSaveExit);
    EXPECT_EQ(app.errors(), std::vector<std::string>{"Error saving settings to file"});
    EXPECT_FALSE(test::PathExists(IniPath(app)));  // the writer never creates the file
    EXPECT_TRUE(app.window().closed);
}

TEST(Settings, TheFileCannotBeCreated) {
    HeadlessApp app;
    // A link into a folder that does not exist: neither opened nor created, even by root.
    ASSERT_EQ(symlink((app.configDir() + "/no/such/folder/x.ini").c_str(), IniPath(app).c_str()), 0);
    // A failed creation does not stop start-up: Average is still selected and the failure becomes
    // one message.
    app.dlg().LoadSettings();
    EXPECT_EQ(CheckedButtons(app), std::vector<int>{ui::ctl::kFuncAverage});
    EXPECT_EQ(app.errors(), std::vector<std::string>{"Error saving settings to file"});
}

// A FIFO in the file's place is neither waited on nor written into: the file can be neither read
// nor created, at start-up and at Save Exit alike.
TEST(Settings, AFifoInTheFilesPlaceIsAFileThatCannotBeRead) {
    HeadlessApp app;
    // Opening a FIFO normally blocks until its other end is opened, so a plain open of this path
    // would hang the test.
    const test::ScopedFifo fifo(IniPath(app));
    app.dlg().LoadSettings();
    EXPECT_EQ(CheckedButtons(app), std::vector<int>{ui::ctl::kFuncAverage});
    EXPECT_EQ(app.errors(), std::vector<std::string>{"Error saving settings to file"});
    app.dlg().SaveSettings();
    // The messages add up: one from the load and one from the save.
    EXPECT_EQ(app.errors(), (std::vector<std::string>{"Error saving settings to file", "Error saving settings to file"}));
    struct stat st;
    // lstat looks at the entry itself, so a FIFO replaced by a regular file or a link would show.
    ASSERT_EQ(lstat(IniPath(app).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Runs SettingsFolder with the three variables set as given (nullptr: unset).
bool FolderFor(const char* own, const char* xdg, const char* home, std::string& folder, std::string* why = nullptr) {
    auto set = [](const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    };
    set("VELLAMORIX_CONFIG_DIR", own);
    set("XDG_CONFIG_HOME", xdg);
    set("HOME", home);
    std::string error;
    const bool found = platform::SettingsFolder(folder, error);
    if (why) *why = error;
    return found;
}

TEST(Settings, TheFolderComesFromTheEnvironmentAndIsCreatedPrivate) {
    HeadlessApp app;  // restores VELLAMORIX_CONFIG_DIR afterwards
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    test::TempDir dir;
    std::string folder;

    ASSERT_TRUE(FolderFor((dir / "own/deeper").c_str(), (dir / "xdg").c_str(), dir.path().c_str(), folder));
    EXPECT_EQ(folder, dir / "own/deeper");
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(FolderFor("", (dir / "xdg").c_str(), dir.path().c_str(), folder));
    EXPECT_EQ(folder, dir / "xdg/vellamorix");

    ASSERT_TRUE(FolderFor(nullptr, "relative/xdg", dir.path().c_str(), folder));
    EXPECT_EQ(folder, dir / ".config/vellamorix");
    EXPECT_TRUE(test::PathExists(folder));

    EXPECT_FALSE(FolderFor(nullptr, nullptr, nullptr, folder));
    // A file where the folder or one of its parents should be is named as such.
    test::WriteText(dir / "plainfile", "x");
    std::string why;
    EXPECT_FALSE(FolderFor((dir / "plainfile/deeper").c_str(), nullptr, nullptr, folder, &why));
    EXPECT_EQ(why, "'" + (dir / "plainfile") + "' is not a folder");
    EXPECT_FALSE(FolderFor((dir / "plainfile").c_str(), nullptr, nullptr, folder, &why));
    EXPECT_EQ(why, "'" + (dir / "plainfile") + "' is not a folder");

    // Start-up without a usable folder says why, to the backend too (a desktop shows it in a box),
    // and ends the program with exit code 1.
    EXPECT_EQ(test::ExitCodeOf([&] { app.dlg().LoadSettings(); }), 1);
    EXPECT_EQ(app.backend().startFailures,
              std::vector<std::string>{"vellamorix: the settings folder cannot be found: '" + (dir / "plainfile") +
                                       "' is not a folder"});
    if (savedHome) setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace vx
