// The pixel limit: every image read or made is checked against it before memory is taken for
// its pixels; a failed allocation names the image and its size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builders/file_builders.h"
#include "builders/stereo_builders.h"
#include "image/format_registry.h"
#include "ops/compose_job.h"
#include "ops/split_job.h"
#include "ops/thread_budget.h"
#include "platform/error_box.h"
#include "platform/pixel_block.h"
#include "support/files.h"
#include "support/images.h"
#include "support/job_run.h"
#include "support/limits.h"

namespace vx {
namespace {

using test::Bytes;
using test::TempDir;
using Messages = std::vector<std::string>;

std::string LimitMessage(const std::string& name, int64_t w, int64_t h, const char* limit) {
    return "'" + name + "' is too large: " + std::to_string(w) + " x " + std::to_string(h) + " pixels (the limit is " +
           limit + "; set VELLAMORIX_MAX_PIXELS to raise it)";
}

// Tiny files claiming 26000 x 26000 pixels: a run-length BMP and Targa whose data ends at once,
// and a JPEG whose frame header was changed. Refused from the header alone: any allocation for
// the pixels would fail and report a memory message instead.
TEST(PixelLimit, SmallFilesClaimingHugeImagesAreRefusedFromTheirHeaders) {
    const test::ScopedPixelLimit limit(image::kDefaultMaxPixels);
    TempDir dir;
    const Bytes bmp = test::Bmp({.width = 26000, .height = 26000, .bits = 8, .compression = 1, .coloursUsed = 2,
                                 .fileSize = 64, .map = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, .pixels = {0, 1}});
    const Bytes tga = test::TgaHeader({.type = 10, .width = 26000, .height = 26000}).u8(0x80).append({1, 2, 3}).bytes;
    const Bytes jpeg = test::WithFrameSize(test::Jpeg({.width = 16, .height = 16}), 26000, 26000);
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Bytes& chunk : {test::PngChunk("IHDR", {0, 0, 0x65, 0x90, 0, 0, 0x65, 0x90, 8, 2, 0, 0, 0}),
                               test::PngChunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}),
                               test::PngChunk("IEND", {})})
        png.insert(png.end(), chunk.begin(), chunk.end());
    ASSERT_EQ(bmp.size(), 64u);
    ASSERT_EQ(tga.size(), 22u);
    const struct {
        const char* name;
        const Bytes& bytes;
    } cases[] = {{"BOMB.BMP", bmp}, {"BOMB.TGA", tga}, {"BOMB.JPG", jpeg}, {"BOMB.PNG", png}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(dir / c.name, c.bytes);
        platform::ErrorRecorder errors;
        image::ImageBuffer image;
        platform::FailPixelAllocationForTest(1);
        EXPECT_FALSE(ReadImage(dir / c.name, image, image::ErrorSink::Shown()));
        platform::FailPixelAllocationForTest(0);
        EXPECT_FALSE(image.pixels);
        EXPECT_EQ(errors.messages, Messages{LimitMessage(dir / c.name, 26000, 26000, "268.435 megapixels")});
    }
}

// Every format reads an image of exactly the limit and refuses one pixel more.
TEST(PixelLimit, EveryFormatReadsUpToTheLimit) {
    TempDir dir;
    const image::ImageBuffer image = test::TaggedImage(40, 25, 1);
    for (const image::ImageFormat& format : image::ImageFormats()) {
        SCOPED_TRACE(format.name);
        const std::string path = dir / (std::string("A") + format.writeName);
        test::WriteImageFile(path, image);
        {
            const test::ScopedPixelLimit limit(1000);
            platform::ErrorRecorder errors;
            image::ImageBuffer read;
            EXPECT_TRUE(ReadImage(path, read, image::ErrorSink::Shown()));
            EXPECT_EQ(read.width, 40);
        }
        const test::ScopedPixelLimit limit(999);
        platform::ErrorRecorder errors;
        image::ImageBuffer read;
        EXPECT_FALSE(ReadImage(path, read, image::ErrorSink::Shown()));
        EXPECT_EQ(errors.messages, Messages{LimitMessage(path, 40, 25, "999 pixels")});
    }
}

struct JobOutcome {
    Messages errors;
    bool keepRunning;
    std::vector<std::string> files;
};

// A compose of two 40 x 25 frames (a Composite of 40 x 50 with Insert) or a split of a 40 x 50
// Composite, with a thread budget, a pixel limit and the n-th allocation failing. The displays are
// switched on, so that the job builds the block of every image it makes.
JobOutcome RunJob(bool compose, int budget, int64_t pixels, int failingAllocation) {
    const int saved = ops::JobThreadBudget();
    ops::SetJobThreadBudget(budget);
    test::JobRun t;
    for (ops::FrameSlot slot : {ops::kSlotComposite, ops::kSlotImage1, ops::kSlotImage2}) t.app.dlg().SetDisplaySwitch(slot, true);
    if (compose) {
        test::WriteImageFile(t.dir / "a_1.jpg", test::TaggedImage(40, 25, 1));
        test::WriteImageFile(t.dir / "a_2.jpg", test::TaggedImage(40, 25, 2));
    } else {
        test::WriteImageFile(t.dir / "c.jpg", test::TaggedImage(40, 50, 0));
    }
    const test::ScopedPixelLimit limit(pixels);
    platform::FailPixelAllocationForTest(failingAllocation);
    const ops::JobRequest request = compose ? t.app.services().Request(t.Name("c.jpg"), t.Name("a_1.jpg"), t.Name("a_2.jpg"), ops::kFunctionInsert)
                                       : t.app.services().Request(t.Name("c.jpg"), "", "", ops::kFunctionDuplicate);
    if (compose)
        RunComposeJob(t.app.services(), request);
    else
        RunSplitJob(t.app.services(), request);
    platform::FailPixelAllocationForTest(0);
    ops::SetJobThreadBudget(saved);
    JobOutcome out{t.app.errors(), t.app.dlg().KeepRunning(), test::ListDir(t.dir.path())};
    const std::string folder = platform::UpperAscii(t.dir.path());
    for (std::string& text : out.errors)
        for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "@");
    return out;
}

