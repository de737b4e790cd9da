// The Execute driver: run kinds, their failure messages, match order, partners, lists and
// command files, observed through a dialog on the in-memory backend and real small BMP files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "batch/execute.h"
#include "batch/line_reader.h"
#include "batch/options.h"
#include "image/format_registry.h"
#include "platform/ascii.h"
#include "platform/file_handle.h"
#include "platform/fs.h"
#include "platform/pixel_block.h"
#include "support/files.h"
#include "support/headless_app.h"
#include "support/images.h"

namespace vx {
namespace {

using test::HeadlessApp;
using test::TempDir;
using test::WriteTaggedBmp;
using Strings = std::vector<std::string>;

// The files each job saved, from the message line, in order.
Strings Saved(HeadlessApp& app) {
    Strings saved;
    for (const std::string& m : app.messageLines())
        if (m.rfind("Saving '", 0) == 0) saved.push_back(m.substr(8, m.size() - 9));
    return saved;
}

std::string Upper(const std::string& s) { return platform::UpperAscii(s); }

const int kLockedControls[] = {
    ui::ctl::kFuncNone,      ui::ctl::kFuncDuplicate, ui::ctl::kFuncAverage,     ui::ctl::kFuncInsert,
    ui::ctl::kFuncOverwrite, ui::ctl::kDeleteSrc,     ui::ctl::kWarnOverwrite,   ui::ctl::kVerifySave,
    ui::ctl::kEditComposite, ui::ctl::kEditImage1,    ui::ctl::kEditImage2,      ui::ctl::kBrowseComposite,
    ui::ctl::kBrowseImage1,  ui::ctl::kBrowseImage2,  ui::ctl::kLayout,          ui::ctl::kSwapEyes,
    ui::ctl::kAlign,         ui::ctl::kParallax,      ui::ctl::kExecute};
const int kUntouchedControls[] = {ui::ctl::kDisplayComposite, ui::ctl::kDisplayFrame1, ui::ctl::kDisplayFrame2,
                                  ui::ctl::kClearComposite,   ui::ctl::kClearImage2,   ui::ctl::kClearImage1,
                                  ui::ctl::kHelp,             ui::ctl::kSaveExit};

bool AllLockedEnabled(HeadlessApp& app) {
    return std::all_of(std::begin(kLockedControls), std::end(kLockedControls), [&](int id) { return app.enabled(id); });
}

void Type(HeadlessApp& app, const std::string& composite, const std::string& image1, const std::string& image2) {
    app.TypeField(ui::ctl::kEditComposite, composite);
    app.TypeField(ui::ctl::kEditImage1, image1);
    app.TypeField(ui::ctl::kEditImage2, image2);
}

TEST(ReadBoundedLine, SplitsLinesAsTextFilesDo) {
    const std::string l255(255, 'x'), l256(256, 'y'), l5000(5000, 'z');
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::pair<batch::LineRead, std::string>> lines;
    };
    const Case cases[] = {
        {"empty file", "", {}},
        {"LF lines", "a\nb\n", {{batch::LineRead::Line, "a"}, {batch::LineRead::Line, "b"}}},
        {"CRLF lines", "a\r\nb\r\n", {{batch::LineRead::Line, "a"}, {batch::LineRead::Line, "b"}}},
        {"last line without line end", "a\nlast", {{batch::LineRead::Line, "a"}, {batch::LineRead::Line, "last"}}},
        {"empty line in the middle", "a\n\nb", {{batch::LineRead::Line, "a"}, {batch::LineRead::Line, ""}, {batch::LineRead::Line, "b"}}},
        {"a CR not before LF stays", "a\rb\n c \r", {{batch::LineRead::Line, "a\rb"}, {batch::LineRead::Line, " c \r"}}},
        {"255 characters", l255 + "\n", {{batch::LineRead::Line, l255}}},
        {"255 characters and CRLF", l255 + "\r\n", {{batch::LineRead::Line, l255}}},
        {"255 characters at the end", l255, {{batch::LineRead::Line, l255}}},
        {"256 characters", l256 + "\nb\n", {{batch::LineRead::TooLong, l256.substr(0, 255)}, {batch::LineRead::Line, "b"}}},
        {"256 characters and CRLF", l256 + "\r\n", {{batch::LineRead::TooLong, l256.substr(0, 255)}}},
        {"a long line is consumed whole", l5000 + "\r\nb", {{batch::LineRead::TooLong, l5000.substr(0, 255)}, {batch::LineRead::Line, "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        test::WriteText(dir / "f.txt", c.content);
        platform::UniqueFile file(std::fopen((dir / "f.txt").c_str(), "r"));
        ASSERT_TRUE(file);
        std::string line;
        for (const auto& [kind, text] : c.lines) {
            EXPECT_EQ(batch::ReadBoundedLine(file.get(), line), kind);
            EXPECT_EQ(line, text);
        }
        EXPECT_EQ(batch::ReadBoundedLine(file.get(), line), batch::LineRead::End);
    }
}

TEST(EnableControls, LocksTheInputControlsAndShowsTheWaitCursor) {
    HeadlessApp app;
    EnableControls(app.services(), false);
    for (int id : kLockedControls) EXPECT_FALSE(app.enabled(id)) << id;
    for (int id : kUntouchedControls) EXPECT_TRUE(app.enabled(id)) << id;
    EXPECT_EQ(app.cursor(), platform::Cursor::Wait);
    EnableControls(app.services(), true);
    EXPECT_TRUE(AllLockedEnabled(app));
    EXPECT_EQ(app.cursor(), platform::Cursor::Arrow);
}

// Runs refused before any job: the message, what the fields show afterwards, the run flag.
TEST(Execute, RefusedRuns) {
    const std::string kNoFile = "No such file or directory";
    const std::string kNotList = " is not an image list (.IFL) like the other names";
    const std::string longName(255, 'N');  // the longest a field takes; the derived Composite is longer
    struct Case {
        const char* what;
        int function;  // radio button, 0 for none
        Strings names; // as typed; {dir} stands for the test's folder
        Strings errors;
        Strings fieldsAfter;  // {dir} likewise; empty: the typed names
        bool keepRunning = true;
        const char* parallax = "0";  // typed into the Parallax field
    };
    const Case cases[] = {
        {"nothing to work on", ui::ctl::kFuncInsert, {"", "", ""}, {"No files to work on!"}, {}, true},
        {"command file missing", ui::ctl::kFuncInsert, {"{dir}/jobs.cmd", "a", "b"}, {"CMD FILE NOT Found: '{DIR}/JOBS.CMD': " + kNoFile}, {"", "a", "b"}, true},
        {"a .CMD pattern is a command file", ui::ctl::kFuncNone, {"{dir}/*.CMD", "", ""}, {"CMD FILE NOT Found: '{DIR}/*.CMD': " + kNoFile}, {"", "", ""}, true},
        {"wildcard split with Image 1", ui::ctl::kFuncNone, {"{dir}/*.BMP", "x.bmp", ""},
         {"Image 1 and Image 2 filenames must be blank"}, {}, true},
        {"wildcard split with Image 2", ui::ctl::kFuncAverage, {"{dir}/*.BMP", "", "x.bmp"},
         {"Image 1 and Image 2 filenames must be blank"}, {}, true},
        {"compose list and image", ui::ctl::kFuncInsert, {"", "a.ifl", "b.jpg"}, {"File type mismatch: 'B.JPG'" + kNotList}, {}, true},
        {"compose image and list", ui::ctl::kFuncInsert, {"", "a.jpg", "b.ifl"}, {"File type mismatch: 'A.JPG'" + kNotList}, {}, true},
        {"compose lists, image Composite", ui::ctl::kFuncOverwrite, {"c.jpg", "a.ifl", "b.ifl"}, {"File type mismatch: 'C.JPG'" + kNotList}, {}, true},
        {"split list and image", ui::ctl::kFuncNone, {"c.ifl", "x.jpg", ""}, {"File type mismatch: 'X.JPG'" + kNotList}, {}, true},
        {"split list, image Image 2", ui::ctl::kFuncDuplicate, {"c.ifl", "", "x.jpg"}, {"File type mismatch: 'X.JPG'" + kNotList}, {}, true},
        {"both frame lists missing", ui::ctl::kFuncInsert, {"", "{dir}/a.ifl", "{dir}/b.ifl"},
         {"IFL FILE1 NOT Found: '{DIR}/A.IFL': " + kNoFile, "IFL FILE2 NOT Found: '{DIR}/B.IFL': " + kNoFile}, {}, true},
        {"all three lists missing", ui::ctl::kFuncInsert, {"{dir}/c.ifl", "{dir}/a.ifl", "{dir}/b.ifl"},
         {"IFL FILE1 NOT Found: '{DIR}/A.IFL': " + kNoFile, "IFL FILE2 NOT Found: '{DIR}/B.IFL': " + kNoFile,
          "IFL FILE0 NOT Found: '{DIR}/C.IFL': " + kNoFile}, {}, true},
        {"split lists missing", ui::ctl::kFuncNone, {"{dir}/c.ifl", "{dir}/a.ifl", ""},
         {"IFL FILE0 NOT Found: '{DIR}/C.IFL': " + kNoFile, "IFL FILE1 NOT Found: '{DIR}/A.IFL': " + kNoFile}, {}, true},
        {"name of 256 characters", ui::ctl::kFuncInsert, {"", longName, "b.bmp"}, {"Name too long: '" + longName + "_C'"}, {}, false},
        {"parallax that is no number", ui::ctl::kFuncInsert, {"", "a.bmp", "b.bmp"},
         {"Parallax '12 px' is neither a whole number of pixels nor auto"}, {}, false, "12 px"},
        {"parallax with a fraction", ui::ctl::kFuncNone, {"{dir}/jobs.cmd", "", ""},
         {"Parallax '-0.5' is neither a whole number of pixels nor auto"}, {}, false, "-0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        HeadlessApp app;
        if (c.function) app.dlg().SetButton(c.function, true);
        auto expand = [&](std::string s) {
            const size_t at = s.find("{dir}");
            if (at != std::string::npos) s.replace(at, 5, dir.path());
            return s;
        };
        Strings typed;
        for (const std::string& n : c.names) typed.push_back(expand(n));
        Type(app, typed[0], typed[1], typed[2]);
        app.TypeField(ui::ctl::kParallax, c.parallax);
        // A control that only a run's end enables tells whether the run touched the controls.
        app.window().EnableControl(ui::ctl::kExecute, false);
        OnExecute(app.services());
        Strings errors;
        for (const std::string& e : c.errors) {
            std::string text = e;
            const size_t at = text.find("{DIR}");
            if (at != std::string::npos) text.replace(at, 5, Upper(dir.path()));
            errors.push_back(text);
        }
        EXPECT_EQ(app.errors(), errors);
        const Strings fields = {app.field(ui::ctl::kEditComposite), app.field(ui::ctl::kEditImage1), app.field(ui::ctl::kEditImage2)};
        Strings expected;
        for (const std::string& n : c.fieldsAfter) expected.push_back(expand(n));
        EXPECT_EQ(fields, expected.empty() ? typed : expected);
        EXPECT_EQ(app.enabled(ui::ctl::kExecute), c.errors[0] != "No files to work on!");
        if (c.errors[0] != "No files to work on!") {
            EXPECT_TRUE(AllLockedEnabled(app));
        }
        EXPECT_EQ(app.cursor(), platform::Cursor::Arrow);
        EXPECT_EQ(app.dlg().KeepRunning(), c.keepRunning);
        EXPECT_TRUE(Saved(app).empty());
    }
}

TEST(Execute, OneComposeJobOnUpperCasedNames) {
    TempDir dir;
    WriteTaggedBmp(dir / "a_1.bmp", 4, 2);
    WriteTaggedBmp(dir / "a_2.bmp", 4, 2, 2);
    HeadlessApp app;
    app.dlg().SetButton(ui::ctl::kFuncInsert, true);
    Type(app, "", dir / "a_1.bmp", dir / "a_2.bmp");
    OnExecute(app.services());
    EXPECT_EQ(app.errors(), Strings{});
    EXPECT_EQ(app.field(ui::ctl::kEditComposite), Upper(dir / "a_1_C.bmp"));
    EXPECT_EQ(app.field(ui::ctl::kEditImage1), Upper(dir / "a_1.bmp"));
    EXPECT_TRUE(test::PathExists(dir / "A_1_C.BMP"));
    EXPECT_TRUE(app.dlg().KeepRunning());
    EXPECT_TRUE(AllLockedEnabled(app));
}

// The Align switch clicked and the Parallax field typed reach the job Execute runs.
TEST(Execute, TheAlignSwitchAndTheParallaxFieldReachTheJob) {
    TempDir dir;
    WriteTaggedBmp(dir / "a_1.bmp", 8, 2);
    WriteTaggedBmp(dir / "a_2.bmp", 8, 2, 2);
    HeadlessApp app;
    app.dlg().SetButton(ui::ctl::kFuncInsert, true);
    Type(app, "", dir / "a_1.bmp", dir / "a_2.bmp");
    app.backend().Click(ui::ctl::kAlign);
    app.TypeField(ui::ctl::kParallax, " -3 ");
    OnExecute(app.services());
    // Two small flat frames have nothing to match: composed unaligned, and said.
    EXPECT_EQ(app.errors(), Strings{"'" + Upper(dir / "a_1.bmp") + "': could not align (0 matching features)"});
    EXPECT_EQ(test::ReadImageFile(dir / "A_1_C.BMP").width, 5);
    EXPECT_TRUE(app.dlg().KeepRunning());
    EXPECT_TRUE(AllLockedEnabled(app));
}

TEST(Execute, NoFunctionSelectedIsAComposeRunWithFunction5) {
    TempDir dir;
    WriteTaggedBmp(dir / "A_1.BMP", 4, 2);
    WriteTaggedBmp(dir / "A_2.BMP", 4, 2, 2);
    HeadlessApp app;
    Type(app, "", dir / "A_1.BMP", dir / "A_2.BMP");
    OnExecute(app.services());
    EXPECT_EQ(app.errors(), Strings{"No function selected"});
    EXPECT_FALSE(app.dlg().KeepRunning());
    EXPECT_TRUE(AllLockedEnabled(app));
}

TEST(Execute, WildcardSplitRunsTheMatchesLastFirst) {
    TempDir dir;
    for (const char* name : {"A.BMP", "B.BMP", "C.BMP", "skip.tga"}) WriteTaggedBmp(dir / name, 4, 4);
    Strings expected;
    for (const platform::FindMatch& m : platform::FindFiles(dir / "*.BMP")) {
        const std::string base = Upper(m.fullPath.substr(0, m.fullPath.size() - 4));
        expected.insert(expected.begin(), {base + "_1.BMP", base + "_2.BMP"});
    }
    ASSERT_EQ(expected.size(), 6u);
    HeadlessApp app;
    app.dlg().SetButton(ui::ctl::kFuncNone, true);
    Type(app, dir / "*.bmp", "", "");
    OnExecute(app.services());
    EXPECT_EQ(app.errors(), Strings{});
    // The frames the jobs wrote are not among the matches: the search is over before the first job.
    EXPECT_EQ(Saved(app), expected);
    EXPECT_EQ(test::ListDir(dir.path()).size(), 4u + 6u);
    EXPECT_TRUE(AllLockedEnabled(app));
}

// The jobs of a run reuse each other's large blocks (at most so many bytes kept between them),
// and the run gives back what they kept when it ends, with the same files as fresh blocks give.
TEST(Execute, AWildcardRunGivesBackTheBlocksItsJobsKept) {
    const auto run = [](bool keep) {
        TempDir dir;
        for (const char* name : {"A.BMP", "B.BMP", "C.BMP"}) WriteTaggedBmp(dir / name, 1400, 1200);
        platform::KeepPixelBlocksForReuse(keep);
        HeadlessApp app;
        app.dlg().SetButton(ui::ctl::kFuncAverage, true);
        app.dlg().SetDisplaySwitch(ops::kSlotImage1, true);
        Type(app, dir / "*.BMP", "", "");
        OnExecute(app.services());
        EXPECT_EQ(app.errors(), Strings{});
        EXPECT_EQ(platform::KeptPixelBlockBytes(), 0u);
        platform::KeepPixelBlocksForReuse(true);
        std::vector<test::Bytes> files;
        for (const std::string& name : test::ListDir(dir.path())) files.push_back(test::ReadFile(dir / name));
        return files;
    };
    const std::vector<test::Bytes> reused = run(true);
    EXPECT_EQ(reused.size(), 9u);
    EXPECT_EQ(reused, run(false));
}

// Whether the process holds an inotify instance.
bool WatchesFolders() {
    for (const platform::FindMatch& m : platform::FindFiles("/proc/self/fd/*")) {
        char target[64] = {};
        if (readlink(m.fullPath.c_str(), target, sizeof target - 1) > 0 && std::string(target) == "anon_inode:inotify")
            return true;
    }
    return false;
}

// Watching folders costs a process 10 to 25 ms at its end: a single job does without it (its
// names are still resolved exactly), a run of many watches the folders it looks up again and again.
TEST(Execute, OnlyARunOfManyWatchesItsFolders) {
    TempDir dir;
    for (const char* name : {"a.bmp", "b.bmp"}) WriteTaggedBmp(dir / name, 4, 4);
    HeadlessApp app;
    app.dlg().SetButton(ui::ctl::kFuncNone, true);
    Type(app, dir / "A.BMP", "", "");
    OnExecute(app.services());
    EXPECT_EQ(app.errors(), Strings{});
    EXPECT_EQ(test::ListDir(dir.path()), (Strings{"A.BMP", "A_1.BMP", "A_2.BMP", "B.BMP"}));
    EXPECT_FALSE(WatchesFolders());
    Type(app, dir / "B*.BMP", "", "");
    OnExecute(app.services());
    EXPECT_EQ(app.errors(), Strings{});
    EXPECT_TRUE(WatchesFolders());
}

TEST(Execute, WildcardSplitStopsAtAFailingMatch) {
    TempDir dir;
    WriteTaggedBmp(dir / "A.BMP", 4, 4);
    WriteTaggedBmp(dir / "B.BMP", 4, 4);
    ASSERT_EQ(mkdir((dir / "D.BMP").c_str(), 0700), 0);  // a folder is collected like a file
    Strings order;
    for (const platform::FindMatch& m : platform::FindFiles(dir / "*.BMP")) order.insert(order.begin(), m.name);
    HeadlessApp app;
    app.dlg().SetButton(ui::ctl::kFuncDuplicate, true);
    Type(app, dir / "*.BMP", "", "");
    OnExecute(app.services());
    EXPECT_EQ(app.errors(), (Strings{"Error opening '" + Upper(dir / "D.BMP") + "': Is a directory\n", "ERROR reading Composite file"}));
    const size_t folderAt = std::find(order.begin(), order.end(), "D.BMP") - order.begin();
    EXPECT_EQ(Saved(app).size(), 2 * folderAt);  // the matches before the folder, none after it
    EXPECT_FALSE(app.dlg().KeepRunning());
    EXPECT_TRUE(AllLockedEnabled(app));
}

// A FIFO (or a device) where a file is read is refused at once, never waited on: a wildcard run
// reports it and goes on with the next match; a command file or an image list is refused.
TEST(Execute, NonRegularFilesAreRefusedWithoutWaiting) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "s").c_str(), 0700), 0);
    WriteTaggedBmp(dir / "s/A.BMP", 4, 4);
    WriteTaggedBmp(dir / "s/Z.BMP", 4, 4);
    WriteTaggedBmp(dir / "P_1.BMP", 4, 2);
    WriteTaggedBmp(dir / "P_2.BMP", 4, 2);
    WriteTaggedBmp(dir / "F_2.BMP", 4, 2);
    ASSERT_EQ(symlink("/dev/null", (dir / "N_2.BMP").c_str()), 0);
    const test::ScopedFifo fifos[] = {test::ScopedFifo(dir / "s/F.BMP"), test::ScopedFifo(dir / "F_1.BMP"),
                                      test::ScopedFifo(dir / "JOBS.CMD"), test::ScopedFifo(dir / "L.IFL")};
    const auto refused = [](const std::string& name) { return "'" + name + "' is not a regular file"; };
    {
        HeadlessApp app;
        app.dlg().SetButton(ui::ctl::kFuncNone, true);
        Type(app, dir / "s/*.BMP", "", "");
        OnExecute(app.services());
        EXPECT_EQ(app.errors(), Strings{refused(Upper(dir.path()) + "/S/F.BMP")});
        EXPECT_EQ(Saved(app).size(), 4u);
        EXPECT_TRUE(app.dlg().KeepRunning());
        EXPECT_TRUE(AllLockedEnabled(app));
    }
    {
        HeadlessApp app;
        app.dlg().SetButton(ui::ctl::kFuncInsert, true);
        Type(app, "", dir / "*_1.BMP", "");
        OnExecute(app.services());
        EXPECT_EQ(app.errors(), (Strings{refused(Upper(dir / "F_1.BMP")), "Error reading '" + Upper(dir / "F_1.BMP") + "'"}));
        EXPECT_EQ(Saved(app), Strings{Upper(dir / "P_1_C.BMP")});
    }
    const struct {
        std::string composite, image1, image2, error;
        int function;
    } cases[] = {
        {dir / "jobs.cmd", "", "", refused(Upper(dir / "JOBS.CMD")), ui::ctl::kFuncInsert},
        {dir / "l.ifl", "", "", refused(Upper(dir / "L.IFL")), ui::ctl::kFuncNone},
        {"", dir / "f_1.bmp", dir / "f_2.bmp", refused(Upper(dir / "F_1.BMP")), ui::ctl::kFuncInsert},
        {"", dir / "p_1.bmp", dir / "n_2.bmp", refused(Upper(dir / "N_2.BMP")), ui::ctl::kFuncInsert},  // a device
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.composite + c.image1);
        HeadlessApp app;
        app.dlg().SetButton(c.function, true);
        Type(app, c.composite, c.image1, c.image2);
        OnExecute(app.services());
        ASSERT_FALSE(app.errors().empty());
        EXPECT_EQ(app.errors()[0], c.error);
        EXPECT_TRUE(AllLockedEnabled(app));
    }
}

