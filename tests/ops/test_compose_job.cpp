#include <gtest/gtest.h>
#include <sys/stat.h>


#include "image/format_registry.h"
#include "ops/compose_job.h"
#include "ops/layout.h"
#include "platform/error_box.h"
#include "platform/fs.h"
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

// A compose job's world; Frames writes the two sources.
struct ComposeRun : test::JobRun {
    // The two images carry different tags, 1 and 2, so a row in the Composite can be traced to its
    // source. The parameters run heights first, then widths, and the default frames are 3 wide and
    // 4 high.
    void Frames(int h1 = 4, int h2 = 4, int w1 = 3, int w2 = 3) {
        WriteImageFile(dir / "a_1.bmp", TaggedImage(w1, h1, 1));
        WriteImageFile(dir / "a_2.bmp", TaggedImage(w2, h2, 2));
    }
    // Every name goes through Name before the request is built. An empty name stands for a field
    // left blank: a blank Composite makes the job derive one from Image 1, a blank image is
    // refused.
    void Run(const std::string& composite, const std::string& image1 = "a_1.bmp",
             const std::string& image2 = "a_2.bmp", int function = ops::kFunctionInsert) {
        RunComposeJob(app.services(), app.services().Request(Name(composite), Name(image1), Name(image2), function));
    }
    // The names stand for the frames Frames writes unless given.
    std::string Expand(const std::string& text, const std::string& c, const std::string& i1 = "a_1.bmp",
                       const std::string& i2 = "a_2.bmp") const {
        // The qualification is needed: this Expand hides the base one, so an unqualified call with
        // four arguments would call itself without end.
        return JobRun::Expand(text, c, i1, i2);
    }
};

