// The main dialog's handlers on the in-memory backend: Browse, dropped files, context help, the
// Help button, the window menu, Enter and Esc, and the clean-up; the help file reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch/options.h"
#include "ops/layout.h"
#include "platform/error_box.h"
#include "platform/headless/console_backend.h"
#include "platform/help_file.h"
#include "support/files.h"
#include "support/headless_app.h"
#include "support/images.h"
#include "ui/dialog_templates.h"
#include "ui/main_dlg.h"

namespace vx {
namespace {

using test::RecordingBackend;
using platform::Point;
using test::HeadlessApp;

// A client point at a position in dialog units.
Point At(int x, int y) { return {platform::DialogUnitsToPixelsX(x), platform::DialogUnitsToPixelsY(y)}; }

const std::string kHelpFile = std::string(VX_SOURCE_DIR) + "/res/Vellamorix.hlp";

TEST(MainDialog, ControlAtFindsNumberedControlsAndTakesGroupBoxesAsTheDialog) {
    RecordingBackend backend(ui::ProgramTemplates());
    const struct {
        Point at;
        int id;
    } cases[] = {
        {At(100, 4), ui::ctl::kEditComposite},  {At(100, 20), ui::ctl::kEditImage1},
        {At(100, 36), ui::ctl::kEditImage2},    {At(320, 20), ui::ctl::kBrowseImage1},
        {At(10, 20), ui::ctl::kLabelImage1},    {At(305, 21), ui::ctl::kClearImage1},
        {At(305, 37), ui::ctl::kClearImage2},   {At(20, 60), ui::ctl::kDisplayComposite},  // inside "Displays"
        {At(20, 115), ui::ctl::kFuncNone},      {At(100, 150), ui::ctl::kMessages},
        {At(5, 50), 0},                     {At(10, 100), 0},  // group boxes' own area
        {At(100, 160), 0},                  {At(345, 160), 0},  // empty area
        {At(60, 0), ui::ctl::kEditComposite},   {At(59, 0), 0},     // left edge inclusive
        {{-5, -5}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(backend.dialog.ControlAt(c.at), c.id) << c.at.x << "," << c.at.y;
}

TEST(MainDialog, InitialisationAddsTheAboutItemAndTheIcon) {
    HeadlessApp app;
    using Item = std::pair<int, std::string>;
    EXPECT_EQ(app.window().windowMenu, (std::vector<Item>{{0, ""}, {16, "&About Vellamorix..."}}));
    EXPECT_EQ(app.window().icon, 128);
    EXPECT_EQ(app.window().title, "Vellamorix 1.3");
}

TEST(MainDialog, WindowMenuAboutOpensANewBoxEachTimeAndOtherCommandsNone) {
    HeadlessApp app;
    app.backend().ChooseWindowMenu(16);
    app.backend().ChooseWindowMenu(16 | 0x3);  // the low four bits are ignored
    EXPECT_EQ(app.backend().aboutBoxes, (std::vector<std::string>{"1.3", "1.3"}));
    app.backend().ChooseWindowMenu(0xF020);  // minimise: the platform's own
    app.backend().ChooseWindowMenu(32);
    app.backend().Click(16);  // not a control: the About box is a window-menu command only
    EXPECT_EQ(app.aboutBoxes(), 2);
}

TEST(MainDialog, DropOnAFieldReplacesItsNameAndLosesTextTypedElsewhere) {
    HeadlessApp app;
    test::TempDir dir;
    const std::string file = dir / "B_2.BMP";
    test::WriteImageFile(file, test::TaggedImage(7, 5, 1));
    app.dlg().image1Name = "OLD1";
    app.services().ShowNames();
    app.TypeField(ui::ctl::kEditImage1, "typed1");
    app.TypeField(ui::ctl::kEditImage2, "typed2");
    app.backend().DropFiles(At(100, 36), {file});
    EXPECT_EQ(app.dlg().image2Name, file);
    EXPECT_EQ(app.field(ui::ctl::kEditImage2), file);
    EXPECT_EQ(app.field(ui::ctl::kEditImage1), "OLD1");  // typed text not taken
    EXPECT_EQ(app.dlg().image1Name, "OLD1");
    EXPECT_EQ(app.slot(ops::kSlotImage2).title, "Image 2 (7x5x24)");
    EXPECT_TRUE(app.errors().empty());

    app.TypeField(ui::ctl::kEditImage1, "typed again");  // a C button does not take the fields either
    app.backend().Click(ui::ctl::kClearComposite);
    EXPECT_EQ(app.field(ui::ctl::kEditImage1), "OLD1");
}

TEST(MainDialog, DropsThatAreIgnored) {
    const struct {
        const char* what;
        Point at;
    } cases[] = {
        {"label", At(10, 20)},       {"Browse button", At(320, 20)}, {"C button", At(305, 21)},
        {"group box", At(5, 50)},    {"empty area", At(100, 160)},   {"switch", At(20, 60)},
    };
    for (const auto& c : cases) {
        HeadlessApp app;
        app.dlg().image1Name = "KEEP";
        app.services().ShowNames();
        app.backend().DropFiles(c.at, {"/tmp/X.BMP"});
        EXPECT_EQ(app.dlg().image1Name, "KEEP") << c.what;
        EXPECT_EQ(app.dlg().compositeName, "") << c.what;
        EXPECT_EQ(app.slot(ops::kSlotImage1).imagesInstalled, 0) << c.what;
        EXPECT_TRUE(app.errors().empty()) << c.what;
    }
    HeadlessApp app;  // a field disabled by a run in progress
    app.dlg().EnableControl(ui::ctl::kEditImage1, false);
    app.backend().DropFiles(At(100, 20), {"/tmp/X.BMP"});
    EXPECT_EQ(app.dlg().image1Name, "");
    EXPECT_EQ(app.slot(ops::kSlotImage1).imagesInstalled, 0);
}

// Two files dropped, or none: the later r of an option line runs (or not) a compose of two files.
TEST(MainDialog, SeveralFilesDroppedReportOnceSetExitCode6AndStopLaterRuns) {
    for (int dropped : {2, 1}) {
        HeadlessApp app;
        test::TempDir dir;
        test::WriteImageFile(dir / "A_1.BMP", test::TaggedImage(4, 2, 1));
        test::WriteImageFile(dir / "A_2.BMP", test::TaggedImage(4, 2, 2));
        const std::vector<std::string> paths(static_cast<size_t>(dropped), dir / "A_1.BMP");
        app.backend().DropFiles(At(100, 4), paths);
        if (dropped == 2) {
            EXPECT_EQ(app.errors(), std::vector<std::string>{"Only one name at a time fits here"});
            EXPECT_EQ(app.state().exitCode, 6);
            EXPECT_EQ(app.dlg().compositeName, "");
            EXPECT_EQ(app.slot(ops::kSlotComposite).imagesInstalled, 0);
        } else {
            EXPECT_EQ(app.dlg().compositeName, dir / "A_1.BMP");
        }
        std::string line = "fc" + dir / "A_C.BMP" + " f1" + dir / "A_1.BMP" + " f2" + dir / "A_2.BMP" + " ti r";
        ApplyOptions(app.services(), line);
        EXPECT_EQ(test::PathExists(dir / "A_C.BMP"), dropped == 1) << dropped;
    }
}

TEST(MainDialog, DroppedOrChosenPathsOver255CharactersAreRefused) {
    test::TempDir dir;
    for (size_t length : {255u, 256u}) {
        const std::string path = dir / test::LongFileName(dir, length);
        ASSERT_EQ(path.size(), length);
        HeadlessApp app;
        app.dlg().image1Name = "KEEP";
        app.services().ShowNames();
        app.backend().DropFiles(At(100, 20), {path});
        app.backend().fileAnswers.push_back(RecordingBackend::Choose(path, 1));
        app.backend().Click(ui::ctl::kBrowseImage2);
        if (length == 255) {
            EXPECT_EQ(app.dlg().image1Name, path);
            EXPECT_EQ(app.dlg().image2Name, path);
        } else {
            EXPECT_EQ(app.dlg().image1Name, "KEEP");
            EXPECT_EQ(app.dlg().image2Name, "");
            const std::string refused = "A name of more than 255 characters does not fit here";
            EXPECT_EQ(app.errors(), (std::vector<std::string>{refused, refused}));
        }
    }
}

TEST(MainDialog, BrowseOffersTheTypedNameTheButtonsFiltersAndRemembersTheFilter) {
    HeadlessApp app;
    RecordingBackend& b = app.backend();
    app.TypeField(ui::ctl::kEditComposite, "/x/typed.cmd");
    b.fileAnswers = {RecordingBackend::Choose("/y/NEW.IFL", 6), RecordingBackend::CancelFile()};
    b.Click(ui::ctl::kBrowseComposite);
    b.Click(ui::ctl::kBrowseComposite);
    b.fileAnswers = {RecordingBackend::Choose("/y/new-name.jpg", 2)};  // need not exist
    b.Click(ui::ctl::kBrowseImage1);
    b.Click(ui::ctl::kBrowseImage2);  // unscripted: cancelled
    ASSERT_EQ(b.fileDialogs.size(), 4u);
    EXPECT_EQ(b.unscriptedFileDialogs, 1);

    const auto& first = b.fileDialogs[0];
    EXPECT_EQ(first.title, "Composite File");
    EXPECT_EQ(first.fileName, "/x/typed.cmd");
    EXPECT_EQ(first.filterIndex, 1);
    // Each field's Browse offers what it takes: stereo sources where one can stand (the Composite
    // and Image 1), image lists in every field, command files in the Composite's.
    using Filters = std::vector<std::pair<std::string, std::string>>;
    const std::pair<std::string, std::string> stereo{"Stereo (mpo, jps, pns)", "*.mpo;*.jps;*.pns"};
    const std::pair<std::string, std::string> list{"IFL File", "*.ifl"};
    const Filters image1 = {{"All Files", "*.*"},   {"Jpg (jpg)", "*.jpg;*.jpeg"}, {"Bmp (bmp)", "*.bmp"},
                            {"Targa (tga)", "*.tga"}, {"Png (png)", "*.png"},        stereo,
                            list};
    const Filters image2 = {{"All Files", "*.*"},   {"Jpg (jpg)", "*.jpg;*.jpeg"}, {"Bmp (bmp)", "*.bmp"},
                            {"Targa (tga)", "*.tga"}, {"Png (png)", "*.png"},        list};
    const Filters composite = {{"All Files", "*.*"},   {"Jpg (jpg)", "*.jpg;*.jpeg"}, {"Bmp (bmp)", "*.bmp"},
                               {"Targa (tga)", "*.tga"}, {"Command File", "*.cmd"},    list,
                               {"Png (png)", "*.png"},   stereo};
    EXPECT_EQ(first.filters, composite);
    EXPECT_EQ(b.fileDialogs[1].fileName, "/y/NEW.IFL");
    EXPECT_EQ(b.fileDialogs[1].filterIndex, 6);  // the filter last chosen with this button
    EXPECT_EQ(b.fileDialogs[2].title, "Image 1 File");
    EXPECT_EQ(b.fileDialogs[2].filters, image1);
    EXPECT_EQ(b.fileDialogs[2].filterIndex, 1);  // each button keeps its own
    EXPECT_EQ(b.fileDialogs[3].title, "Image 2 File");
    EXPECT_EQ(b.fileDialogs[3].filters, image2);

    EXPECT_EQ(app.dlg().compositeName, "/y/NEW.IFL");
    EXPECT_EQ(app.field(ui::ctl::kEditComposite), "/y/NEW.IFL");
    EXPECT_EQ(app.dlg().image1Name, "/y/new-name.jpg");
    EXPECT_EQ(app.dlg().image2Name, "");
}

TEST(MainDialog, BrowseCancelKeepsTheNameAndReloadsTheDisplay) {
    HeadlessApp app;
    test::TempDir dir;
    const std::string file = dir / "A_1.BMP";
    test::WriteImageFile(file, test::TaggedImage(6, 3, 1));
    app.dlg().image1Name = file;
    app.services().ShowNames();
    app.backend().fileAnswers = {RecordingBackend::CancelFile()};
    app.backend().Click(ui::ctl::kBrowseImage1);
    EXPECT_EQ(app.dlg().image1Name, file);
    EXPECT_EQ(app.slot(ops::kSlotImage1).imagesInstalled, 1);
    EXPECT_EQ(app.slot(ops::kSlotImage1).title, "Image 1 (6x3x24)");
    EXPECT_EQ(app.backend().fileDialogs[0].filterIndex, 1);
}

TEST(MainDialog, AFullLengthNameStartsTheFileDialogCutTo255) {
    HeadlessApp app;
    const std::string name(256, 'N');
    // Longer than a user may type: only a name the program showed can be this long.
    app.window().SetControlText(ui::ctl::kEditImage2, name);
    app.backend().fileAnswers = {RecordingBackend::CancelFile()};
    app.backend().Click(ui::ctl::kBrowseImage2);
    EXPECT_EQ(app.backend().fileDialogs[0].fileName, name.substr(0, 255));
    EXPECT_EQ(app.dlg().image2Name, name);  // cancelled: the taken name stays whole
}

TEST(MainDialog, RightClickShowsTheControlsTopicAndOnTheDialogTheWindowMenu) {
    HeadlessApp app;
    app.dlg().UseHelpFile(kHelpFile);
    RecordingBackend& b = app.backend();
    b.RightClick(At(100, 150));
    ASSERT_EQ(b.helpPopups.size(), 1u);
    EXPECT_EQ(b.helpPopups[0].file, kHelpFile);
    EXPECT_EQ(b.helpPopups[0].context, 1019u);
    EXPECT_TRUE(b.helpPopups[0].found);
    EXPECT_NE(b.helpPopups[0].text, "");
    const Point p = At(100, 150);
    EXPECT_EQ(b.helpPopups[0].screen.x, b.dialog.outer.left + platform::kFrameAllowance.left + p.x);
    EXPECT_EQ(b.helpPopups[0].screen.y, b.dialog.outer.top + platform::kFrameAllowance.top + p.y);

    b.RightClick(At(100, 160));  // empty area
    b.RightClick(At(5, 50));     // group box
    EXPECT_EQ(b.helpPopups.size(), 1u);
    EXPECT_EQ(b.windowMenuOpened, 2);
    EXPECT_TRUE(app.notices().empty());
}

TEST(MainDialog, HelpButtonOpensTheMainTopicAndAMissingFileGetsTheEnginesNotice) {
    HeadlessApp app;
    app.dlg().UseHelpFile(kHelpFile);
    app.backend().Click(ui::ctl::kHelp);
    ASSERT_EQ(app.backend().helpTopics.size(), 1u);
    EXPECT_EQ(app.backend().helpTopics[0].context, 0x20066u);
    EXPECT_EQ(app.backend().helpTopics[0].text.rfind("Vellamorix builds a Composite", 0), 0u);

    test::TempDir dir;
    app.dlg().UseHelpFile(dir / "Vellamorix.hlp");
    app.backend().Click(ui::ctl::kHelp);
    app.backend().RightClick(At(100, 4));
    EXPECT_FALSE(app.backend().helpTopics[1].found);
    EXPECT_FALSE(app.backend().helpPopups[0].found);
    EXPECT_EQ(app.notices().size(), 2u);
    EXPECT_TRUE(app.errors().empty());  // the engine's notice, not the error box
}

TEST(MainDialog, EnterRunsExecute) {
    HeadlessApp app;
    test::TempDir dir;
    test::WriteImageFile(dir / "A_1.BMP", test::TaggedImage(4, 2, 1));
    test::WriteImageFile(dir / "A_2.BMP", test::TaggedImage(4, 2, 2));
    app.TypeField(ui::ctl::kEditImage1, dir / "A_1.BMP");
    app.TypeField(ui::ctl::kEditImage2, dir / "A_2.BMP");
    app.backend().Click(ui::ctl::kFuncInsert);
    app.backend().PressEnter();
    EXPECT_TRUE(test::PathExists(dir / "A_1_C.BMP"));
    EXPECT_TRUE(app.errors().empty());
}

class MainDialogRun : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetProcessState();
        setenv("VELLAMORIX_CONFIG_DIR", m_config.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("VELLAMORIX_CONFIG_DIR"); }
    test::TempDir m_config;
};

TEST_F(MainDialogRun, EscClosesWithoutSavingSaveExitSavesAndBothQuitHelp) {
    for (bool save : {false, true}) {
        RecordingBackend backend(ui::ProgramTemplates());
        backend.whileOpen = [&] {
            backend.Click(ui::ctl::kVerifySave);
            save ? backend.Click(ui::ctl::kSaveExit) : backend.PressEsc();
        };
        test::RunStartup(backend, {});
        const std::string ini = test::ReadText(m_config / "Vellamorix.ini");
        EXPECT_EQ(ini.find("IDC_VERIFYSAVE") != std::string::npos, save) << ini;
        EXPECT_TRUE(backend.dialog.closed);
        EXPECT_EQ(backend.dialog.closedOk, save);
        EXPECT_EQ(backend.helpQuits, 1);
        for (const auto& d : backend.displays) EXPECT_TRUE(d->destroyed);
    }
}

// A display refresh of a name that is no file yet (a new output name, a wildcard) shows the
// placeholder without a message; a file that is there but damaged still reports.
TEST(MainDialog, RefreshOfANameThatIsNoFileShowsThePlaceholderQuietly) {
    test::TempDir dir;
    test::WriteText(dir / "BAD.BMP", "BM is not a bitmap");
    const struct {
        std::string name;
        size_t errors;
    } cases[] = {{dir / "NEW_C.BMP", 0}, {dir / "*_1.BMP", 0}, {dir / "P?.BMP", 0}, {dir / "bad.bmp", 1}};
    for (const auto& c : cases) {
        HeadlessApp app;
        app.dlg().compositeName = c.name;
        app.dlg().LoadSlotImage(ops::kSlotComposite);
        EXPECT_EQ(app.errors().size(), c.errors) << c.name;
        EXPECT_EQ(app.slot(ops::kSlotComposite).title, "Composite (10x10x24)") << c.name;
    }
}

// Esc during a wildcard run asks; Yes ends the run after the job under way with "Stopped", No
// lets it go on; the dialog stays open either way, and Esc after the run closes it.
TEST(MainDialog, EscDuringARunAsksWhetherToStopAfterTheJobUnderWay) {
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop);
        test::TempDir dir;
        for (const char* pair : {"P", "Q", "R"})
            for (int frame : {1, 2})
                test::WriteImageFile(dir / (std::string(pair) + "_" + std::to_string(frame) + ".BMP"),
                                     test::TaggedImage(6, 4, frame));
        HeadlessApp app;
        app.dlg().SetButton(ui::ctl::kFuncInsert, true);
        app.TypeField(ui::ctl::kEditImage1, dir / "*_1.BMP");
        app.ScriptAnswers({stop ? platform::Answer::Yes : platform::Answer::No});
        bool pressed = false;
        auto& onProgress = app.window().onProgress;
        const auto record = onProgress;
        onProgress = [&](int position) {
            record(position);
            if (pressed) return;
            pressed = true;  // in the first job
            app.backend().PressEsc();
        };
        app.backend().Click(ui::ctl::kExecute);
        onProgress = record;
        EXPECT_EQ(app.questions(), std::vector<std::string>{"Stop the run after the current job?"});
        EXPECT_FALSE(app.window().closed);
        int made = 0;
        for (const char* pair : {"P", "Q", "R"}) made += test::PathExists(dir / (std::string(pair) + "_1_C.BMP"));
        EXPECT_EQ(made, stop ? 1 : 3);
        EXPECT_EQ(app.messageLine(), stop ? "Stopped" : "Finished");
        EXPECT_FALSE(app.state().stopRequested);
        app.backend().PressEsc();
        EXPECT_TRUE(app.window().closed);
    }
}

TEST(HelpFile, TopicsByDecimalOrHexNumber) {
    test::TempDir dir;
    const std::string path = dir / "T.hlp";
    test::WriteText(path,
                    "lead text\n[0x20066]\r\n\r\nMain line one\r\n\r\nMain line two\r\n\r\n"
                    "[1019]\nMessages\n\n\n[12x]\nstill 1019\n[ 7]\n[4294967296]\n[00]\nzero\n");
    const struct {
        uint32_t context;
        platform::HelpLookup result;
        const char* text;
    } cases[] = {
        {0x20066, platform::HelpLookup::Found, "Main line one\n\nMain line two\n"},
        {1019, platform::HelpLookup::Found, "Messages\n\n\n[12x]\nstill 1019\n[ 7]\n[4294967296]\n"},
        {0, platform::HelpLookup::Found, "zero\n"},
        {7, platform::HelpLookup::NoTopic, ""},
        {1000, platform::HelpLookup::NoTopic, ""},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(platform::ReadHelpTopic(path, c.context, text), c.result) << c.context;
        EXPECT_EQ(text, c.text) << c.context;
    }
    std::string text;
    EXPECT_EQ(platform::ReadHelpTopic(dir / "none.hlp", 1019, text), platform::HelpLookup::NoFile);
}

TEST(HelpFile, EveryControlOfTheMainDialogHasATopic) {
    const platform::DialogTemplate& t = ui::MainDialogTemplate();
    for (size_t i = 0; i < t.controlCount; ++i) {
        if (t.controls[i].id < 0) continue;
        std::string text;
        EXPECT_EQ(platform::ReadHelpTopic(kHelpFile, static_cast<uint32_t>(t.controls[i].id), text),
                  platform::HelpLookup::Found)
            << t.controls[i].id;
    }
}

// The Layout topic names every layout the drop-down offers, so the help and the table stay one.
TEST(HelpFile, TheLayoutTopicNamesEveryLayout) {
    std::string text;
    ASSERT_EQ(platform::ReadHelpTopic(kHelpFile, ui::ctl::kLayout, text), platform::HelpLookup::Found);
    for (char& c : text)
        if (c == '\n') c = ' ';
    std::string flat;  // runs of spaces as one, as a line break between two words reads
    for (char c : text)
        if (c != ' ' || flat.empty() || flat.back() != ' ') flat.push_back(c);
    for (const ops::Layout& layout : ops::Layouts()) EXPECT_NE(flat.find(layout.name), std::string::npos) << layout.name;
    ASSERT_EQ(platform::ReadHelpTopic(kHelpFile, ui::ctl::kSwapEyes, text), platform::HelpLookup::Found);
}

// The Layout drop-down lists the table's layouts in order and starts at rows, the Swap eyes
// switch off; a user's choice and click set them, and the option tokens and the settings set
// them directly.
TEST(MainDialog, LayoutDropDownAndSwapEyesSwitch) {
    HeadlessApp app;
    std::vector<std::string> names;
    for (const ops::Layout& layout : ops::Layouts()) names.push_back(layout.name);
    EXPECT_EQ(app.window().controls[ui::ctl::kLayout].choices, names);
    EXPECT_EQ(app.window().ChoiceIndex(ui::ctl::kLayout), 0);
    EXPECT_EQ(app.field(ui::ctl::kLayout), "");
    EXPECT_EQ(app.dlg().Layout(), ops::LayoutSetting{});

    app.backend().Choose(ui::ctl::kLayout, 3);
    app.backend().Click(ui::ctl::kSwapEyes);
    EXPECT_EQ(app.dlg().Layout(), (ops::LayoutSetting{ops::Layouts()[3].id, true}));
    app.dlg().SetLayout({ops::LayoutId::AmberBlue, false});
    EXPECT_EQ(app.window().ChoiceIndex(ui::ctl::kLayout), static_cast<int>(names.size()) - 1);
    EXPECT_FALSE(app.checked(ui::ctl::kSwapEyes));

    // A disabled drop-down (while a run is under way) takes no choice.
    app.dlg().EnableInputs(false);
    app.backend().Choose(ui::ctl::kLayout, 0);
    EXPECT_EQ(app.dlg().Layout().id, ops::LayoutId::AmberBlue);
}

// The Align switch starts off and the Parallax field at 0; a user's click and typing set them,
// the option tokens and the settings set them directly (auto shown as such), and neither takes
// the user's input while a run holds them.
TEST(MainDialog, AlignSwitchAndParallaxField) {
    HeadlessApp app;
    EXPECT_FALSE(app.dlg().AlignOn());
    EXPECT_EQ(app.field(ui::ctl::kParallax), "0");
    ops::ParallaxSetting setting;
    std::string text;
    app.backend().Click(ui::ctl::kAlign);
    app.TypeField(ui::ctl::kParallax, "+25");
    EXPECT_TRUE(app.dlg().AlignOn());
    EXPECT_TRUE(app.dlg().Parallax(setting, text));
    EXPECT_EQ(setting, (ops::ParallaxSetting{false, 25}));
    app.dlg().SetParallax({true, 0});
    EXPECT_EQ(app.field(ui::ctl::kParallax), "auto");
    app.TypeField(ui::ctl::kParallax, "left");
    EXPECT_FALSE(app.dlg().Parallax(setting, text));
    EXPECT_EQ(setting, ops::ParallaxSetting{});
    EXPECT_EQ(text, "left");

    app.dlg().EnableInputs(false);
    app.backend().Click(ui::ctl::kAlign);
    EXPECT_TRUE(app.dlg().AlignOn());
    EXPECT_FALSE(app.enabled(ui::ctl::kParallax));
}

TEST(HelpFile, TheConsolePrintsTheTopicAndReportsAMissingOne) {
    FILE* in = std::tmpfile();
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    {
        platform::headless::ConsoleBackend backend(ui::ProgramTemplates(), in, out, err, false);
        backend.ShowHelpPopup(kHelpFile, ui::ctl::kMessages, {0, 0});
        backend.ShowHelpTopic(kHelpFile, 999);
    }
    std::string expected;
    ASSERT_EQ(platform::ReadHelpTopic(kHelpFile, ui::ctl::kMessages, expected), platform::HelpLookup::Found);
    const auto text = [](FILE* f) {
        std::rewind(f);
        std::string s;
        for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
        return s;
    };
    EXPECT_EQ(text(out), expected);
    EXPECT_EQ(text(err), platform::HelpNotice(platform::HelpLookup::NoTopic, kHelpFile, 999) + "\n");
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
}  // namespace vx