// A name a wildcard found is the name of one file: a '*' in it is a character, not a pattern to
// expand again, in a split run, in a compose run and in the partner a compose run looks for.
TEST(Execute, AMatchHoldingAStarIsOneFile) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "s").c_str(), 0700), 0);
    WriteTaggedBmp(dir / "s/a*b.BMP", 4, 4);
    WriteTaggedBmp(dir / "s/aXb.BMP", 4, 4);
    {
        HeadlessApp app;
        app.dlg().SetButton(ui::ctl::kFuncNone, true);
        Type(app, dir / "s/*.BMP", "", "");
        OnExecute(app.services());
        EXPECT_EQ(app.errors(), Strings{});
        Strings saved = Saved(app);
        std::sort(saved.begin(), saved.end());
        const std::string s = Upper(dir.path()) + "/S/";
        EXPECT_EQ(saved, (Strings{s + "A*B_1.BMP", s + "A*B_2.BMP", s + "AXB_1.BMP", s + "AXB_2.BMP"}));
    }
    WriteTaggedBmp(dir / "star*x_1.BMP", 4, 2);
    WriteTaggedBmp(dir / "star*x_2.BMP", 4, 2);
    WriteTaggedBmp(dir / "starAx_1.BMP", 4, 2);
    WriteTaggedBmp(dir / "starAx_2.BMP", 4, 2);
    WriteTaggedBmp(dir / "q*_1.BMP", 4, 2);  // its partner's name as a pattern would match qz_2.BMP
    WriteTaggedBmp(dir / "qz_2.BMP", 4, 2);
    HeadlessApp app;
    app.dlg().SetButton(ui::ctl::kFuncInsert, true);
    Type(app, "", dir / "*_1.BMP", "");
    OnExecute(app.services());
    EXPECT_EQ(app.errors(), Strings{});
    Strings saved = Saved(app);
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved, (Strings{Upper(dir / "STAR*X_1_C.BMP"), Upper(dir / "STARAX_1_C.BMP")}));
    EXPECT_TRUE(test::PathExists(dir / "STAR*X_1_C.BMP"));
    EXPECT_TRUE(app.dlg().KeepRunning());
}

