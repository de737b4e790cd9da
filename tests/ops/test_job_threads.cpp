#include <gtest/gtest.h>

#include <map>

#include "image/jpeg/jpeg_format.h"
#include "ops/compose_job.h"
#include "ops/job_outline.h"
#include "ops/split_job.h"
#include "ops/thread_budget.h"
#include "platform/pixel_block.h"
#include "support/files.h"
#include "support/images.h"
#include "support/job_run.h"

namespace vx {
namespace {

using namespace test::job_options;

// Everything a job leaves for the user to see: the message lines, the progress, the boxes, the
// slot displays, the run flag and every file of the folder, byte for byte.
struct Outcome {
    std::vector<std::string> messages, questions, errors;
    std::vector<int> progress;
    // Two numbers per slot, the count of images installed and the height of the image, in the
    // order Composite, Image 1, Image 2.
    std::vector<int> slots;
    bool keepRunning = false;
    // Keyed by name, so an extra, missing or differently named file makes two outcomes unequal
    // just as changed bytes do.
    std::map<std::string, test::Bytes> files;
    bool operator==(const Outcome&) const = default;
};

struct Case {
    const char* what;
    bool compose;
    const char* sources[3];  // Composite, Image 1, Image 2 as written ("" none, "!" not an image)
    const char* names[3];    // the job's names
    int function;
    int options;
    std::vector<platform::Answer> answers;
    int failingAllocation;  // 0: none
    ops::LayoutSetting layout = {};
};

// scale multiplies the sources' sizes (45 × 34 and 45 × 17 pixels).
Outcome RunWithBudget(const Case& c, int budget, int scale = 1) {
    ops::SetJobThreadBudget(budget);
    test::JobRun t;
    for (int k = 0; k < 3; ++k) {
        const std::string source = c.sources[k];
        if (source.empty()) continue;
        const std::string path = t.dir / (source[0] == '!' ? source.substr(1) : source);
        if (source[0] == '!')
            test::WriteFile(path, test::Bytes{'h', 'e', 'l', 'l', 'o'});
        else
            test::WriteImageFile(path, test::TaggedImage(45 * scale, (k == 0 ? 34 : 17) * scale, k));
    }
    SetOptions(t.app.dlg(), c.options);
    t.app.dlg().SetLayout(c.layout);
    t.Script(c.answers);
    t.app.AllowUnscriptedQuestions();
    platform::FailPixelAllocationForTest(c.failingAllocation);
    const ops::JobRequest request = t.app.services().Request(t.Name(c.names[0]), t.Name(c.names[1]), t.Name(c.names[2]),
                                                        c.function);
    if (c.compose)
        RunComposeJob(t.app.services(), request);
    else
        RunSplitJob(t.app.services(), request);
    platform::FailPixelAllocationForTest(0);
    // The folder differs from run to run: it is left out of the texts.
    const auto strip = [&](std::vector<std::string> texts) {
        for (const std::string& folder : {t.dir.path(), platform::UpperAscii(t.dir.path())})
            for (std::string& text : texts)
                for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "@");
        return texts;
    };
    Outcome out;
    out.messages = strip(t.app.messageLines());
    out.questions = strip(t.app.questions());
    out.errors = strip(t.app.errors());
    out.progress = t.app.progress();
    for (ops::FrameSlot slot : {ops::kSlotComposite, ops::kSlotImage1, ops::kSlotImage2}) {
        out.slots.push_back(t.app.slot(slot).imagesInstalled);
        out.slots.push_back(t.app.slot(slot).imageHeight);
    }
    out.keepRunning = t.app.dlg().KeepRunning();
    for (const std::string& name : test::ListDir(t.dir.path())) out.files[name] = test::ReadFile(t.dir / name);
    return out;
}

// A job with a thread budget of 1 and one with several show, ask, write and delete the same:
// every format, every function, read errors of each input, a failed allocation and each answer.
TEST(JobThreads, SameOutcomeForEveryBudget) {
    const test::JpegStripRestarts restarts;  // JPEG Composites are coded in strips with threads to spare
    const Case cases[] = {
        {"compose Insert JPEG", true, {"", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, 0, {}, 0},
        {"compose Overwrite JPEG", true, {"", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionOverwrite, 0, {}, 0},
        {"compose Insert to BMP", true, {"", "a_1.bmp", "a_2.bmp"}, {"c.bmp", "a_1.bmp", "a_2.bmp"}, ops::kFunctionInsert, 0, {}, 0},
        {"compose Insert to TGA", true, {"", "a_1.tga", "a_2.tga"}, {"c.tga", "a_1.tga", "a_2.tga"}, ops::kFunctionInsert, 0, {}, 0},
        {"compose Insert JPEG and BMP to JPEG", true, {"", "a_1.jpg", "a_2.bmp"}, {"c.jpg", "a_1.jpg", "a_2.bmp"}, ops::kFunctionInsert, 0, {}, 0},
        {"compose Overwrite BMP and JPEG to JPEG", true, {"", "a_1.bmp", "a_2.jpg"}, {"c.jpg", "a_1.bmp", "a_2.jpg"}, ops::kFunctionOverwrite, 0, {}, 0},
        {"compose JPEG, sizes differ", true, {"big.jpg", "", "a_2.jpg"}, {"c.jpg", "big.jpg", "a_2.jpg"}, ops::kFunctionInsert, 0, {}, 0},
        {"compose Overwrite, one JPEG file as both frames", true, {"", "a_1.jpg", ""}, {"c.jpg", "a_1.jpg", "a_1.jpg"}, ops::kFunctionOverwrite, 0, {}, 0},
        {"compose Insert PNG to JPEG", true, {"", "a_1.png", "a_2.png"}, {"c.jpg", "a_1.png", "a_2.png"}, ops::kFunctionInsert, 0, {}, 0},
        {"compose Overwrite PNG", true, {"", "a_1.png", "a_2.png"}, {"c.png", "a_1.png", "a_2.png"}, ops::kFunctionOverwrite, 0, {}, 0},
        {"compose Insert .jpeg names", true, {"", "a_1.jpeg", "a_2.jpeg"}, {"c.jpeg", "a_1.jpeg", "a_2.jpeg"}, ops::kFunctionInsert, 0, {}, 0},
        {"compose, Image 2 not a PNG", true, {"", "a_1.png", "!a_2.png"}, {"c.jpg", "a_1.png", "a_2.png"}, ops::kFunctionInsert, 0, {}, 0},
        {"compose, Image 1 missing", true, {"", "", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, 0, {}, 0},
        {"compose, Image 2 missing", true, {"", "a_1.jpg", ""}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, 0, {}, 0},
        {"compose, Image 2 not a JPEG", true, {"", "a_1.jpg", "!a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, 0, {}, 0},
        {"compose, both unreadable", true, {"", "!a_1.jpg", "!a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, 0, {}, 0},
        {"compose, no Composite block", true, {"", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, 0, {}, 3},
        {"compose, no function", true, {"", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionUnselected, 0, {}, 0},
        {"compose, save No", true, {"", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, kVerify | kDelete, {N}, 0},
        {"compose, save Cancel", true, {"", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, kVerify, {X}, 0},
        {"compose, save Yes, delete", true, {"c.jpg", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, kVerify | kWarn | kDelete, {Y, Y}, 0},
        {"compose, overwrite No", true, {"c.jpg", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, kWarn | kDelete, {N, Y, N}, 0},
        {"split None JPEG", false, {"c.jpg", "", ""}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionNone, 0, {}, 0},
        {"split Duplicate JPEG", false, {"c.jpg", "", ""}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionDuplicate, 0, {}, 0},
        {"split Average JPEG", false, {"c.jpg", "", ""}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionAverage, 0, {}, 0},
        {"split Average JPEG to JPEG and BMP", false, {"c.jpg", "", ""}, {"c.jpg", "f_1.bmp", "f_2.jpg"}, ops::kFunctionAverage, 0, {}, 0},
        {"split Duplicate BMP to JPEG", false, {"c.bmp", "", ""}, {"c.bmp", "f_1.jpg", "f_2.jpg"}, ops::kFunctionDuplicate, 0, {}, 0},
        {"split JPEG, no function", false, {"c.jpg", "", ""}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionUnselected, 0, {}, 0},
        {"split Average PNG to JPEG and PNG", false, {"c.png", "", ""}, {"c.png", "f_1.jpg", "f_2.png"}, ops::kFunctionAverage, 0, {}, 0},
        {"split None to BMP and TGA", false, {"c.bmp", "", ""}, {"c.bmp", "f_1.bmp", "f_2.tga"}, ops::kFunctionNone, 0, {}, 0},
        {"split, Composite unreadable", false, {"!c.jpg", "", ""}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionNone, 0, {}, 0},
        {"split, no frame block", false, {"c.jpg", "", ""}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionNone, 0, {}, 3},
        {"split, save No", false, {"c.jpg", "", ""}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionNone, kVerify, {N}, 0},
        {"split, save Cancel", false, {"c.jpg", "", ""}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionNone, kVerify | kDelete, {X}, 0},
        {"split, overwrite answers", false, {"c.jpg", "f_1.jpg", "f_2.jpg"}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionAverage, kWarn | kDelete, {N, Y, Y}, 0},
        {"split, overwrite Cancel", false, {"c.jpg", "f_1.jpg", "f_2.jpg"}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionNone, kWarn | kDelete, {X}, 0},
        {"split, frame over the Composite", false, {"c.jpg", "", ""}, {"c.jpg", "c.jpg", "f_2.jpg"}, ops::kFunctionNone, kDelete, {Y}, 0},
    };
    const int saved = ops::JobThreadBudget();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome one = RunWithBudget(c, 1);
        for (int budget : {2, 4}) {
            SCOPED_TRACE(budget);
            const Outcome many = RunWithBudget(c, budget);
            EXPECT_EQ(many.messages, one.messages);
            EXPECT_EQ(many.questions, one.questions);
            EXPECT_EQ(many.errors, one.errors);
            EXPECT_EQ(many.progress, one.progress);
            EXPECT_EQ(many.slots, one.slots);
            EXPECT_EQ(many.keepRunning, one.keepRunning);
            EXPECT_TRUE(many.files == one.files);
        }
    }
    ops::SetJobThreadBudget(saved);
}

// The coding workers make each layout's rows as the block routines do: a JPEG Composite and JPEG
// frames hold the same bytes whatever the budget, in every layout, with the eyes swapped too
// (45 pixels wide: odd sizes and padding in every row).
TEST(JobThreads, SameBytesForEveryBudgetInEveryLayout) {
    const test::JpegStripRestarts restarts;  // JPEG Composites are coded in strips with threads to spare
    std::vector<Case> cases;
    for (const ops::Layout& layout : ops::Layouts()) {
        for (const bool swap : {false, true}) {
            const ops::LayoutSetting setting{layout.id, swap};
            for (const int f : {ops::kFunctionInsert, ops::kFunctionOverwrite})
                cases.push_back({layout.word, true, {"", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, f, 0, {}, 0, setting});
            if (!layout.frame) continue;
            for (const int f : {ops::kFunctionNone, ops::kFunctionDuplicate, ops::kFunctionAverage})
                cases.push_back({layout.word, false, {"c.jpg", "", ""}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, f, 0, {}, 0, setting});
        }
    }
    const int saved = ops::JobThreadBudget();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << (c.layout.swapEyes ? " swapped" : "") << " function " << c.function);
        const Outcome one = RunWithBudget(c, 1);
        ASSERT_EQ(one.errors, std::vector<std::string>{});
        const Outcome many = RunWithBudget(c, 3);
        EXPECT_EQ(many.progress, one.progress);
        EXPECT_TRUE(many.files == one.files);
    }
    ops::SetJobThreadBudget(saved);
}

// With threads to spare a JPEG Composite is coded in strips: restart markers between them, the
// same bytes whatever share of the threads the job has, and the pixels of the one-thread file,
// which has none.
TEST(JobThreads, JpegCompositeInStripsHoldsTheOneThreadPixels) {
    const Case c = {"compose Insert JPEG", true, {"", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"},
                    ops::kFunctionInsert, 0, {}, 0};
    const int saved = ops::JobThreadBudget();
    const Outcome one = RunWithBudget(c, 1, 4);
    const Outcome many = RunWithBudget(c, 3, 4);
    Outcome shared;
    {
        const ops::JobThreadShare share(1);  // a job of a run that shares the threads out
        shared = RunWithBudget(c, 3, 4);
    }
    ops::SetJobThreadBudget(saved);
    EXPECT_TRUE(shared.files == many.files);
    EXPECT_EQ(many.errors, one.errors);
    ASSERT_EQ(one.files.count("C.JPG"), 1u);
    ASSERT_EQ(many.files.count("C.JPG"), 1u);
    const auto restarts = [](const test::Bytes& file) {
        int markers = 0;
        for (size_t i = 0; i + 1 < file.size(); ++i) markers += file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7;
        return markers;
    };
    EXPECT_EQ(restarts(one.files.at("C.JPG")), 0);
    EXPECT_GT(restarts(many.files.at("C.JPG")), 1);
    test::TempDir dir;
    test::WriteFile(dir / "ONE.JPG", one.files.at("C.JPG"));
    test::WriteFile(dir / "MANY.JPG", many.files.at("C.JPG"));
    const image::ImageBuffer a = test::ReadImageFile(dir / "ONE.JPG"), b = test::ReadImageFile(dir / "MANY.JPG");
    ASSERT_EQ(a.height, 34 * 4);
    ASSERT_EQ(b.height, a.height);
    for (int y = 0; y < a.height; ++y) ASSERT_TRUE(test::SameRow(a, y, b, y)) << y;
}

// A split with threads to spare decodes a Composite in strips at once, and gives the files and
// messages of the one-thread split, whole or cut short.
TEST(JobThreads, SplitOfACompositeInStripsEndsLikeOneThread) {
    const image::ImageBuffer composite = test::TaggedImage(90, 136, 4);
    image::EncodedImage coded;
    ASSERT_TRUE(image::EncodeJpeg(composite.height, composite.width, [&](int64_t r) { return composite.row(r); },
                                  {.chroma = image::ChromaSampling::k2x1, .inStrips = true}, coded));
    const test::Bytes whole(coded.data, coded.data + coded.size);
    const test::Bytes cut(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(whole.size() * 2 / 3));
    const int saved = ops::JobThreadBudget();
    for (const test::Bytes& file : {whole, cut}) {
        SCOPED_TRACE(file.size());
        Outcome outcomes[2];
        long stripDecodes = 0;
        for (const int budget : {1, 4}) {
            ops::SetJobThreadBudget(budget);
            test::JobRun t;
            test::WriteFile(t.dir / "c.jpg", file);
            t.app.AllowUnscriptedQuestions();
            const long before = image::JpegStripDecodesForTest();
            testing::internal::CaptureStderr();  // the library's warning of the cut file
            RunSplitJob(t.app.services(), t.app.services().Request(t.Name("c.jpg"), t.Name("f_1.jpg"), t.Name("f_2.jpg"),
                                                                   ops::kFunctionNone));
            testing::internal::GetCapturedStderr();
            stripDecodes = image::JpegStripDecodesForTest() - before;
            Outcome& out = outcomes[budget == 1 ? 0 : 1];
            out.errors = t.app.errors();
            for (std::string& text : out.errors) text = text.substr(text.rfind('/') + 1);
            for (const std::string& name : test::ListDir(t.dir.path())) out.files[name] = test::ReadFile(t.dir / name);
        }
        EXPECT_EQ(stripDecodes, file == whole ? 1 : 0);
        EXPECT_EQ(outcomes[1].errors, outcomes[0].errors);
        EXPECT_EQ(outcomes[0].files.size(), 3u);
        EXPECT_TRUE(outcomes[1].files == outcomes[0].files);
    }
    ops::SetJobThreadBudget(saved);
}

// The memory a job is told to take ahead holds the file coded in memory: a PNG file, which codes
// noise to about its pixels' bytes, counts whole, a JPEG one half.
TEST(JobThreads, MemoryToldAheadHoldsACodedPngWhole) {
    test::JobRun t;
    for (const char* name : {"c.png", "c.jpg"}) test::WriteImageFile(t.dir / name, test::TaggedImage(90, 68, 1));
    const int64_t frames = 2 * image::RowStride(90) * 34;
    const auto peak = [&](const char* composite) {
        return ops::PeakBytesOf(t.app.services().Request(t.Name(composite), "", "", ops::kFunctionNone), false, false);
    };
    EXPECT_EQ(peak("c.png") - peak("c.jpg"), frames - frames / 2);
}

// A job whose coding worker is stopped part-way, as a No or Cancel to a question stops it, ends
// as the one-thread job does: at every row (the coded data has outgrown its first buffer by the
// later ones), for each question answered No or Cancel and for a Yes, which then writes from the
// block.
TEST(JobThreads, CodingStoppedAtAnyRowEndsLikeOneThread) {
    const test::JpegStripRestarts restarts;  // JPEG Composites are coded in strips with threads to spare
    const Case cases[] = {
        {"compose, save No", true, {"", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, kVerify, {N}, 0},
        {"compose, save Cancel", true, {"", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, kVerify, {X}, 0},
        {"compose, save Yes", true, {"", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionOverwrite, kVerify, {Y}, 0},
        {"compose, overwrite No", true, {"c.jpg", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, kWarn, {N}, 0},
        {"compose, overwrite Cancel", true, {"c.jpg", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, kVerify | kWarn, {Y, X}, 0},
        {"compose, delete Cancel", true, {"", "a_1.jpg", "a_2.jpg"}, {"c.jpg", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, kVerify | kDelete, {Y, X}, 0},
        {"split, save No", false, {"c.jpg", "", ""}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionNone, kVerify, {N}, 0},
        {"split, save Cancel", false, {"c.jpg", "", ""}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionAverage, kVerify, {X}, 0},
        {"split, overwrite No, Yes", false, {"c.jpg", "f_1.jpg", "f_2.jpg"}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionDuplicate, kWarn, {N, Y}, 0},
        {"split, overwrite Yes, Cancel", false, {"c.jpg", "f_1.jpg", "f_2.jpg"}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionAverage, kWarn, {Y, X}, 0},
        {"split, overwrite Cancel", false, {"c.jpg", "f_1.jpg", "f_2.jpg"}, {"c.jpg", "f_1.jpg", "f_2.jpg"}, ops::kFunctionNone, kWarn | kDelete, {X}, 0},
    };
    const int saved = ops::JobThreadBudget();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome one = RunWithBudget(c, 1, 8);
        for (const int64_t rows : {int64_t{1}, int64_t{40}, int64_t{130}, int64_t{270}}) {
            SCOPED_TRACE(rows);
            for (int budget : {2, 4}) {
                SCOPED_TRACE(budget);
                image::AbandonJpegCodingAfterRowsForTest(rows);
                const Outcome many = RunWithBudget(c, budget, 8);
                image::AbandonJpegCodingAfterRowsForTest(0);
                EXPECT_EQ(many.questions, one.questions);
                EXPECT_EQ(many.errors, one.errors);
                EXPECT_EQ(many.keepRunning, one.keepRunning);
                EXPECT_TRUE(many.files == one.files);
            }
        }
    }
    ops::SetJobThreadBudget(saved);
}

// A BMP or Targa file made from JPEG-read rows holds the same bytes whatever the memory under
// the rows held before: the rows' padding (45 pixels: one byte) is never left to chance.
TEST(JobThreads, FilesFromJpegRowsDoNotDependOnOldMemory) {
    const Case cases[] = {
        {"compose Insert JPEG to BMP", true, {"", "a_1.jpg", "a_2.jpg"}, {"c.bmp", "a_1.jpg", "a_2.jpg"}, ops::kFunctionInsert, 0, {}, 0},
        {"compose Overwrite JPEG to TGA", true, {"", "a_1.jpg", "a_2.jpg"}, {"c.tga", "a_1.jpg", "a_2.jpg"}, ops::kFunctionOverwrite, 0, {}, 0},
        {"split Average JPEG to BMP", false, {"c.jpg", "", ""}, {"c.jpg", "f_1.bmp", "f_2.bmp"}, ops::kFunctionAverage, 0, {}, 0},
    };
    const int saved = ops::JobThreadBudget();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int budget : {1, 2}) {
            SCOPED_TRACE(budget);
            platform::FillNewPixelBlocksForTest(0x00);
            const Outcome zeros = RunWithBudget(c, budget);
            platform::FillNewPixelBlocksForTest(0xFF);
            const Outcome ones = RunWithBudget(c, budget);
            platform::FillNewPixelBlocksForTest(-1);
            // Two jobs that failed alike would also leave equal folders, so this and the file
            // count first establish that the job did its work. Three files are two sources and a
            // Composite, or a Composite and two frames.
            EXPECT_EQ(zeros.errors, std::vector<std::string>{});
            EXPECT_EQ(zeros.files.size(), 3u);
            EXPECT_TRUE(ones.files == zeros.files);
        }
    }
    ops::SetJobThreadBudget(saved);
}

}  // namespace
}  // namespace vx
