// Jobs whose displays nobody sees (switched off, or the console) build no block that only a
// display would take: the files, the messages, the progress and the titles stay those of a job
// whose displays show every image.
#include <gtest/gtest.h>

#include <map>

#include "builders/stereo_builders.h"
#include "ops/compose_job.h"
#include "ops/split_job.h"
#include "ops/thread_budget.h"
#include "platform/pixel_block.h"
#include "support/files.h"
#include "support/images.h"
#include "support/job_run.h"

namespace vx {
namespace {

using test::Bytes;

enum class Seen { All, SwitchedOff, Console };

// Everything a job leaves for the user to see, but the displays' pixels.
struct Outcome {
    std::vector<std::string> messages, errors;
    std::vector<int> progress;
    std::vector<std::string> titles;
    std::vector<int> installed;
    bool keepRunning = false;
    std::map<std::string, Bytes> files;
    bool operator==(const Outcome&) const = default;
};

struct Job {
    bool compose;
    const char* input;   // the Composite (a split) or "a" for a_1 and a_2 (a compose), with its extension
    const char* output;  // the extension of what the job writes
    int function;
    ops::LayoutSetting layout;
};

constexpr ops::FrameSlot kSlots[] = {ops::kSlotComposite, ops::kSlotImage1, ops::kSlotImage2};

// Runs the job in a fresh folder with the displays seen as told; bytes, when given, is the source
// file written as it is (a stereo source). pixels receives what each display was given to copy.
Outcome RunJob(const Job& job, Seen seen, int budget, int failingAllocation = 0, const Bytes* bytes = nullptr,
            std::vector<int64_t>* pixels = nullptr) {
    ops::SetJobThreadBudget(budget);
    test::JobRun t;
    t.app.backend().readsFilesForDisplay = seen != Seen::Console;
    for (ops::FrameSlot slot : kSlots) t.app.dlg().SetDisplaySwitch(slot, seen != Seen::SwitchedOff);
    t.app.dlg().SetLayout(job.layout);
    const std::string out = job.output;
    ops::JobRequest request;
    if (job.compose) {
        const std::string in = job.input;
        test::WriteImageFile(t.dir / ("a_1" + in), test::TaggedImage(45, 17, 1));
        test::WriteImageFile(t.dir / ("a_2" + in), test::TaggedImage(45, 17, 2));
        request = t.app.services().Request(t.Name("c" + out), t.Name("a_1" + in), t.Name("a_2" + in), job.function);
    } else {
        const std::string in = job.input;
        if (bytes)
            test::WriteFile(t.dir / in, *bytes);
        else
            test::WriteImageFile(t.dir / in, test::TaggedImage(45, 34, 0));
        request = t.app.services().Request(t.Name(in), t.Name("f_1" + out), t.Name("f_2" + out), job.function);
    }
    platform::FailPixelAllocationForTest(failingAllocation);
    if (job.compose)
        RunComposeJob(t.app.services(), request);
    else
        RunSplitJob(t.app.services(), request);
    platform::FailPixelAllocationForTest(0);
    ops::SetJobThreadBudget(1);
    Outcome o;
    const std::string folder = platform::UpperAscii(t.dir.path());
    const auto strip = [&](std::vector<std::string> texts) {
        for (std::string& text : texts)
            for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "@");
        return texts;
    };
    o.messages = strip(t.app.messageLines());
    o.errors = strip(t.app.errors());
    o.progress = t.app.progress();
    for (ops::FrameSlot slot : kSlots) {
        o.titles.push_back(t.app.slot(slot).title);
        o.installed.push_back(t.app.slot(slot).imagesInstalled);
        if (pixels) pixels->push_back(t.app.slot(slot).pixelBytes);
    }
    o.keepRunning = t.app.dlg().KeepRunning();
    for (const std::string& name : test::ListDir(t.dir.path())) o.files[name] = test::ReadFile(t.dir / name);
    return o;
}

// Every format, function and layout that can be split, both eyes' places, any thread budget: the
// same files, messages, progress and titles whether the displays are seen or not; seen, every
// display was given the image's pixels, unseen none.
TEST(UnseenDisplays, SameOutcomeAsSeenDisplays) {
    using ops::LayoutId;
    const ops::LayoutSetting layouts[] = {{LayoutId::Rows, false}, {LayoutId::Columns, true}, {LayoutId::Checkerboard, false},
                                          {LayoutId::SideBySide, true}, {LayoutId::OverUnder, false}};
    std::vector<Job> jobs;
    for (const char* out : {".bmp", ".tga", ".jpg", ".png"})
        for (const ops::LayoutSetting& layout : layouts) {
            for (int function : {ops::kFunctionNone, ops::kFunctionDuplicate, ops::kFunctionAverage})
                jobs.push_back({false, "c.bmp", out, function, layout});
            for (int function : {ops::kFunctionInsert, ops::kFunctionOverwrite})
                jobs.push_back({true, ".bmp", out, function, layout});
        }
    jobs.push_back({false, "c.jpg", ".jpg", ops::kFunctionNone, {}});
    jobs.push_back({true, ".jpg", ".jpg", ops::kFunctionInsert, {}});
    jobs.push_back({true, ".jpg", ".jpg", ops::kFunctionUnselected, {}});
    for (const Job& job : jobs) {
        for (int budget : {1, 3}) {
            SCOPED_TRACE(std::string(job.compose ? "compose " : "split ") + job.input + " to " + job.output + ", function " +
                         std::to_string(job.function) + ", layout " + std::to_string(static_cast<int>(job.layout.id)) +
                         ", budget " + std::to_string(budget));
            std::vector<int64_t> seenPixels, offPixels, consolePixels;
            const Outcome seen = RunJob(job, Seen::All, budget, 0, nullptr, &seenPixels);
            EXPECT_EQ(RunJob(job, Seen::SwitchedOff, budget, 0, nullptr, &offPixels), seen);
            EXPECT_EQ(RunJob(job, Seen::Console, budget, 0, nullptr, &consolePixels), seen);
            if (job.function == ops::kFunctionUnselected) continue;
            EXPECT_EQ(seen.errors, std::vector<std::string>{});
            for (int64_t bytes : seenPixels) EXPECT_GT(bytes, 0);
            EXPECT_EQ(offPixels, std::vector<int64_t>(3, 0));
            EXPECT_EQ(consolePixels, std::vector<int64_t>(3, 0));
        }
    }
}

// Unseen, a split writes its frames from the Composite's block and a compose its Composite from
// the frames' blocks: an allocation that would fail for the block made is never asked for (a
// PNG, which needs the block, still fails as it did).
TEST(UnseenDisplays, NoBlockForWhatOnlyADisplayWouldTake) {
    // Seen, a split's Composite window takes its own copy of the Composite (allocation 2) before
    // the frames' blocks are taken; unseen, it takes none.
    const struct {
        Job job;
        int failing;        // the allocation of the block the job makes when seen
        int failingUnseen;  // the allocation that block would be when nothing is seen
        bool fails;
    } cases[] = {
        {{false, "c.bmp", ".bmp", ops::kFunctionNone, {}}, 3, 2, false},
        {{false, "c.bmp", ".jpg", ops::kFunctionDuplicate, {}}, 3, 2, false},
        {{false, "c.bmp", ".tga", ops::kFunctionDuplicate, {ops::LayoutId::Rows, true}}, 3, 2, false},
        {{false, "c.bmp", ".png", ops::kFunctionNone, {}}, 3, 2, true},
        {{true, ".bmp", ".bmp", ops::kFunctionInsert, {}}, 3, 3, false},
        {{true, ".bmp", ".jpg", ops::kFunctionOverwrite, {}}, 3, 3, false},
        {{true, ".bmp", ".png", ops::kFunctionInsert, {}}, 3, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.job.input) + " to " + c.job.output);
        const Outcome seen = RunJob(c.job, Seen::All, 1, c.failing);
        ASSERT_EQ(seen.errors.size(), 1u);
        EXPECT_NE(seen.errors[0].find("memory allocation error"), std::string::npos) << seen.errors[0];
        const Outcome unseen = RunJob(c.job, Seen::Console, 1, c.failingUnseen);
        if (c.fails) {
            EXPECT_EQ(unseen, seen);
        } else {
            EXPECT_EQ(unseen.errors, std::vector<std::string>{});
            EXPECT_EQ(unseen.files, RunJob(c.job, Seen::All, 1).files);
        }
    }
}