TEST(Execute, WildcardSplitWithoutMatchesEmptiesTheComposite) {
    TempDir dir;
    HeadlessApp app;
    app.dlg().SetButton(ui::ctl::kFuncNone, true);
    Type(app, dir / "*.JPG", "", "");
    OnExecute(app.services());
    // Said, not passed over: a run that found nothing has done nothing that was asked.
    EXPECT_EQ(app.errors(), Strings{"No files match '" + Upper(dir / "*.JPG") + "'"});
    EXPECT_EQ(app.field(ui::ctl::kEditComposite), "");
    EXPECT_TRUE(AllLockedEnabled(app));
}

TEST(Execute, WildcardComposeTakesPairsWithPartners) {
    TempDir dir;
    WriteTaggedBmp(dir / "A_1.BMP", 4, 2);
    WriteTaggedBmp(dir / "b_1.bmp", 4, 2);
    WriteTaggedBmp(dir / "B_2.BMP", 4, 2, 2);
    WriteTaggedBmp(dir / "C.BMP", 4, 2);
    HeadlessApp app;
    app.dlg().SetButton(ui::ctl::kFuncOverwrite, true);
    Type(app, dir / "typed.bmp", dir / "*.BMP", dir / "ignored.bmp");
    OnExecute(app.services());
    EXPECT_EQ(app.errors(), Strings{});
    EXPECT_EQ(Saved(app), Strings{Upper(dir / "b_1_C.BMP")});
    EXPECT_EQ(app.field(ui::ctl::kEditImage2), Upper(dir / "b_2.bmp"));
    EXPECT_FALSE(test::PathExists(dir / "TYPED.BMP"));
    EXPECT_TRUE(AllLockedEnabled(app));
}

