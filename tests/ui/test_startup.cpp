// Start-up on the in-memory backend, and the console flavour that vellamorix-cli uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "image/format_registry.h"
#include "platform/error_box.h"
#include "platform/headless/console_backend.h"
#include "support/files.h"
#include "support/headless_app.h"
#include "ui/dialog_templates.h"
#include "ui/main_dlg.h"
#include "ui/startup.h"

namespace vx {
namespace {

// A fresh settings folder and process state for one start.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetProcessState();
        setenv("VELLAMORIX_CONFIG_DIR", m_config.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("VELLAMORIX_CONFIG_DIR"); }
    std::string Ini() const { return m_config / "Vellamorix.ini"; }

    test::TempDir m_config;
};

std::string FileText(FILE* f) {
    std::rewind(f);
    std::string text;
    int c;
    while ((c = std::fgetc(f)) != EOF) text.push_back(static_cast<char>(c));
    return text;
}

TEST_F(StartupTest, WithoutSettingsTheWindowsKeepTheirFirstPlacesAndTitles) {
    test::RecordingBackend backend(ui::ProgramTemplates());
    platform::ErrorRecorder errors;
    std::string title;
    bool keepRunning = false;
    batch::RunState state;
    backend.whileOpen = [&] {
        title = backend.dialog.title;
        keepRunning = test::RunningDialog(backend).KeepRunning();
        state = test::RunningDialog(backend).State();
    };
    EXPECT_EQ(test::RunStartup(backend, {}), 0);

    EXPECT_EQ(title, "Vellamorix 1.3");
    EXPECT_TRUE(keepRunning);
    EXPECT_TRUE(state.showErrors);
    EXPECT_EQ(state.workArea.bottom, 1023);
    EXPECT_EQ(backend.messageLines, std::vector<std::string>{""});
    EXPECT_EQ(backend.dialog.cursor, platform::Cursor::Arrow);
    EXPECT_EQ(backend.dialog.focus, ui::ctl::kEditComposite);
    ASSERT_EQ(backend.displays.size(), 3u);
    const char* titles[3] = {"Composite Frame", "Frame 1", "Frame 2"};
    const int xs[3] = {10, 1, 10};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(backend.displays[i]->title, titles[i]);
        EXPECT_EQ(backend.displays[i]->outer.left, xs[i]);
        EXPECT_EQ(backend.displays[i]->outer.top, 0);
        EXPECT_FALSE(backend.display(i).hasImage);
        EXPECT_TRUE(backend.displays[i]->destroyed);  // the dialog's clean-up
    }
    // Closed the way Esc closes it: the file is as its creation left it.
    EXPECT_FALSE(backend.dialog.closedOk);
    EXPECT_EQ(test::ReadText(Ini()), "Vellamorix version 1.3\n\n\n620 356\n10 0\n1 0\n10 0\nIDC_FUNCAVERAGE\n");
    EXPECT_TRUE(errors.messages.empty());
}

// A layout and swap eyes given on the command line last for that start; Save Exit keeps them for
// the next one, which a command line overrides again.
TEST_F(StartupTest, SaveExitKeepsTheLayoutForTheNextStart) {
    const auto start = [](const std::vector<std::string>& args, bool saveExit) {
        test::RecordingBackend backend(ui::ProgramTemplates());
        ops::LayoutSetting seen;
        backend.whileOpen = [&] {
            seen = test::RunningDialog(backend).Layout();
            if (saveExit) backend.Click(ui::ctl::kSaveExit);
        };
        EXPECT_EQ(test::RunStartup(backend, args), 0);
        return seen;
    };
    EXPECT_EQ(start({"lc", "s+"}, false), (ops::LayoutSetting{ops::LayoutId::Columns, true}));
    EXPECT_EQ(start({}, false), ops::LayoutSetting{});  // closed by Esc: nothing kept
    start({"lc", "s+"}, true);
    EXPECT_EQ(start({}, false), (ops::LayoutSetting{ops::LayoutId::Columns, true}));
    EXPECT_EQ(start({"ls", "s-"}, false), (ops::LayoutSetting{ops::LayoutId::SideBySide, false}));
    EXPECT_EQ(start({}, false), (ops::LayoutSetting{ops::LayoutId::Columns, true}));
}