// Frames within the limit whose Composite is not: refused before its block is taken, with any
// number of threads; a failed allocation names the image a job makes and its size.
TEST(PixelLimit, JobsCheckWhatTheyMake) {
    for (int budget : {1, 2, 4}) {
        SCOPED_TRACE(budget);
        const JobOutcome over = RunJob(true, budget, 1500, 0);
        EXPECT_EQ(over.errors, Messages{LimitMessage("@/C.JPG", 40, 50, "1500 pixels")});
        EXPECT_FALSE(over.keepRunning);
        EXPECT_EQ(over.files, (std::vector<std::string>{"a_1.jpg", "a_2.jpg"}));

        const JobOutcome composeNoMemory = RunJob(true, budget, image::kDefaultMaxPixels, 3);
        EXPECT_EQ(composeNoMemory.errors, Messages{"memory allocation error: the Composite '@/C.JPG' needs 40 x 50 pixels (0.0 MB)"});
        EXPECT_FALSE(composeNoMemory.keepRunning);

        // The split's Composite window takes its copy of the Composite (allocation 2) before the
        // frames' blocks are taken.
        const JobOutcome splitNoMemory = RunJob(false, budget, image::kDefaultMaxPixels, 3);
        EXPECT_EQ(splitNoMemory.errors, Messages{"memory allocation error: Image 1 '@/C_1.JPG' needs 40 x 50 pixels (0.0 MB)"});
        EXPECT_FALSE(splitNoMemory.keepRunning);
        EXPECT_EQ(splitNoMemory.files, std::vector<std::string>{"c.jpg"});
    }
}

// Frames each within the limit whose Composite is not, and frames of different sizes, are refused
// from their headers, before either frame is decoded: no pixel block is asked for (the first
// allocation fails, which would give a memory message), also for a stereo source's eyes.
TEST(PixelLimit, AComposeIsCheckedFromTheFramesHeadersBeforeAnyBlockIsTaken) {
    const test::ScopedPixelLimit limit(image::kDefaultMaxPixels);
    const Bytes big = test::WithFrameSize(test::Jpeg({.width = 16, .height = 16}), 16000, 16000);
    const Bytes half = test::WithFrameSize(test::Jpeg({.width = 16, .height = 16}), 16000, 8000);
    const struct {
        const char* name;
        bool stereo;
        const Bytes& second;
        std::string message;
    } cases[] = {
        {"over the limit", false, big, LimitMessage("@/C.JPG", 16000, 32000, "268.435 megapixels")},
        {"sizes differ", false, half, "Images 1 & 2 not the same size: '@/A_1.JPG' is 16000 x 16000, '@/A_2.JPG' is 16000 x 8000"},
        {"an MPO over the limit", true, big, LimitMessage("@/C.JPG", 16000, 32000, "268.435 megapixels")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::JobRun t;
        std::string image1 = t.Name("a_1.jpg"), image2 = t.Name("a_2.jpg");
        if (c.stereo) {
            test::WriteFile(t.dir / "a.mpo", test::Mpo({.pictures = {big, c.second}}));
            image1 = t.Name("a.mpo");
            image2.clear();
        } else {
            test::WriteFile(t.dir / "a_1.jpg", big);
            test::WriteFile(t.dir / "a_2.jpg", c.second);
        }
        platform::FailPixelAllocationForTest(1);
        RunComposeJob(t.app.services(), t.app.services().Request(t.Name("c.jpg"), image1, image2, ops::kFunctionInsert));
        platform::FailPixelAllocationForTest(0);
        Messages errors = t.app.errors();
        const std::string folder = platform::UpperAscii(t.dir.path());
        for (std::string& text : errors)
            for (size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "@");
        EXPECT_EQ(errors, Messages{c.message});
    }
}

// The size in megabytes, for a block too large for any machine as for one of a few bytes.
TEST(PixelLimit, AllocationMessageGivesPixelsAndMegabytes) {
    EXPECT_EQ(image::AllocationFailureMessage("the Composite 'C.JPG'", 26000, 52000),
              "memory allocation error: the Composite 'C.JPG' needs 26000 x 52000 pixels (3868.1 MB)");
    EXPECT_EQ(image::AllocationFailureMessage("'A.BMP'", 1, 1), "memory allocation error: 'A.BMP' needs 1 x 1 pixels (0.0 MB)");
    std::string message;
    EXPECT_TRUE(image::WithinPixelLimit("A", INT32_MAX, 0, message));
    const test::ScopedPixelLimit limit(image::kDefaultMaxPixels);
    EXPECT_TRUE(image::WithinPixelLimit("A", 16384, 16384, message));
    EXPECT_FALSE(image::WithinPixelLimit("A", INT32_MAX, INT32_MAX, message));
    EXPECT_EQ(message, LimitMessage("A", INT32_MAX, INT32_MAX, "268.435 megapixels"));
}

}  // namespace
}  // namespace vx