TEST(Execute, WildcardComposeGoesOnAfterAFailedPair) {
    TempDir dir;
    WriteTaggedBmp(dir / "P_1.BMP", 4, 2);
    WriteTaggedBmp(dir / "P_2.BMP", 4, 2);
    WriteTaggedBmp(dir / "Q_1.BMP", 4, 2);
    WriteTaggedBmp(dir / "Q_2.BMP", 8, 2);  // not the same size
    WriteTaggedBmp(dir / "R_1.BMP", 4, 2);
    WriteTaggedBmp(dir / "R_2.BMP", 4, 2);
    HeadlessApp app;
    app.dlg().SetButton(ui::ctl::kFuncInsert, true);
    Type(app, "", dir / "*_1.BMP", "");
    OnExecute(app.services());
    EXPECT_EQ(app.errors(), Strings{"Images 1 & 2 not the same size: '" + Upper(dir / "Q_1.BMP") + "' is 4 x 2, '" +
                                    Upper(dir / "Q_2.BMP") + "' is 8 x 2"});
    EXPECT_TRUE(test::PathExists(dir / "P_1_C.BMP"));
    EXPECT_TRUE(test::PathExists(dir / "R_1_C.BMP"));
    EXPECT_FALSE(test::PathExists(dir / "Q_1_C.BMP"));
    EXPECT_TRUE(AllLockedEnabled(app));
}