TEST_F(StartupTest, SwitchesFromTheFileShowTheirWindowsWithTheImageNamedOnTheCommandLine) {
    test::TempDir dir;
    std::string name = dir / "PIC.BMP";
    const image::ImageBuffer image = image::ImageBuffer::Allocate(12, 8);
    ASSERT_TRUE(WriteImage(name, image, image::ErrorSink::Shown()));
    test::WriteText(Ini(), "h1\nh2\nh3\n100 100\n300 40\n2 3\n4 5\nIDC_DISPLAYCOMPOSITE\nIDC_FUNCNONE\n");

    test::RecordingBackend backend(ui::ProgramTemplates());
    platform::ErrorRecorder errors;
    bool shown[3] = {};
    std::string composite;
    backend.whileOpen = [&] {
        for (int i = 0; i < 3; ++i) shown[i] = backend.displays[i]->visible;
        composite = test::RunningDialog(backend).compositeName;
    };
    EXPECT_EQ(test::RunStartup(backend, {"fc" + name}), 0);
    EXPECT_TRUE(shown[0]);
    EXPECT_FALSE(shown[1]);
    EXPECT_FALSE(shown[2]);
    EXPECT_EQ(composite, name);
    EXPECT_EQ(backend.displays[0]->title, "Composite (12x8x24)");
    EXPECT_EQ(backend.displays[0]->outer.left, 300);
    EXPECT_EQ(backend.displays[1]->title, "Frame 1");  // switch off: still its first title
    EXPECT_EQ(backend.displays[0]->outer.width(), 12 + 8);
    EXPECT_EQ(backend.dialog.outer.left, 100);
    EXPECT_TRUE(backend.dialog.IsButtonChecked(ui::ctl::kFuncNone));
    EXPECT_TRUE(errors.messages.empty());
}

TEST_F(StartupTest, TheProgramFolderAndHelpFile) {
    test::RecordingBackend backend(ui::ProgramTemplates());
    std::string dirSeen, help;
    backend.whileOpen = [&] {
        ui::CMainDlg& dlg = test::RunningDialog(backend);
        dirSeen = dlg.ProgramDir();
        help = dlg.HelpPath();
    };
    test::RunStartup(backend, {});
    const char* build = std::getenv("VX_BUILD_DIR");
    if (build) {
        EXPECT_EQ(dirSeen, build);
    }
    EXPECT_EQ(help, dirSeen + "/Vellamorix.hlp");
}

TEST_F(StartupTest, AboutOptionShowsTheBoxAndEndsWithZero) {
    test::RecordingBackend backend(ui::ProgramTemplates());
    bool waited = false;
    backend.whileOpen = [&] { waited = true; };
    EXPECT_EQ(test::RunStartup(backend, {"?"}), 0);
    EXPECT_EQ(backend.aboutBoxes, std::vector<std::string>{"1.3"});
    EXPECT_TRUE(backend.dialog.closedOk);
    EXPECT_FALSE(waited);
}

TEST_F(StartupTest, AFailedCommandLineRunEndsWithoutShowingTheDialog) {
    test::TempDir dir;
    test::RecordingBackend backend(ui::ProgramTemplates());
    platform::ErrorRecorder errors;
    bool waited = false;
    backend.whileOpen = [&] { waited = true; };
    const int code = test::RunStartup(backend, {"fc" + (dir / "MISSING.JPG"), "tn", "r"});
    EXPECT_NE(code, 0);
    EXPECT_FALSE(waited);
    EXPECT_TRUE(backend.dialog.closed);
    EXPECT_FALSE(errors.messages.empty());
}

// Arguments that name files (a path from the root, a file: URI) are set apart from the option
// tokens, each list in its order; a refused argument leaves neither.
TEST(ProgramArguments, FileNamesAreSetApartFromTheTokens) {
    std::string storage[] = {"vellamorix", "ti", "/p/a_2.bmp", "f1x", "file:///p/a_1.bmp", "r", "./rel.bmp"};
    char* argv[] = {storage[0].data(), storage[1].data(), storage[2].data(), storage[3].data(),
                    storage[4].data(), storage[5].data(), storage[6].data()};
    const ui::ProgramArguments run = ui::ParseProgramArguments(7, argv);
    EXPECT_EQ(run.kind, ui::ProgramArguments::Kind::Run);
    EXPECT_EQ(run.tokens, (std::vector<std::string>{"ti", "f1x", "r", "./rel.bmp"}));
    EXPECT_EQ(run.files, (std::vector<std::string>{"/p/a_2.bmp", "file:///p/a_1.bmp"}));
    storage[6] = "-x";
    argv[6] = storage[6].data();
    const ui::ProgramArguments refused = ui::ParseProgramArguments(7, argv);
    EXPECT_EQ(refused.kind, ui::ProgramArguments::Kind::Refused);
    EXPECT_TRUE(refused.tokens.empty());
    EXPECT_TRUE(refused.files.empty());
}