TEST(ComposeJob, EndStates) {
    struct Case {
        const char* what;
        const char* image1;
        const char* image2;
        int h1, h2, w2;
        int function;
        const char* error;        // the job's own (last) error box, nullptr for none
        const char* lastMessage;  // nullptr: the message line is never set
        bool keepRunning;
        bool written;
        int slotsShown;  // bit per slot: 1 Composite, 2 Image 1, 4 Image 2
    } cases[] = {
        {"no Image 2", "a_1.bmp", "", 4, 4, 3, ops::kFunctionInsert, "Image 1 and Image 2 must both be defined", nullptr, false, false, 0},
        {"no Image 1", "", "a_2.bmp", 4, 4, 3, ops::kFunctionInsert, "Image 1 and Image 2 must both be defined", nullptr, false, false, 0},
        // Refused with the name, not ended quietly: a script must not take it for done.
        {"unsupported extension", "a_1.bmp", "b.gif", 4, 4, 3, ops::kFunctionInsert,
         "File type mismatch: '@2' does not end in .TGA, .JPG, .JPEG, .BMP, .PNG", "ERROR", false, false, 0},
        {"Image 1 unreadable", "missing.bmp", "a_2.bmp", 4, 4, 3, ops::kFunctionInsert, "Error reading '@1'", "ERROR", false, false, 0},
        {"Image 2 unreadable", "a_1.bmp", "missing.bmp", 4, 4, 3, ops::kFunctionInsert, "Error reading '@2'", "ERROR", false, false, 2},
        // Sizes that don't fit are found from the headers, before either frame is decoded (two
        // small files may claim frames of gigabytes): neither is shown.
        {"Image 2 taller", "a_1.bmp", "a_2.bmp", 4, 5, 3, ops::kFunctionInsert, "Images 1 & 2 not the same size: '@1' is 3 x 4, '@2' is 3 x 5", "Executing....", false, false, 0},
        {"Image 1 two rows taller", "a_1.bmp", "a_2.bmp", 6, 4, 3, ops::kFunctionOverwrite, "Images 1 & 2 not the same size: '@1' is 3 x 6, '@2' is 3 x 4", "Executing....", false, false, 0},
        {"widths differ", "a_1.bmp", "a_2.bmp", 4, 4, 4, ops::kFunctionInsert, "Images 1 & 2 not the same size: '@1' is 3 x 4, '@2' is 4 x 4", "Executing....", false, false, 0},
        {"no function selected", "a_1.bmp", "a_2.bmp", 4, 4, 3, ops::kFunctionUnselected, "No function selected", "Executing....", false, false, 6},
        // Refused before the names reach the dialog or anything is read.
        {"name too long", "a_1.bmp", "@long", 4, 4, 3, ops::kFunctionInsert, "Name too long: '@2'", "ERROR", false, false, 0},
        {"completed", "a_1.bmp", "a_2.bmp", 5, 4, 3, ops::kFunctionInsert, nullptr, "Finished", true, true, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComposeRun t;
        t.Frames(c.h1, c.h2, 3, c.w2);
        std::string image2 = c.image2;
        if (image2 == "@long") image2 = LongFileName(t.dir, 256);
        t.Run("", c.image1, image2, c.function);
        const std::string error = c.error ? t.Expand(c.error, "", c.image1, image2) : "";
        t.ExpectEnd(c.error ? &error : nullptr, c.lastMessage);
        EXPECT_EQ(t.app.dlg().KeepRunning(), c.keepRunning);
        EXPECT_EQ(test::PathExists(t.dir / "A_1_C.BMP"), c.written);
        for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(t.Shown(static_cast<ops::FrameSlot>(slot)), (c.slotsShown >> slot & 1) != 0) << slot;
    }
}

using namespace test::job_options;

TEST(ComposeJob, SavePolicy) {
    enum Composite { kAbsent, kOld, kNew };
    struct Case {
        const char* what;
        int options;
        bool compositeExists;
        std::vector<platform::Answer> answers;
        Strings questions;  // "save", "over", "del1", "del2"
        Composite composite;
        bool image1Kept, image2Kept;
        int deletingShown;  // "Deleting '%s'" messages
        bool keepRunning;
    } cases[] = {
        {"no options", 0, false, {}, {}, kNew, true, true, 0, true},
        {"delete without a question", kDelete, false, {}, {}, kNew, false, false, 2, true},
        {"verify yes, delete", kVerify | kDelete, false, {Y}, {"save"}, kNew, false, false, 2, true},
        {"verify no: Yes for Image 1 covers Image 2", kVerify | kDelete, false, {N, Y}, {"save", "del1"}, kAbsent, false, false, 2, true},
        {"verify no, keep both", kVerify | kDelete, false, {N, N, N}, {"save", "del1", "del2"}, kAbsent, true, true, 2, true},
        {"verify no, delete Image 2 only", kVerify | kDelete, false, {N, N, Y}, {"save", "del1", "del2"}, kAbsent, true, false, 2, true},
        {"verify no, cancel at Image 1", kVerify | kDelete, false, {N, X}, {"save", "del1"}, kAbsent, true, true, 1, false},
        {"verify cancel", kVerify | kDelete, false, {X}, {"save"}, kAbsent, true, true, 0, false},
        {"verify no, no overwrite test", kVerify | kWarn, true, {N}, {"save"}, kOld, true, true, 0, true},
        {"warn: a new file is not asked about", kWarn | kDelete, false, {}, {}, kNew, false, false, 2, true},
        {"warn yes", kWarn, true, {Y}, {"over"}, kNew, true, true, 0, true},
        {"verify yes, warn no", kVerify | kWarn, true, {Y, N}, {"save", "over"}, kOld, true, true, 0, true},
        {"warn no, delete yes", kWarn | kDelete, true, {N, Y}, {"over", "del1"}, kOld, false, false, 2, true},
        {"warn cancel", kWarn | kDelete, true, {X}, {"over"}, kOld, true, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ComposeRun t;
        t.Frames();
        if (c.compositeExists) WriteImageFile(t.dir / "C.BMP", TaggedImage(1, 1, 3));
        SetOptions(t.app.services(), c.options);
        t.Script(c.answers);
        t.Run("C.BMP");

        Strings questions;
        for (const std::string& q : c.questions) {
            if (q == "save") questions.push_back("Save Composite file?");
            if (q == "over") questions.push_back(t.Expand("Overwrite '@C'?", "C.BMP"));
            if (q == "del1") questions.push_back(t.Expand("Delete Source file '@1'?", "C.BMP"));
            if (q == "del2") questions.push_back(t.Expand("Delete Source file '@2'?", "C.BMP"));
        }
        EXPECT_EQ(t.app.questions(), questions);
        EXPECT_TRUE(t.AllAnswersUsed());
        EXPECT_EQ(t.app.errors(), Strings{});
        EXPECT_EQ(t.app.messageLines().back(), "Finished");
        EXPECT_EQ(t.app.dlg().KeepRunning(), c.keepRunning);

        if (c.composite == kAbsent) {
            EXPECT_FALSE(test::PathExists(t.dir / "C.BMP"));
        } else {
            EXPECT_EQ(ReadImageFile(t.dir / "C.BMP").height, c.composite == kNew ? 8 : 1);
        }
        EXPECT_EQ(test::PathExists(t.dir / "a_1.bmp"), c.image1Kept);
        EXPECT_EQ(test::PathExists(t.dir / "a_2.bmp"), c.image2Kept);
        EXPECT_EQ(std::count_if(t.app.messageLines().begin(), t.app.messageLines().end(),
                                [](const std::string& m) { return m.rfind("Deleting '", 0) == 0; }),
                  c.deletingShown);
        // A deleted source's slot shows the empty placeholder.
        for (int slot : {1, 2}) {
            const bool kept = slot == 1 ? c.image1Kept : c.image2Kept;
            ASSERT_TRUE(t.Shown(static_cast<ops::FrameSlot>(slot)));
            EXPECT_EQ(!t.ShowsPlaceholder(static_cast<ops::FrameSlot>(slot)), kept) << "slot " << slot;
        }
    }
}

// Pins the full list of messages and their order with all three options on. Two answers are
// enough, one for the save and one for the overwrite, because a saved Composite lets the deletions
// go ahead unasked.
TEST(ComposeJob, StatusLineWithEveryOption) {
    ComposeRun t;
    t.Frames();
    WriteImageFile(t.dir / "C.BMP", TaggedImage(1, 1, 3));
    SetOptions(t.app.services(), kDelete | kWarn | kVerify);
    t.app.ScriptAnswers({Y, Y});
    t.Run("C.BMP");
    const Strings expected = {
        "Executing....", "Compositing with overwrite", "Verifing Save...", "Overwrite test for Composite",
        t.Expand("Saving '@C'", "C.BMP"), t.Expand("Deleting '@1'", "C.BMP"), t.Expand("Deleting '@2'", "C.BMP"),
        "Finished",
    };
    EXPECT_EQ(t.app.messageLines(), expected);
    EXPECT_EQ(t.app.questions(), (Strings{"Save Composite file?", t.Expand("Overwrite '@C'?", "C.BMP")}));
}

// Questions are asked whatever g_showErrors says; only error boxes depend on it.
TEST(ComposeJob, HiddenErrorsStillAskQuestions) {
    ComposeRun t;
    t.app.state().showErrors = false;
    t.Run("", "missing.bmp", "a_2.bmp");
    EXPECT_EQ(t.app.errors(), Strings{});
    EXPECT_EQ(t.app.messageLines().back(), "ERROR");
    EXPECT_FALSE(t.app.dlg().KeepRunning());

    ComposeRun u;
    u.app.state().showErrors = false;
    u.Frames();
    SetOptions(u.app.services(), kVerify);
    u.app.ScriptAnswers({N});
    u.Run("");
    EXPECT_EQ(u.app.questions(), Strings{"Save Composite file?"});
}

// Checks the progress values one by one. Overwrite keeps the Composite at 100 rows, where Insert
// would make 200 of the same frames, so the expected value is close to the row number itself.
TEST(ComposeJob, ProgressOfAHundredRows) {
    ComposeRun t;
    t.Frames(100, 100, 1, 1);
    t.Run("", "a_1.bmp", "a_2.bmp", ops::kFunctionOverwrite);
    const std::vector<int>& p = t.app.progress();
    ASSERT_EQ(p.size(), 102u);  // 0 at the start, one before each row, 0 at "Finished"
    EXPECT_EQ(p.front(), 0);
    for (int i = 0; i < 100; ++i) {
        // The three exceptions match truncating i / 100.0 * 100 in double arithmetic: 0.29 * 100
        // comes out just below 29 and becomes 28, and 57 and 58 fall short in the same way.
        // Computing the percentage in integers would give 29, 57 and 58 and fail here.
        const int expected = i == 29 ? 28 : i == 57 ? 56 : i == 58 ? 57 : i;
        EXPECT_EQ(p[1 + i], expected) << "before row " << i;
    }
    EXPECT_EQ(p.back(), 0);
}

// The derived name is Image 1's name in upper case with _C put before the extension. The five
// characters kept of an extension include the dot, so .tgaxyz becomes .TGAX.
TEST(ComposeJob, DerivedCompositeName) {
    struct Case {
        const char* image1;
        const char* composite;  // the dialog's composite name afterwards, under the folder
    } cases[] = {
        {"a_1.bmp", "A_1_C.BMP"},
        {"f1.tga", "F1_C.TGA"},
        {"frame", "FRAME_C"},               // no '.': the whole name, no extension
        {"shot.tgaxyz", "SHOT_C.TGAX"},     // the extension is cut to five characters
        {"pair.x.bmp", "PAIR.X_C.BMP"},     // the last '.' counts
    };
    for (const auto& c : cases) {
        ComposeRun t;
        t.Frames();
        // Names without a supported extension get no file; the job refuses them before reading, so
        // none is needed.
        if (image::HasSupportedExtension(t.Name(c.image1))) WriteImageFile(t.dir / c.image1, TaggedImage(3, 4, 1));
        t.Run("", c.image1, "a_2.bmp");
        EXPECT_EQ(t.app.dlg().compositeName, t.Name(c.composite)) << c.image1;
        EXPECT_EQ(t.Fields(), (Strings{t.Name(c.composite), t.Name(c.image1), t.Name("a_2.bmp")}));
        // A name without a supported extension is refused once the names are shown.
        const bool supported = image::HasSupportedExtension(t.Name(c.composite));
        EXPECT_EQ(t.app.messageLines().back(), supported ? "Finished" : "ERROR") << c.image1;
    }

    // The derived Composite is written and holds the frames' rows in turn; its window shows it
    // because its display switch is on, the frames' windows stay hidden.
    ComposeRun t;
    // Image 1 gets one row more, so the Composite has 5 + 4 = 9 rows and both begins and ends with
    // a row of Image 1.
    t.Frames(5, 4);
    // The switch must be on before the job runs, since the window's visibility is checked right
    // after it.
    t.app.dlg().SetButton(ui::ctl::kDisplayComposite, true);
    t.Run("");
    EXPECT_TRUE(t.app.slot(ops::kSlotComposite).visible);
    EXPECT_FALSE(t.app.slot(ops::kSlotImage1).visible);
    const image::ImageBuffer composite = ReadImageFile(t.dir / "A_1_C.BMP");
    const image::ImageBuffer image1 = ReadImageFile(t.dir / "a_1.bmp"), image2 = ReadImageFile(t.dir / "a_2.bmp");
    ASSERT_EQ(composite.height, 9);
    ASSERT_EQ(composite.width, 3);
    // Even rows come from Image 1 and odd rows from Image 2, each at half the index: row 7 is row
    // 3 of Image 2, row 8 is row 4 of Image 1.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(i % 2 == 0 ? SameRow(composite, i, image1, i / 2) : SameRow(composite, i, image2, i / 2)) << i;
    ASSERT_TRUE(t.Shown(ops::kSlotComposite));
    EXPECT_EQ(t.app.slot(ops::kSlotComposite).imageHeight, 9);
}

TEST(ComposeJob, FailedSaveKeepsTheSources) {
    ComposeRun t;
    t.Frames();
    ASSERT_EQ(mkdir((t.dir / "C.BMP").c_str(), 0700), 0);  // a folder where the Composite should go
    SetOptions(t.app.services(), kDelete);
    t.Run("C.BMP");
    EXPECT_FALSE(t.app.errors().empty());  // the format's own report
    EXPECT_EQ(t.app.messageLines().back(), "ERROR");
    EXPECT_FALSE(t.app.dlg().KeepRunning());
    EXPECT_EQ(t.app.questions(), Strings{});
    EXPECT_TRUE(test::PathExists(t.dir / "a_1.bmp"));
    EXPECT_TRUE(test::PathExists(t.dir / "a_2.bmp"));
}

// When the Composite takes the name of a source, deleting that source would delete the result.
// Image 1's file must therefore survive with the 8 rows of the Composite, while Image 2 is deleted
// as usual.
TEST(ComposeJob, SourceWrittenOverIsNotDeleted) {
    ComposeRun t;
    t.Frames();
    SetOptions(t.app.services(), kDelete);
    t.Run("a_1.bmp");  // the Composite goes over Image 1
    EXPECT_EQ(t.app.messageLines().back(), "Finished");
    EXPECT_EQ(ReadImageFile(t.dir / "a_1.bmp").height, 8);
    EXPECT_FALSE(test::PathExists(t.dir / "a_2.bmp"));
    EXPECT_EQ(t.app.questions(), Strings{});
}

// A frame of one colour.
image::ImageBuffer Solid(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
    image::ImageBuffer image = test::AllocateImage(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            image.row(y)[3 * x] = b;
            image.row(y)[3 * x + 1] = g;
            image.row(y)[3 * x + 2] = r;
        }
    return image;
}

// A JPEG Composite keeps each row's colours: chroma is never averaged across the rows of the two
// frames (luma sampled 2 x 1, chroma 1 x 1), so a red and a blue frame read back red and blue.
TEST(ComposeJob, JpegCompositeRowsKeepTheirColours) {
    for (int function : {ops::kFunctionInsert, ops::kFunctionOverwrite}) {
        SCOPED_TRACE(function);
        ComposeRun t;
        WriteImageFile(t.dir / "a_1.bmp", Solid(24, 17, 0, 0, 255));  // red
        WriteImageFile(t.dir / "a_2.bmp", Solid(24, 16, 255, 0, 0));  // blue
        t.Run("c.jpg", "a_1.bmp", "a_2.bmp", function);
        ASSERT_TRUE(t.app.dlg().KeepRunning());
        const test::Bytes file = test::ReadFile(t.dir / "C.JPG");
        size_t sof = 0;
        while (sof + 18 < file.size() && !(file[sof] == 0xFF && file[sof + 1] == 0xC0)) ++sof;
        ASSERT_LT(sof + 18, file.size());
        EXPECT_EQ(file[sof + 11], 0x21);  // Y: 2 across, 1 down
        EXPECT_EQ(file[sof + 14], 0x11);
        EXPECT_EQ(file[sof + 17], 0x11);

        const image::ImageBuffer composite = ReadImageFile(t.dir / "C.JPG");
        ASSERT_EQ(composite.height, function == ops::kFunctionInsert ? 33 : 17);
        for (int y = 0; y < composite.height; ++y) {
            const bool red = y % 2 == 0 || (function == ops::kFunctionOverwrite && y >= 16);
            for (int x = 0; x < composite.width; ++x) {
                const uint8_t* p = composite.row(y) + 3 * x;
                const int b = p[0], g = p[1], r = p[2];
                ASSERT_LE(std::abs(b - (red ? 0 : 255)) + std::abs(g) + std::abs(r - (red ? 255 : 0)), 24)
                    << "row " << y << " x " << x << ": " << b << " " << g << " " << r;
            }
        }
    }
}

// A JPEG Composite of a red and a blue frame reads back red and blue pixel for pixel in every
// layout: its chroma sampling keeps every colour sample inside one eye, at odd sizes too (the
// seam of side by side and over-under in the middle of a sample of the library's default).
TEST(ComposeJob, JpegCompositeKeepsEachEyesColoursInEveryLayout) {
    // Which frame's place a Composite pixel belongs to, in an Insert Composite of w × h frames.
    const struct {
        ops::LayoutId layout;
        uint8_t sampling;  // of luma, in the file's frame header: 2 across and 1 down is 0x21
        bool (*first)(int x, int y, int w, int h);
    } cases[] = {
        {ops::LayoutId::Rows, 0x21, [](int, int y, int, int) { return y % 2 == 0; }},
        {ops::LayoutId::Columns, 0x11, [](int x, int, int, int) { return x % 2 == 0; }},
        {ops::LayoutId::Checkerboard, 0x11, [](int x, int y, int, int) { return (x + y) % 2 == 0; }},
        {ops::LayoutId::SideBySide, 0x12, [](int x, int, int w, int) { return x < w; }},
        {ops::LayoutId::OverUnder, 0x21, [](int, int y, int, int h) { return y < h; }},
        {ops::LayoutId::RedCyan, 0x11, nullptr},
    };
    for (const auto& c : cases) {
        for (const bool swap : {false, true}) {
            SCOPED_TRACE(testing::Message() << ops::LayoutOf(c.layout).word << (swap ? " swapped" : ""));
            ComposeRun t;
            const int w = 23, h = 17;
            WriteImageFile(t.dir / "a_1.bmp", Solid(w, h, 0, 0, 255));  // red
            WriteImageFile(t.dir / "a_2.bmp", Solid(w, h, 255, 0, 0));  // blue
            t.app.dlg().SetLayout({c.layout, swap});
            t.Run("c.jpg");
            ASSERT_TRUE(t.app.dlg().KeepRunning());
            const test::Bytes file = test::ReadFile(t.dir / "C.JPG");
            size_t sof = 0;
            while (sof + 18 < file.size() && !(file[sof] == 0xFF && file[sof + 1] == 0xC0)) ++sof;
            ASSERT_LT(sof + 18, file.size());
            EXPECT_EQ(file[sof + 11], c.sampling);
            EXPECT_EQ(file[sof + 14], 0x11);
            EXPECT_EQ(file[sof + 17], 0x11);
            if (!c.first) continue;
            const image::ImageBuffer composite = ReadImageFile(t.dir / "C.JPG");
            // The other eye's colour stays out of every pixel (the library's 2 x 2 sampling lets in
            // over 100 levels of it in each of these layouts; the luma of a pattern changing at
            // every pixel costs the checkerboard up to 30 of its own).
            for (int y = 0; y < composite.height; ++y) {
                for (int x = 0; x < composite.width; ++x) {
                    const bool red = c.first(x, y, w, h) != swap;
                    const uint8_t* p = composite.row(y) + 3 * x;
                    const int own = red ? p[2] : p[0], other = red ? p[0] : p[2];
                    ASSERT_LE(other, 40) << x << ", " << y;
                    ASSERT_GE(own, 215) << x << ", " << y;
                    ASSERT_LE(p[1], 40) << x << ", " << y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vx