TEST(Execute, WildcardComposePartnerReplacesTheFirst_1InTheWholePath) {
    TempDir dir;
    const std::string folder = dir / "SET_1.D";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    WriteTaggedBmp(folder + "/X_1.BMP", 4, 2);
    WriteTaggedBmp(folder + "/X_2.BMP", 4, 2);
    HeadlessApp app;
    app.dlg().SetButton(ui::ctl::kFuncInsert, true);
    Type(app, "", folder + "/*.BMP", "");
    OnExecute(app.services());  // the partner would be SET_2.D/X_1.BMP, which does not exist
    EXPECT_TRUE(Saved(app).empty());
    EXPECT_EQ(app.errors(), Strings{"No '_1.' file with a '_2.' partner matches '" + Upper(folder) + "/*.BMP'"});
    EXPECT_TRUE(AllLockedEnabled(app));
}

TEST(Execute, WildcardMatchWithTooLongAPathStopsTheRun) {
    TempDir dir;
    const std::string longName = std::string(255 - dir.path().size() - 1 - 5, 'L') + "_1.BMP";
    WriteTaggedBmp(dir / longName, 4, 2);
    WriteTaggedBmp(dir / (longName.substr(0, longName.size() - 6) + "_2.BMP"), 4, 2);
    HeadlessApp app;
    app.dlg().SetButton(ui::ctl::kFuncInsert, true);
    Type(app, "", dir / "*_1.BMP", "");
    OnExecute(app.services());
    EXPECT_EQ(app.errors(), Strings{"Name too long: '" + (dir / longName) + "'"});
    EXPECT_FALSE(app.dlg().KeepRunning());
    EXPECT_NE(app.field(ui::ctl::kEditImage1), dir / longName);
    EXPECT_TRUE(AllLockedEnabled(app));
}