TEST_F(StartupTest, ConsoleRulesAlwaysEndAfterTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        int code;
        bool errorLine;
    };
    const Case cases[] = {
        {{"ta"}, 0, false},
        {{"tn", "r"}, 2, true},         // "No files to work on!"
        {{"e-", "tn", "r"}, 2, false},  // hidden, still counted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        test::ResetProcessState();
        FILE* in = std::tmpfile();
        FILE* out = std::tmpfile();
        FILE* err = std::tmpfile();
        {
            // Standard error as a terminal: a start that runs no job draws no status line.
            struct Console : platform::headless::ConsoleBackend {
                using ConsoleBackend::ConsoleBackend;
                void WhileOpen() override { waited = true; }
                bool waited = false;
            } backend(ui::ProgramTemplates(), in, out, err, true);
            EXPECT_EQ(test::RunStartup(backend, c.args, true), c.code);
            EXPECT_FALSE(backend.waited);
            EXPECT_FALSE(backend.dialog.closedOk);  // like Esc: settings not written
        }
        EXPECT_EQ(FileText(err), c.errorLine ? "No files to work on!\n" : "");
        EXPECT_EQ(FileText(out), "");
        for (FILE* f : {in, out, err}) std::fclose(f);
    }
}

TEST(ConsoleBackend, QuestionsAreReadFromOneLineOfInput) {
    struct Case {
        const char* input;
        platform::Answer answer;
    };
    const Case cases[] = {
        {"y\n", platform::Answer::Yes},    {"YES\n", platform::Answer::Yes},
        {"n\r\n", platform::Answer::No},   {"No", platform::Answer::No},
        {"c\n", platform::Answer::Cancel}, {"yess\n", platform::Answer::Cancel},
        {" y\n", platform::Answer::Cancel}, {"", platform::Answer::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        FILE* in = std::tmpfile();
        FILE* out = std::tmpfile();
        FILE* err = std::tmpfile();
        std::fputs(c.input, in);
        std::rewind(in);
        {
            platform::headless::ConsoleBackend backend(ui::ProgramTemplates(), in, out, err, false);
            EXPECT_EQ(backend.AskQuestion("Save 'A.BMP'?"), c.answer);
        }
        // Answers from a file are not echoed: the question's line is ended for them.
        EXPECT_EQ(FileText(err), "Save 'A.BMP'? [y/n/c] \n");
        for (FILE* f : {in, out, err}) std::fclose(f);
    }
}

TEST(ConsoleBackend, ErrorsAboutBoxAndTheStatusLine) {
    FILE* in = std::tmpfile();
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    {
        platform::headless::ConsoleBackend backend(ui::ProgramTemplates(), in, out, err, true);
        platform::ReportError(1, "Error reading 'X.BMP'");
        platform::ReportError(0, "not shown");
        backend.ShowAboutBox("1.3");
        backend.dialog.SetControlText(ui::ctl::kMessages, "");  // outside a run: nothing drawn
        backend.dialog.SetCursor(platform::Cursor::Wait);  // a run is under way
        backend.dialog.SetControlText(ui::ctl::kMessages, "Executing....");
        backend.dialog.SetProgressPos(50);
        backend.dialog.SetProgressPos(50);  // unchanged: not drawn again
        backend.SetRunPosition(3, 500);     // a run of many jobs says how far it has come
        backend.SetRunPosition(0, 0);       // its end leaves the line as it was
        platform::ReportError(1, "ERROR");  // ends the status line first
    }
    EXPECT_EQ(FileText(out), "Vellamorix Version 1.3\n");
    EXPECT_EQ(FileText(err),
              "Error reading 'X.BMP'\n"
              "\rExecuting....   0%\x1b[K\rExecuting....  50%\x1b[K\r[3/500] Executing....  50%\x1b[K\n"
              "ERROR\n");
    for (FILE* f : {in, out, err}) std::fclose(f);
}

TEST(ConsoleBackend, KeepsNoHistoryOfTheStatus) {
    FILE* err = std::tmpfile();
    platform::headless::ConsoleBackend backend(ui::ProgramTemplates(), stdin, stdout, err, false);
    for (int i = 0; i < 1000; ++i) {
        backend.dialog.SetControlText(ui::ctl::kMessages, "Executing....");
        backend.dialog.SetProgressPos(i % 100);
    }
    EXPECT_EQ(backend.dialog.progressPos, 99);
    EXPECT_EQ(backend.dialog.ControlText(ui::ctl::kMessages), "Executing....");
    EXPECT_EQ(FileText(err), "");
    std::fclose(err);
}

}  // namespace
}  // namespace vx
