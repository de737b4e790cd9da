#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>


#include "image/format_registry.h"
#include "ops/compose_job.h"
#include "ops/split_job.h"
#include "platform/ascii.h"
#include "platform/error_box.h"
#include "support/files.h"
#include "support/headless_app.h"
#include "support/images.h"
#include "support/job_run.h"

namespace vx {
namespace {

using test::LongFileName;
using test::ReadImageFile;
using test::SameRow;
using test::TaggedImage;
using test::TempDir;
using test::WriteImageFile;
using Strings = std::vector<std::string>;

// A split job's world; Composite writes the source.
struct SplitRun : test::JobRun {
    // A Composite of width 5 (one padding byte a row) and the given height.
    void Composite(int height = 4, const std::string& file = "c.bmp") { WriteImageFile(dir / file, TaggedImage(5, height, 1)); }
    void Run(const std::string& composite = "c.bmp", const std::string& image1 = "f_1.bmp",
             const std::string& image2 = "f_2.bmp", int function = ops::kFunctionNone) {
        RunSplitJob(app.services(), app.services().Request(Name(composite), Name(image1), Name(image2), function));
    }
};

TEST(SplitJob, EndStates) {
    struct Case {
        const char* what;
        const char* composite;  // written as a BMP under this name unless it starts with "missing"
        const char* image1;
        int function;
        const char* error;
        const char* lastMessage;
        bool keepRunning;
        bool written;   // both frames
        bool compositeShown;
    } cases[] = {
        {"no Composite name", "", "f_1.bmp", ops::kFunctionNone, "Composite File must be defined", nullptr, false, false, false},
        {"frame extension .jpe", "c.bmp", "f_1.jpe", ops::kFunctionNone, "File type mismatch: '@1' does not end in .TGA, .JPG, .JPEG, .BMP, .PNG", "Finished", true, false, false},
        // A frame of no rows can't be saved in any format: refused before either frame is written.
        {"one row with None", "one.bmp", "f_1.bmp", ops::kFunctionNone, "Can't split '@C': its 1 row leaves Image 2 without rows", "ERROR", false, false, true},
        {"Composite unreadable", "missing.bmp", "f_1.bmp", ops::kFunctionNone, "ERROR reading Composite file", "ERROR", false, false, false},
        // The Composite's extension is not tested: the registry reads the BMP bytes by their 'B'.
        {"Composite named .GIF", "c.gif", "f_1.bmp", ops::kFunctionDuplicate, nullptr, "Finished", true, true, true},
        {"no function selected", "c.bmp", "f_1.bmp", ops::kFunctionUnselected, "No function selected", "Executing....", false, false, true},
        {"completed", "c.bmp", "f_1.bmp", ops::kFunctionAverage, nullptr, "Finished", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SplitRun t;
        const std::string composite = c.composite;
        if (composite == "c.gif") {
            t.Composite(4);
            ASSERT_EQ(std::rename((t.dir / "c.bmp").c_str(), (t.dir / "c.gif").c_str()), 0);
        } else if (composite == "one.bmp") {
            t.Composite(1, composite);
        } else if (!composite.empty() && composite.rfind("missing", 0) != 0) {
            t.Composite(4, composite);
        }
        t.Run(composite, c.image1, "f_2.bmp", c.function);
        const std::string error = c.error ? t.Expand(c.error, composite, c.image1, "f_2.bmp") : "";
        t.ExpectEnd(c.error ? &error : nullptr, c.lastMessage);
        EXPECT_EQ(t.app.dlg().KeepRunning(), c.keepRunning);
        EXPECT_EQ(test::PathExists(t.dir / "F_1.BMP"), c.written);
        EXPECT_EQ(test::PathExists(t.dir / "F_2.BMP"), c.written);
        EXPECT_EQ(t.Shown(ops::kSlotComposite), c.compositeShown);
    }
}

TEST(SplitJob, NameTooLongIsRefusedBeforeAnything) {
    SplitRun t;
    // The Composite's name is 254 characters; the derived frame names grow past 255.
    const std::string composite = LongFileName(t.dir, 254);
    t.Composite(4, composite);
    t.Run(composite, "", "");
    EXPECT_EQ(t.app.errors(), Strings{"Name too long: '" + t.Name(composite.substr(0, composite.size() - 4)) + "_1.BMP'"});
    EXPECT_EQ(t.app.messageLines(), (Strings{"Executing....", "ERROR"}));
    EXPECT_FALSE(t.app.dlg().KeepRunning());
    EXPECT_EQ(t.Fields(), (Strings{"", "", ""}));
    EXPECT_FALSE(t.Shown(ops::kSlotComposite));
    EXPECT_EQ(test::ListDir(t.dir.path()).size(), 1u);
}

TEST(SplitJob, ModesMakeTheirFrames) {
    struct Case {
        int function;
        const char* first;
        const char* second;
        int height1, height2;
        std::vector<int> rows1, rows2;  // Composite rows each frame shows, -1 for a mean
    } cases[] = {
        {ops::kFunctionNone, "Separating Image 1", "Separating Image 2", 3, 2, {0, 2, 4}, {1, 3}},
        {ops::kFunctionDuplicate, "Duplicating Image 1", "Duplicating Image 2", 5, 5, {0, 0, 2, 2, 4}, {1, 1, 1, 3, 3}},
        {ops::kFunctionAverage, "Averaging Image 1", "Averaging Image 2", 5, 5, {0, -1, 2, -1, 4}, {1, 1, -1, 3, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        SplitRun t;
        t.Composite(5);
        t.Run("c.bmp", "f_1.bmp", "f_2.bmp", c.function);
        EXPECT_EQ(t.app.messageLines(), (Strings{"Executing....", c.first, c.second, "Saving '" + t.Name("f_1.bmp") + "'",
                                           "Saving '" + t.Name("f_2.bmp") + "'", "Finished"}));
        const image::ImageBuffer composite = ReadImageFile(t.dir / "c.bmp");
        const image::ImageBuffer frames[2] = {ReadImageFile(t.dir / "F_1.BMP"), ReadImageFile(t.dir / "F_2.BMP")};
        const std::vector<int>* rows[2] = {&c.rows1, &c.rows2};
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(frames[k].height, k == 0 ? c.height1 : c.height2);
            ASSERT_EQ(frames[k].width, 5);
            ASSERT_TRUE(t.Shown(static_cast<ops::FrameSlot>(1 + k)));
            EXPECT_EQ(t.app.slot(static_cast<ops::FrameSlot>(1 + k)).imageHeight, frames[k].height);
            for (size_t r = 0; r < rows[k]->size(); ++r) {
                const int from = (*rows[k])[r];
                if (from < 0) {
                    const uint8_t* a = composite.row(r - 1);
                    const uint8_t* b = composite.row(r + 1);
                    for (int j = 0; j < 15; ++j) EXPECT_EQ(frames[k].row(r)[j], (a[j] + b[j]) >> 1) << r << "/" << j;
                } else {
                    EXPECT_TRUE(SameRow(frames[k], r, composite, from)) << "frame " << k + 1 << " row " << r;
                }
            }
        }
    }
}

using namespace test::job_options;

TEST(SplitJob, SavePolicy) {
    enum Frame { kAbsent, kOld, kNew };
    struct Case {
        const char* what;
        int options;
        bool framesExist;
        std::vector<platform::Answer> answers;
        Strings questions;  // "save", "over1", "over2", "del"
        Frame frame1, frame2;
        bool compositeKept;
        bool keepRunning;
    } cases[] = {
        {"no options", 0, false, {}, {}, kNew, kNew, true, true},
        {"delete without a question", kDelete, false, {}, {}, kNew, kNew, false, true},
        {"verify yes", kVerify | kDelete, false, {Y}, {"save"}, kNew, kNew, false, true},
        {"verify no, keep the Composite", kVerify | kDelete, false, {N, N}, {"save", "del"}, kAbsent, kAbsent, true, true},
        {"verify no, delete the Composite", kVerify | kDelete, false, {N, Y}, {"save", "del"}, kAbsent, kAbsent, false, true},
        // The delete step is reached after a Cancel too.
        {"verify cancel, delete asked", kVerify | kDelete, false, {X, Y}, {"save", "del"}, kAbsent, kAbsent, false, false},
        {"verify cancel, no delete option", kVerify, false, {X}, {"save"}, kAbsent, kAbsent, true, false},
        {"warn: new files are not asked about", kWarn | kDelete, false, {}, {}, kNew, kNew, false, true},
        {"warn yes, yes", kWarn | kDelete, true, {Y, Y}, {"over1", "over2"}, kNew, kNew, false, true},
        {"warn cancel, then Image 2 still asked", kWarn, true, {X, Y}, {"over1", "over2"}, kOld, kNew, true, false},
        {"warn no, yes, delete asked", kWarn | kDelete, true, {N, Y, Y}, {"over1", "over2", "del"}, kOld, kNew, false, true},
        {"warn yes, cancel, delete refused", kWarn | kDelete, true, {Y, X, N}, {"over1", "over2", "del"}, kNew, kOld, true, false},
        {"verify no skips the overwrite test", kVerify | kWarn, true, {N}, {"save"}, kOld, kOld, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SplitRun t;
        t.Composite(4);
        if (c.framesExist) {
            WriteImageFile(t.dir / "F_1.BMP", TaggedImage(1, 1, 3));
            WriteImageFile(t.dir / "F_2.BMP", TaggedImage(1, 1, 3));
        }
        SetOptions(t.app.services(), c.options);
        t.Script(c.answers);
        t.Run();

        Strings questions;
        for (const std::string& q : c.questions) {
            if (q == "save") questions.push_back("Save Image files?");
            if (q == "over1") questions.push_back("Overwrite '" + t.Name("F_1.BMP") + "'?");
            if (q == "over2") questions.push_back("Overwrite '" + t.Name("F_2.BMP") + "'?");
            if (q == "del") questions.push_back("Delete Source file '" + t.Name("c.bmp") + "'?");
        }
        EXPECT_EQ(t.app.questions(), questions);
        EXPECT_TRUE(t.AllAnswersUsed());
        EXPECT_EQ(t.app.errors(), Strings{});
        EXPECT_EQ(t.app.messageLines().back(), "Finished");
        EXPECT_EQ(t.app.dlg().KeepRunning(), c.keepRunning);
        const Frame frames[2] = {c.frame1, c.frame2};
        for (int k = 0; k < 2; ++k) {
            const std::string file = t.dir / (k == 0 ? "F_1.BMP" : "F_2.BMP");
            if (frames[k] == kAbsent)
                EXPECT_FALSE(test::PathExists(file)) << file;
            else
                EXPECT_EQ(ReadImageFile(file).height, frames[k] == kNew ? 2 : 1) << file;
        }
        EXPECT_EQ(test::PathExists(t.dir / "c.bmp"), c.compositeKept);
        ASSERT_TRUE(t.Shown(ops::kSlotComposite));
        EXPECT_EQ(!t.ShowsPlaceholder(ops::kSlotComposite), c.compositeKept);
    }
}

TEST(SplitJob, StatusLineWithEveryOption) {
    SplitRun t;
    t.Composite(4);
    WriteImageFile(t.dir / "F_2.BMP", TaggedImage(1, 1, 3));
    SetOptions(t.app.services(), kDelete | kWarn | kVerify);
    t.app.ScriptAnswers({Y, Y});
    t.Run("c.bmp", "f_1.bmp", "f_2.bmp", ops::kFunctionDuplicate);
    const Strings expected = {
        "Executing....", "Duplicating Image 1", "Duplicating Image 2", "Verifing Save...",
        "Overwrite test for Image 1", "Saving '" + t.Name("F_1.BMP") + "'",
        "Overwrite test for Image 2", "Saving '" + t.Name("F_2.BMP") + "'",
        "Deleting '" + t.Name("c.bmp") + "'", "Finished",
    };
    EXPECT_EQ(t.app.messageLines(), expected);
    EXPECT_EQ(t.app.questions(), (Strings{"Save Image files?", "Overwrite '" + t.Name("F_2.BMP") + "'?"}));
}

TEST(SplitJob, ProgressOfAHundredRows) {
    auto percent = [](int i) { return i == 29 ? 28 : i == 57 ? 56 : i == 58 ? 57 : i; };
    struct Case {
        int function;
        int step;  // rows handled: every row, or every other one
    } cases[] = {{ops::kFunctionNone, 2}, {ops::kFunctionAverage, 1}};
    for (const auto& c : cases) {
        SplitRun t;
        t.Composite(100);
        t.Run("c.bmp", "f_1.bmp", "f_2.bmp", c.function);
        std::vector<int> expected;
        for (int frame = 0; frame < 2; ++frame) {
            expected.push_back(0);
            for (int i = c.step == 2 ? frame : 0; i < 100; i += c.step) expected.push_back(percent(i));
            expected.push_back(0);
        }
        expected.push_back(0);  // "Finished"
        EXPECT_EQ(t.app.progress(), expected) << c.function;
    }
}

TEST(SplitJob, DerivedFrameNames) {
    SplitRun t;
    t.Composite(4, "x.bmp");
    t.Run("x.bmp", "", "");
    EXPECT_EQ(t.Fields(), (Strings{t.Name("x.bmp"), t.Name("X_1.BMP"), t.Name("X_2.BMP")}));
    EXPECT_TRUE(test::PathExists(t.dir / "X_1.BMP"));
    EXPECT_TRUE(test::PathExists(t.dir / "X_2.BMP"));

    // Without a '.', the derived names carry no extension.
    SplitRun u;
    u.Composite(4);
    ASSERT_EQ(std::rename((u.dir / "c.bmp").c_str(), (u.dir / "shot").c_str()), 0);
    u.Run("shot", "", "");
    EXPECT_EQ(u.Fields(), (Strings{u.Name("shot"), u.Name("SHOT_1"), u.Name("SHOT_2")}));
    EXPECT_EQ(u.app.errors(), Strings{"File type mismatch: '" + u.Name("SHOT_1") + "' does not end in .TGA, .JPG, .JPEG, .BMP, .PNG"});
    EXPECT_EQ(u.app.messageLines().back(), "Finished");
    EXPECT_TRUE(u.app.dlg().KeepRunning());
}

TEST(SplitJob, FailedSaveKeepsTheComposite) {
    SplitRun t;
    t.Composite(4);
    ASSERT_EQ(mkdir((t.dir / "F_1.BMP").c_str(), 0700), 0);  // a folder where Image 1 should go
    SetOptions(t.app.services(), kDelete);
    t.Run();
    EXPECT_FALSE(t.app.errors().empty());
    EXPECT_EQ(t.app.messageLines().back(), "ERROR");
    EXPECT_FALSE(t.app.dlg().KeepRunning());
    EXPECT_EQ(t.app.questions(), Strings{});
    EXPECT_TRUE(test::PathExists(t.dir / "c.bmp"));
    EXPECT_TRUE(test::PathExists(t.dir / "F_2.BMP"));  // the other frame is still saved
}

TEST(SplitJob, CompositeWrittenOverIsNotDeleted) {
    SplitRun t;
    t.Composite(4);
    SetOptions(t.app.services(), kDelete);
    t.Run("c.bmp", "c.bmp", "f_2.bmp");  // Image 1 goes over the Composite
    EXPECT_EQ(t.app.messageLines().back(), "Finished");
    EXPECT_EQ(ReadImageFile(t.dir / "c.bmp").height, 2);
    EXPECT_TRUE(test::PathExists(t.dir / "F_2.BMP"));
    EXPECT_EQ(t.app.questions(), Strings{});
}

// Frames that would be written to one file lose one of them (and with Delete Src the Composite
// too): refused before anything is written, however the two names reach the file.
TEST(SplitJob, FramesNamingOneFileAreRefused) {
    const struct {
        const char* what;
        const char* image1;
        const char* image2;
        bool exists;  // the file is there before the job
    } cases[] = {
        {"the same name", "f.bmp", "f.bmp", false},
        {"the same name, the file there", "f.bmp", "f.bmp", true},
        {"through another folder", "sub/../f.bmp", "f.bmp", false},
        {"another spelling of its folder", "./f.bmp", "f.bmp", true},
        {"a second name of the file", "f.bmp", "link.bmp", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SplitRun t;
        t.Composite(4);
        ASSERT_EQ(mkdir((t.dir / "SUB").c_str(), 0700), 0);
        if (c.exists) {
            WriteImageFile(t.dir / "F.BMP", TaggedImage(1, 1, 3));
            ASSERT_EQ(link((t.dir / "F.BMP").c_str(), (t.dir / "LINK.BMP").c_str()), 0);
        }
        const Strings before = test::ListDir(t.dir.path());
        SetOptions(t.app.services(), kDelete);
        t.Run("c.bmp", c.image1, c.image2);
        const std::string error = "Image 1 and Image 2 name the same file";
        t.ExpectEnd(&error, "ERROR");
        EXPECT_FALSE(t.app.dlg().KeepRunning());
        EXPECT_FALSE(t.Shown(ops::kSlotComposite));
        EXPECT_EQ(test::ListDir(t.dir.path()), before);
    }
}

// Compose two frames and split the Composite back, through real files of each format. BMP and
// Targa give the frames back exactly; JPEG only keeps the sizes.
TEST(ComposeAndSplit, RoundTripThroughEachFormat) {
    struct Case {
        const char* ext;
        bool lossless;
    } cases[] = {{".bmp", true}, {".tga", true}, {".jpg", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        SplitRun t;
        const std::string e = c.ext;
        WriteImageFile(t.dir / ("a_1" + e), TaggedImage(5, 4, 1));
        WriteImageFile(t.dir / ("a_2" + e), TaggedImage(5, 4, 2));
        RunComposeJob(t.app.services(), t.app.services().Request("", t.Name("a_1" + e), t.Name("a_2" + e), ops::kFunctionInsert));
        ASSERT_EQ(t.app.messageLines().back(), "Finished");
        const std::string composite = "A_1_C" + platform::UpperAscii(e);
        ASSERT_TRUE(test::PathExists(t.dir / composite));

        t.Run(composite, "", "", ops::kFunctionNone);
        ASSERT_EQ(t.app.messageLines().back(), "Finished");
        EXPECT_EQ(t.app.errors(), Strings{});
        for (int k = 1; k <= 2; ++k) {
            const std::string stem = "a_" + std::to_string(k);
            const image::ImageBuffer original = ReadImageFile(t.dir / (stem + e));
            const image::ImageBuffer back = ReadImageFile(t.dir / ("A_1_C_" + std::to_string(k) + platform::UpperAscii(e)));
            ASSERT_EQ(back.width, 5);
            ASSERT_EQ(back.height, 4);
            if (c.lossless) {
                for (int r = 0; r < 4; ++r) EXPECT_TRUE(SameRow(back, r, original, r)) << stem << " row " << r;
            }
        }
    }
}

}  // namespace
}  // namespace vx