// List runs: contents of the lists, the jobs they make and what stops them.
TEST(Execute, ListRuns) {
    struct Case {
        const char* what;
        int function;
        Strings lists;  // Composite, Image 1, Image 2 list contents; "-" for no list
        Strings saved;  // in order, names relative to the folder (upper-cased)
        Strings errors;
        bool keepRunning;
    };
    const std::string tooLong(256, 'T');
    const Case cases[] = {
        {"compose, lists of unequal length", ui::ctl::kFuncInsert, {"-", "A_1.BMP\nB_1.BMP\nC_1.BMP\n", "A_2.BMP\nB_2.BMP\n"},
         {"A_1_C.BMP", "B_1_C.BMP"}, {}, true},
        {"compose, CRLF and a last line without line end", ui::ctl::kFuncInsert,
         {"-", "a_1.bmp\r\nb_1.bmp", "A_2.BMP\r\nB_2.BMP\r\n"}, {"A_1_C.BMP", "B_1_C.BMP"}, {}, true},
        {"compose with a Composite list", ui::ctl::kFuncInsert, {"x.bmp\ny.bmp\n", "A_1.BMP\nB_1.BMP\n", "A_2.BMP\nB_2.BMP\n"},
         {"X.BMP", "Y.BMP"}, {}, true},
        {"compose, an empty line stops the run", ui::ctl::kFuncInsert, {"-", "A_1.BMP\n\nB_1.BMP\n", "A_2.BMP\nB_2.BMP\nB_2.BMP\n"},
         {"A_1_C.BMP"}, {"Image 1 and Image 2 must both be defined"}, false},
        {"compose, a too long line stops the run", ui::ctl::kFuncInsert, {"-", "A_1.BMP\n" + tooLong + "\nB_1.BMP\n", "A_2.BMP\nB_2.BMP\nB_2.BMP\n"},
         {"A_1_C.BMP"}, {"Line too long in '{list1}'"}, false},
        {"split, Composite list only", ui::ctl::kFuncNone, {"A_1.BMP\nB_1.BMP", "-", "-"},
         {"A_1_1.BMP", "A_1_2.BMP", "B_1_1.BMP", "B_1_2.BMP"}, {}, true},
        {"split with an Image 2 list", ui::ctl::kFuncAverage, {"A_1.BMP\nB_1.BMP\n", "-", "r.bmp\n"},
         {"A_1_1.BMP", "R.BMP"}, {}, true},
        {"split, a failing job stops the run", ui::ctl::kFuncNone, {"A_1.BMP\nMISSING.BMP\nB_1.BMP\n", "-", "-"},
         {"A_1_1.BMP", "A_1_2.BMP"}, {"Error opening 'MISSING.BMP': No such file or directory\n", "ERROR reading Composite file"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const char* name : {"A_1.BMP", "A_2.BMP", "B_1.BMP", "B_2.BMP", "C_1.BMP"}) WriteTaggedBmp(dir / name, 4, 2);
        // Names in the lists are relative to the current folder: run from the test's folder.
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        HeadlessApp app;
        app.dlg().SetButton(c.function, true);
        Strings names;
        for (int i = 0; i < 3; ++i) {
            if (c.lists[i] == "-") {
                names.push_back("");
                continue;
            }
            const std::string name = dir / ("list" + std::to_string(i) + ".ifl");
            test::WriteText(name, c.lists[i]);
            names.push_back(name);
        }
        Type(app, names[0], names[1], names[2]);
        OnExecute(app.services());
        Strings errors;
        for (std::string e : c.errors) {
            const size_t at = e.find("{list1}");
            if (at != std::string::npos) e.replace(at, 7, Upper(dir / "list1.ifl"));
            errors.push_back(e);
        }
        EXPECT_EQ(app.errors(), errors);
        EXPECT_EQ(Saved(app), c.saved);
        EXPECT_EQ(app.dlg().KeepRunning(), c.keepRunning);
        EXPECT_TRUE(AllLockedEnabled(app));
        ASSERT_EQ(chdir(cwd), 0);
    }
}

// Command files: lines interpreted in turn, a failing job stops the file, nesting through r.
TEST(Execute, CommandFiles) {
    struct Case {
        const char* what;
        Strings files;  // contents of 1.cmd, 2.cmd, ... ; {dir} stands for the folder
        Strings saved;  // relative to the folder
        Strings errors;
        bool keepRunning;
    };
    const Case cases[] = {
        {"lines in turn, CRLF, last line without line end", {"ti\r\nf1{dir}/A_1.BMP f2{dir}/A_2.BMP r\r\nf1{dir}/B_1.BMP f2{dir}/B_2.BMP fc r"},
         {"A_1_C.BMP", "B_1_C.BMP"}, {}, true},
        {"a failing job stops the file", {"ti f1{dir}/A_1.BMP f2{dir}/A_2.BMP r\nfc f1{dir}/NONE.BMP r\nf1{dir}/B_1.BMP f2{dir}/B_2.BMP fc r\n"},
         {"A_1_C.BMP"}, {"Error opening '{DIR}/NONE.BMP': No such file or directory\n", "Error reading '{DIR}/NONE.BMP'"}, false},
        {"a line of the file keeps going after its failing r", {"ti f1{dir}/NONE.BMP f2{dir}/A_2.BMP r fc f1{dir}/A_1.BMP r\nf1{dir}/B_1.BMP f2{dir}/B_2.BMP fc r\n"},
         {"A_1_C.BMP", "B_1_C.BMP"}, {"Error opening '{DIR}/NONE.BMP': No such file or directory\n", "Error reading '{DIR}/NONE.BMP'"}, true},
        {"nested command file", {"ti\nfc{dir}/2.cmd r\nf1{dir}/B_1.BMP f2{dir}/B_2.BMP fc r\n", "f1{dir}/A_1.BMP f2{dir}/A_2.BMP fc r\n"},
         {"A_1_C.BMP", "B_1_C.BMP"}, {}, true},
        {"a too long line stops the file", {"ti f1{dir}/A_1.BMP f2{dir}/A_2.BMP r\n" + std::string(300, ' ') + "r\nf1{dir}/B_1.BMP r\n"},
         {"A_1_C.BMP"}, {"Line too long in '{DIR}/1.CMD'"}, false},
        {"a file that runs itself ends", {"fc{dir}/1.cmd r\n"}, {}, {"Too many nested runs"}, false},
        {"a file that runs itself three times a line ends as soon", {"fc{dir}/1.cmd r r r\n"}, {}, {"Too many nested runs"}, false},
        {"two files that run each other twice", {"fc{dir}/2.cmd r r\n", "fc{dir}/1.cmd r\nfc{dir}/1.cmd r\n"}, {},
         {"Too many nested runs"}, false},
        {"a command file's name in a list run", {"tn fc{dir}/c.ifl f1 f2 r\n"}, {}, {"IFL FILE0 NOT Found: '{DIR}/C.IFL': No such file or directory"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const char* name : {"A_1.BMP", "A_2.BMP", "B_1.BMP", "B_2.BMP"}) WriteTaggedBmp(dir / name, 4, 2);
        auto expand = [&](std::string s) {
            for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir.path()}, {"{DIR}", Upper(dir.path())}})
                for (size_t at; (at = s.find(key)) != std::string::npos;) s.replace(at, key.size(), value);
            return s;
        };
        for (size_t i = 0; i < c.files.size(); ++i) test::WriteText(dir / (std::to_string(i + 1) + ".cmd"), expand(c.files[i]));
        HeadlessApp app;
        app.backend().readsFilesForDisplay = false;  // the refreshes of r would read the .CMD as an image
        app.dlg().SetButton(ui::ctl::kFuncNone, true);
        Type(app, dir / "1.cmd", "", "");
        OnExecute(app.services());
        Strings saved, errors;
        for (const std::string& s : c.saved) saved.push_back(Upper(dir / s));
        for (const std::string& e : c.errors) errors.push_back(expand(e));
        EXPECT_EQ(Saved(app), saved);
        EXPECT_EQ(app.errors(), errors);
        EXPECT_EQ(app.dlg().KeepRunning(), c.keepRunning);
        EXPECT_TRUE(AllLockedEnabled(app));
        EXPECT_EQ(app.cursor(), platform::Cursor::Arrow);
    }
}