struct Rgb {
    int r, g, b;
};

Bytes Picture(int width, int height, Rgb rgb, int quality = 90) {
    return test::Jpeg({.width = width, .height = height, .quality = quality, .samples = [=](int x, int y, int c) {
                           return static_cast<uint8_t>((c == 0 ? rgb.r : c == 1 ? rgb.g : rgb.b) + (x + y) % 7);
                       }});
}

// An MPO split whose eyes nobody sees copies the coded pictures without a decode (no block is
// taken at all), with the same files, messages and titles. A picture whose stream is damaged
// is read as before, which reports what it reported; a picture checked from its headers that
// the read would refuse likewise.
TEST(UnseenDisplays, MpoSplitCopiesPicturesWithoutDecoding) {
    const Bytes left = Picture(24, 16, {200, 40, 40}), right = Picture(24, 16, {40, 40, 200});
    Bytes cut = right;
    cut.resize(cut.size() - 40);  // the stream ends inside its coded data: no EOI
    Bytes noEnd = right;
    noEnd.resize(noEnd.size() - 2);  // only the EOI gone
    Bytes wide = Picture(40, 16, {40, 200, 40});
    const struct {
        const char* what;
        Bytes file;
        bool copied;  // succeeds with no block at all; else reports the damage as the read does
    } cases[] = {
        {"whole pictures", test::Mpo({.pictures = {left, right}}), true},
        {"eyes of different sizes", test::Mpo({.pictures = {left, wide}}), true},
        {"second picture cut short", test::Mpo({.pictures = {left, cut}}), false},
        {"second picture without its end marker", test::Mpo({.pictures = {left, noEnd}}), false},
        {"second picture not a JPEG stream", test::Mpo({.pictures = {left, Bytes(200, 0x55)}}), false},
    };
    for (const auto& c : cases) {
        for (bool swap : {false, true}) {
            for (int budget : {1, 3}) {
                SCOPED_TRACE(std::string(c.what) + (swap ? ", swapped" : "") + ", budget " + std::to_string(budget));
                const Job job{false, "pair.mpo", ".jpg", ops::kFunctionNone, {ops::LayoutId::Rows, swap}};
                const Outcome seen = RunJob(job, Seen::All, budget, 0, &c.file);
                EXPECT_EQ(RunJob(job, Seen::SwitchedOff, budget, 0, &c.file), seen);
                EXPECT_EQ(RunJob(job, Seen::Console, budget, 0, &c.file), seen);
                const Outcome noMemory = RunJob(job, Seen::Console, budget, 1, &c.file);
                if (c.copied) {
                    EXPECT_EQ(seen.errors, std::vector<std::string>{});
                    EXPECT_EQ(noMemory, seen);
                } else {
                    EXPECT_FALSE(seen.errors.empty());
                }
            }
        }
    }
}

// A display switched on sees the job's image: only the eye it shows is decoded.
TEST(UnseenDisplays, MpoEyeShownIsDecoded) {
    const Bytes file = test::Mpo({.pictures = {Picture(24, 16, {200, 40, 40}), Picture(24, 16, {40, 40, 200})}});
    ops::SetJobThreadBudget(1);
    test::JobRun t;
    test::WriteFile(t.dir / "pair.mpo", file);
    t.app.dlg().SetDisplaySwitch(ops::kSlotImage2, true);
    RunSplitJob(t.app.services(), t.app.services().Request(t.Name("pair.mpo"), "", "", ops::kFunctionNone));
    EXPECT_EQ(t.app.errors(), std::vector<std::string>{});
    EXPECT_EQ(t.app.slot(ops::kSlotImage1).pixelBytes, 0);
    EXPECT_GT(t.app.slot(ops::kSlotImage2).pixelBytes, 0);
    EXPECT_EQ(t.app.slot(ops::kSlotImage1).title, "Image 1 (24x16x24)");
}

}  // namespace
}  // namespace vx