// The layout and swap eyes set on a line reach every job of the runs after it: a command file's
// lines, a wildcard compose's pairs and a list run's lines (side by side, Image 2 on the left).
TEST(Execute, RunsOfManyJobsUseTheLayoutSet) {
    TempDir dir;
    for (const char* name : {"A_1.BMP", "A_2.BMP", "B_1.BMP", "B_2.BMP"}) WriteTaggedBmp(dir / name, 4, 2, name[2] - '0');
    test::WriteText(dir / "ones.ifl", dir / "A_1.BMP\n" + dir / "B_1.BMP\n");
    test::WriteText(dir / "twos.ifl", dir / "A_2.BMP\n" + dir / "B_2.BMP\n");
    test::WriteText(dir / "run.cmd", "ls s+ ti\nf1" + dir / "A_1.BMP f2" + dir / "A_2.BMP fc r\n");
    const image::ImageBuffer image1 = test::ReadImageFile(dir / "A_1.BMP"), image2 = test::ReadImageFile(dir / "A_2.BMP");
    for (const std::string& line : {"fc" + dir / "run.cmd r", "ls s+ ti fc f1" + dir / "*_1.BMP f2 r",
                                    "ls s+ ti fc f1" + dir / "ones.ifl f2" + dir / "twos.ifl r"}) {
        SCOPED_TRACE(line);
        HeadlessApp app;
        app.backend().readsFilesForDisplay = false;
        std::string options = line;
        ApplyOptions(app.services(), options);
        EXPECT_EQ(app.errors(), Strings{});
        const image::ImageBuffer composite = test::ReadImageFile(dir / "A_1_C.BMP");
        ASSERT_EQ(composite.width, 8);
        ASSERT_EQ(composite.height, 2);
        for (int r = 0; r < 2; ++r) {
            EXPECT_TRUE(std::equal(image2.row(r), image2.row(r) + 12, composite.row(r)));
            EXPECT_TRUE(std::equal(image1.row(r), image1.row(r) + 12, composite.row(r) + 12));
        }
        std::remove((dir / "A_1_C.BMP").c_str());
    }
}

TEST(Execute, CommandFileEmptiesTheCompositeFirst) {
    TempDir dir;
    test::WriteText(dir / "jobs.cmd", "v1+\n");
    HeadlessApp app;
    Type(app, dir / "jobs.cmd", "", "");
    OnExecute(app.services());
    EXPECT_EQ(app.field(ui::ctl::kEditComposite), "");
    EXPECT_TRUE(app.checked(ui::ctl::kDisplayFrame1));
    EXPECT_EQ(app.errors(), Strings{});
}

TEST(Execute, WildcardSplitOverListFiles) {
    TempDir dir;
    WriteTaggedBmp(dir / "A.BMP", 4, 2);
    WriteTaggedBmp(dir / "B.BMP", 4, 2);
    test::WriteText(dir / "one.ifl", dir / "A.BMP\n");
    test::WriteText(dir / "two.ifl", dir / "B.BMP\n");
    Strings expected;
    for (const platform::FindMatch& m : platform::FindFiles(dir / "*.IFL"))
        expected.insert(expected.begin(), Upper(dir / (m.name == "one.ifl" ? "A_1.BMP" : "B_1.BMP")));
    HeadlessApp app;
    app.dlg().SetButton(ui::ctl::kFuncNone, true);
    Type(app, dir / "*.IFL", "", "");
    OnExecute(app.services());
    EXPECT_EQ(app.errors(), Strings{});
    Strings firstOfEach;
    const Strings saved = Saved(app);
    for (size_t i = 0; i < saved.size(); i += 2) firstOfEach.push_back(saved[i]);
    EXPECT_EQ(firstOfEach, expected);
}

// A command file or an image list is known by its own name: folders whose names hold ".CMD" or
// ".IFL" change nothing for the files inside them.
TEST(Execute, TheFilesOwnNameTellsCommandFilesAndListsApart) {
    struct Case {
        const char* what;
        const char* folder;
        int function;
        Strings names;  // {f} stands for the folder
        Strings saved;  // under the folder
    } cases[] = {
        {"images in a .CMD folder", "ALBUM.CMD.D", ui::ctl::kFuncInsert, {"", "{f}/A_1.BMP", "{f}/A_2.BMP"}, {"A_1_C.BMP"}},
        {"images in an .IFL folder", "ALBUM.IFL.D", ui::ctl::kFuncInsert, {"", "{f}/A_1.BMP", "{f}/A_2.BMP"}, {"A_1_C.BMP"}},
        {"split in an .IFL folder", "SHOTS.IFL.D", ui::ctl::kFuncNone, {"{f}/A_1.BMP", "", ""}, {"A_1_1.BMP", "A_1_2.BMP"}},
        {"a command file in an .IFL folder", "RUNS.IFL.D", ui::ctl::kFuncNone, {"{f}/JOBS.CMD", "", ""}, {"A_1_C.BMP"}},
        {"a list in a .CMD folder", "RUNS.CMD.D", ui::ctl::kFuncNone, {"{f}/SHOTS.IFL", "", ""}, {"A_1_1.BMP", "A_1_2.BMP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir / c.folder;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        WriteTaggedBmp(folder + "/A_1.BMP", 4, 2);
        WriteTaggedBmp(folder + "/A_2.BMP", 4, 2);
        test::WriteText(folder + "/JOBS.CMD", "ti f1" + folder + "/A_1.BMP f2" + folder + "/A_2.BMP r\n");
        test::WriteText(folder + "/SHOTS.IFL", folder + "/A_1.BMP\n");
        HeadlessApp app;
        app.backend().readsFilesForDisplay = false;
        app.dlg().SetButton(c.function, true);
        Strings typed;
        for (std::string n : c.names) {
            const size_t at = n.find("{f}");
            if (at != std::string::npos) n.replace(at, 3, folder);
            typed.push_back(n);
        }
        Type(app, typed[0], typed[1], typed[2]);
        OnExecute(app.services());
        EXPECT_EQ(app.errors(), Strings{});
        Strings saved;
        for (const std::string& s : c.saved) saved.push_back(Upper(folder + "/" + s));
        EXPECT_EQ(Saved(app), saved);
    }
}

// A run of many jobs tells the host which job of how many is under way; it is cleared afterwards.
TEST(Execute, RunsOfManyJobsReportTheirPosition) {
    struct Host : platform::headless::HeadlessBackend {
        using HeadlessBackend::HeadlessBackend;
        void SetRunPosition(int index, int count) override { positions.push_back({index, count}); }
        std::vector<std::pair<int, int>> positions;
    };
    TempDir dir;
    for (const char* name : {"A_1.BMP", "A_2.BMP", "B_1.BMP", "B_2.BMP"}) WriteTaggedBmp(dir / name, 4, 2);
    test::WriteText(dir / "ONE.IFL", dir / "A_1.BMP\n" + dir / "B_1.BMP\n");
    test::WriteText(dir / "TWO.IFL", dir / "A_2.BMP\n" + dir / "B_2.BMP\n" + dir / "X_2.BMP\n");
    struct Case {
        const char* what;
        Strings names;
        std::vector<std::pair<int, int>> positions;
    } cases[] = {
        {"wildcard compose", {"", dir / "*_1.BMP", ""}, {{1, 2}, {2, 2}, {0, 0}}},
        {"list compose: as many jobs as the shortest list", {"", dir / "ONE.IFL", dir / "TWO.IFL"}, {{1, 2}, {2, 2}, {0, 0}}},
        {"one job", {"", dir / "A_1.BMP", dir / "A_2.BMP"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Host backend{ui::ProgramTemplates()};
        batch::RunState state;
        ui::CMainDlg dlg(backend, state);
        dlg.PrepareDialog();
        dlg.SetButton(ui::ctl::kFuncInsert, true);
        backend.dialog.Type(ui::ctl::kEditComposite, c.names[0]);
        backend.dialog.Type(ui::ctl::kEditImage1, c.names[1]);
        backend.dialog.Type(ui::ctl::kEditImage2, c.names[2]);
        OnExecute(dlg);
        EXPECT_EQ(backend.positions, c.positions);
        EXPECT_EQ(state.runIndex, 0);
    }
}

}  // namespace
}  // namespace vx
