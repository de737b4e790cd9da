// The compose job and the split of a stereo source with the pair aligned (a+) and moved to its
// stereo window (xN): what they write, show and report, at every thread budget.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "builders/exif_builders.h"
#include "builders/stereo_builders.h"
#include "ops/align/pair_alignment.h"
#include "ops/compose_job.h"
#include "ops/split_job.h"
#include "ops/thread_budget.h"
#include "support/files.h"
#include "support/images.h"
#include "support/job_run.h"
#include "support/stereo_texture.h"

namespace vx {
namespace {

using test::Bytes;
using Strings = std::vector<std::string>;

// A budget for the test's lifetime, and the one before it back afterwards.
struct Budget {
    explicit Budget(int threads) : saved(ops::JobThreadBudget()) { ops::SetJobThreadBudget(threads); }
    ~Budget() { ops::SetJobThreadBudget(saved); }
    int saved;
};

struct PairRun : test::JobRun {
    // Writes the frames as A_1.EXT and A_2.EXT.
    void WritePair(const test::StereoPair& pair, const std::string& ext) {
        test::WriteImageFile(dir / ("a_1" + ext), pair.image1);
        test::WriteImageFile(dir / ("a_2" + ext), pair.image2);
    }
    void Set(bool align, ops::ParallaxSetting parallax, ops::LayoutSetting layout = {}) {
        app.dlg().SetAlign(align);
        app.dlg().SetParallax(parallax);
        app.dlg().SetLayout(layout);
    }
    void Compose(const std::string& composite, const std::string& image1 = "a_1.bmp",
                 const std::string& image2 = "a_2.bmp", int function = ops::kFunctionInsert) {
        RunComposeJob(app.services(), app.services().Request(Name(composite), Name(image1), Name(image2), function));
    }
    void Split(const std::string& composite) {
        RunSplitJob(app.services(), app.services().Request(Name(composite), "", "", ops::kFunctionNone));
    }
    // A file a job wrote: under its upper-cased name.
    Bytes File(const std::string& name) { return test::ReadFile(dir / platform::UpperAscii(name)); }
    // The message lines that start with text.
    Strings LinesStartingWith(const std::string& text) {
        Strings lines;
        for (const std::string& line : app.messageLines())
            if (line.rfind(text, 0) == 0) lines.push_back(line);
        return lines;
    }
};

// The Insert rows Composite of a lossless pair split back into its eyes.
test::StereoPair SplitRowsComposite(const image::ImageBuffer& composite) {
    test::StereoPair eyes{test::AllocateImage(composite.width, composite.height / 2),
                          test::AllocateImage(composite.width, composite.height / 2)};
    for (int32_t r = 0; r < composite.height / 2; ++r) {
        std::memcpy(eyes.image1.row(r), composite.row(2 * r), static_cast<size_t>(composite.stride()));
        std::memcpy(eyes.image2.row(r), composite.row(2 * r + 1), static_cast<size_t>(composite.stride()));
    }
    return eyes;
}

// A pair whose eyes are a few pixels apart vertically, turned and scaled against each other,
// composed with a+: the eyes the Composite holds are level, their depth as drawn, and the
// job says what it did on its message line, ending with it; the displays show the frames as
// they were composed.
TEST(AlignedCompose, TheCompositesEyesComeOutLevel) {
    const test::SceneSetup scene{.width = 640, .height = 480, .seed = 31, .disparity = 9};
    const test::StereoPair pair = test::RenderPair(scene, {6, 1.0, 1.01});
    const ops::PairDisparity before = ops::MeasurePairDisparity(pair.image1, pair.image2);
    ASSERT_GT(before.medianVertical, 3);
    PairRun t;
    t.WritePair(pair, ".bmp");
    t.Set(true, {});
    t.Compose("c.bmp");
    ASSERT_EQ(t.app.errors(), Strings{});
    EXPECT_TRUE(t.app.dlg().KeepRunning());
    const Strings aligned = t.LinesStartingWith("Aligned: ");
    ASSERT_EQ(aligned.size(), 1u);
    EXPECT_EQ(t.app.messageLines().back(), "Finished. " + aligned[0]);
    EXPECT_EQ(t.app.progress().back(), 0);

    const image::ImageBuffer composite = test::ReadImageFile(t.dir / "c.bmp");
    EXPECT_LT(composite.width, scene.width);
    EXPECT_LT(composite.height, 2 * scene.height);
    EXPECT_NE(aligned[0].find("cropped to " + std::to_string(composite.width) + " x " +
                              std::to_string(composite.height / 2)),
              std::string::npos)
        << aligned[0];
    const test::StereoPair eyes = SplitRowsComposite(composite);
    const ops::PairDisparity after = ops::MeasurePairDisparity(eyes.image1, eyes.image2);
    EXPECT_GE(after.matches, ops::kMinAlignMatches);
    EXPECT_LE(after.medianVertical, 0.3);
    EXPECT_NEAR(after.medianHorizontal, scene.disparity, 0.5);
    for (ops::FrameSlot slot : {ops::kSlotImage1, ops::kSlotImage2}) {
        EXPECT_EQ(t.app.slot(slot).imageWidth, composite.width);
        EXPECT_EQ(t.app.slot(slot).imageHeight, composite.height / 2);
    }
}

// Identical frames need no correction: the Composite's bytes are those of a- in every format,
// with the Composite coded on a worker or on the job's own thread.
TEST(AlignedCompose, IdenticalFramesComeOutUnchanged) {
    const test::StereoPair pair = test::IdenticalPair({.width = 480, .height = 360, .seed = 5});
    for (const int threads : {1, 3}) {
        for (const char* ext : {".bmp", ".jpg"}) {
            SCOPED_TRACE(testing::Message() << ext << ", " << threads << " threads");
            const Budget budget(threads);
            PairRun t;
            t.WritePair(pair, ".bmp");
            t.Set(false, {});
            t.Compose(std::string("plain") + ext);
            t.Set(true, {});
            t.Compose(std::string("aligned") + ext);
            EXPECT_EQ(t.app.errors(), Strings{});
            EXPECT_EQ(t.LinesStartingWith("Aligned: 0.0 px vertical"), Strings{"Aligned: 0.0 px vertical, 0.0\xC2\xB0, scale 1.000, cropped to 480 x 360"});
            EXPECT_TRUE(t.File(std::string("aligned") + ext) == t.File(std::string("plain") + ext));
        }
    }
}

// Frames with nothing to match are composed as they are; the report names Image 1 and the
// matches found, and the run goes on (not a stop).
TEST(AlignedCompose, APairThatCannotBeAlignedIsComposedUnaligned) {
    const test::StereoPair flat = test::FlatPair(96, 64);
    PairRun t;
    t.WritePair(flat, ".bmp");
    t.Compose("plain.bmp");
    t.Set(true, {});
    t.Compose("flat.bmp");
    EXPECT_EQ(t.app.errors(), Strings{"'" + t.Name("a_1.bmp") + "': could not align (0 matching features)"});
    EXPECT_TRUE(t.app.dlg().KeepRunning());
    EXPECT_EQ(t.app.messageLines().back(), "Finished");
    EXPECT_TRUE(t.File("flat.bmp") == t.File("plain.bmp"));
}

// Composite row y of a compose of frames cut to columns [first1, first1 + width) of Image 1 and
// [first2, first2 + width) of Image 2: rows in turn (Insert), or side by side with Image 1 on
// the left.
bool CompositeHoldsTheWindow(const image::ImageBuffer& composite, const image::ImageBuffer& image1,
                             const image::ImageBuffer& image2, ops::LayoutId layout, int first1, int first2,
                             int width) {
    const size_t bytes = 3 * static_cast<size_t>(width);
    for (int32_t y = 0; y < composite.height; ++y) {
        const uint8_t* row = composite.row(y);
        if (layout == ops::LayoutId::Rows) {
            const image::ImageBuffer& source = y % 2 ? image2 : image1;
            if (std::memcmp(row, source.row(y / 2) + 3 * (y % 2 ? first2 : first1), bytes) != 0) return false;
        } else if (std::memcmp(row, image1.row(y) + 3 * first1, bytes) != 0 ||
                   std::memcmp(row + bytes, image2.row(y) + 3 * first2, bytes) != 0) {
            return false;
        }
    }
    return true;
}

// The stereo window in two layouts, either way: a positive shift drops Image 1's first columns
// and Image 2's last (the scene further behind the screen), a negative one Image 2's first and
// Image 1's last, both frames cut to the width they share; the same bytes at every budget.
TEST(StereoWindowCompose, MovesTheEyesApartInEveryLayout) {
    const test::JpegStripRestarts restarts;  // JPEG Composites are coded in strips with threads to spare
    const image::ImageBuffer image1 = test::TaggedImage(21, 6, 1), image2 = test::TaggedImage(21, 6, 2);
    const struct {
        ops::LayoutId layout;
        int shift;
        int32_t width, height;  // of the Composite
    } cases[] = {
        {ops::LayoutId::Rows, 4, 17, 12},
        {ops::LayoutId::Rows, -3, 18, 12},
        {ops::LayoutId::SideBySide, 4, 34, 6},
        {ops::LayoutId::SideBySide, -20, 2, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << ops::LayoutOf(c.layout).word << ", shift " << c.shift);
        std::map<int, Bytes> files;
        for (const int threads : {1, 3}) {
            const Budget budget(threads);
            PairRun t;
            test::WriteImageFile(t.dir / "a_1.bmp", image1);
            test::WriteImageFile(t.dir / "a_2.bmp", image2);
            t.Set(false, {false, c.shift}, {c.layout, false});
            t.Compose("c.bmp");
            t.Compose("c.jpg");
            ASSERT_EQ(t.app.errors(), Strings{});
            const image::ImageBuffer composite = test::ReadImageFile(t.dir / "c.bmp");
            ASSERT_EQ(composite.width, c.width);
            ASSERT_EQ(composite.height, c.height);
            const int width = 21 - std::abs(c.shift);
            EXPECT_TRUE(CompositeHoldsTheWindow(composite, image1, image2, c.layout, c.shift > 0 ? c.shift : 0,
                                                c.shift < 0 ? -c.shift : 0, width));
            EXPECT_EQ(t.app.messageLines().back(), "Finished. Stereo window: " + std::to_string(c.shift) +
                                                       " px, cropped to " + std::to_string(width) + " x 6");
            EXPECT_EQ(t.app.slot(ops::kSlotImage1).imageWidth, width);
            files[threads] = t.File("c.jpg");
        }
        EXPECT_TRUE(files[1] == files[3]);
    }
    // A window that leaves no column ends the job before anything is written.
    PairRun t;
    test::WriteImageFile(t.dir / "a_1.bmp", image1);
    test::WriteImageFile(t.dir / "a_2.bmp", image2);
    t.Set(false, {false, -21});
    t.Compose("c.bmp");
    EXPECT_EQ(t.app.errors(), Strings{"Stereo window of -21 px leaves no column of frames 21 pixels wide"});
    EXPECT_FALSE(t.app.dlg().KeepRunning());
    EXPECT_EQ(t.app.messageLines().back(), "ERROR");
    EXPECT_FALSE(test::PathExists(t.dir / "C.BMP"));
}

// Aligned and moved, a JPEG Composite coded on a worker after the corrections holds the bytes
// the job's own thread codes, in two layouts.
TEST(AlignedCompose, SameBytesAtEveryBudget) {
    const test::JpegStripRestarts restarts;  // JPEG Composites are coded in strips with threads to spare
    const test::StereoPair pair = test::RenderPair({.width = 480, .height = 360, .seed = 8}, {-4, -0.6, 0.995});
    for (const ops::LayoutId layout : {ops::LayoutId::Rows, ops::LayoutId::OverUnder}) {
        SCOPED_TRACE(ops::LayoutOf(layout).word);
        std::map<int, Bytes> files;
        std::map<int, Strings> messages;
        for (const int threads : {1, 4}) {
            const Budget budget(threads);
            PairRun t;
            t.WritePair(pair, ".bmp");
            t.Set(true, {false, 5}, {layout, true});
            t.Compose("c.jpg", "a_1.bmp", "a_2.bmp", ops::kFunctionOverwrite);
            EXPECT_EQ(t.app.errors(), Strings{});
            files[threads] = t.File("c.jpg");
            for (const std::string& line : t.app.messageLines())
                if (line.rfind("Saving '", 0) != 0) messages[threads].push_back(line);
        }
        EXPECT_FALSE(files[1].empty());
        EXPECT_TRUE(files[1] == files[4]);
        EXPECT_EQ(messages[1], messages[4]);
    }
}

// A textured JPEG picture of an eye, as a camera would code it.
Bytes CodedEye(const image::ImageBuffer& eye, const Bytes& exif = {}) {
    const Bytes coded = test::Jpeg({.width = eye.width, .height = eye.height, .quality = 95,
                                    .samples = [&eye](int x, int y, int c) { return eye.row(y)[3 * x + 2 - c]; }});
    return exif.empty() ? coded : test::WithSegment(coded, exif);
}

// The Exif APP1 segment of a picture whose FujiFilm maker note holds a Parallax.
Bytes ParallaxExif(int32_t numerator, int32_t denominator, uint32_t width, uint32_t height) {
    return test::App1(test::ExifPayload(test::PhoneExif(1, width, height, {}, test::FujiMakerNote(numerator, denominator))));
}

// x alone: the parallax an MPO's camera noted (in its second picture's Exif, or its first's),
// rounded to a whole pixel; 0 for an MPO without one and for two files.
TEST(StereoWindowCompose, XAloneTakesTheParallaxAnMpoNotes) {
    const image::ImageBuffer left = test::TaggedImage(32, 8, 1), right = test::TaggedImage(32, 8, 2);
    const Bytes exif6 = ParallaxExif(6, 1, 32, 8), exifHalf = ParallaxExif(-10, 4, 32, 8);
    const struct {
        const char* what;
        Bytes first, second;  // the pictures' Exif
        int shift;
    } cases[] = {
        {"no Exif", {}, {}, 0},
        {"6 px in the second picture", {}, exif6, 6},
        {"-2.5 px in the second picture", test::App1(test::ExifPayload(test::PhoneExif(1, 32, 8, {}))), exifHalf, -3},
        {"6 px in the first picture", exif6, {}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PairRun t;
        test::WriteFile(t.dir / "pair.mpo", test::Mpo({.pictures = {CodedEye(left, c.first), CodedEye(right, c.second)}}));
        t.Compose("plain.bmp", "pair.mpo", "");
        t.Set(false, {true, 0});
        t.Compose("auto.bmp", "pair.mpo", "");
        t.Set(false, {false, c.shift});
        t.Compose("number.bmp", "pair.mpo", "");
        ASSERT_EQ(t.app.errors(), Strings{});
        EXPECT_EQ(test::ReadImageFile(t.dir / "auto.bmp").width, 32 - std::abs(c.shift));
        EXPECT_TRUE(t.File("auto.bmp") == t.File(c.shift ? "number.bmp" : "plain.bmp"));
    }
    // Two files hold no camera's note.
    PairRun t;
    test::WriteImageFile(t.dir / "a_1.bmp", left);
    test::WriteImageFile(t.dir / "a_2.bmp", right);
    t.Compose("plain.bmp");
    t.Set(false, {true, 0});
    t.Compose("auto.bmp");
    EXPECT_TRUE(t.File("auto.bmp") == t.File("plain.bmp"));
}

// The split of an MPO into its eyes: with nothing to correct each eye is its own coded picture
// (a+ on identical eyes too); an eye that alignment or the window changed is coded from its
// pixels, aligned, and shown as written.
TEST(StereoSplit, AlignsAndMovesTheEyesBeforeTheyAreWritten) {
    const test::StereoPair level = test::IdenticalPair({.width = 320, .height = 240, .seed = 4});
    const test::StereoPair skewed = test::RenderPair({.width = 480, .height = 360, .seed = 9}, {5, 0.8, 1.0});
    PairRun t;
    const Bytes same = CodedEye(level.image1);
    test::WriteFile(t.dir / "same.mpo", test::Mpo({.pictures = {same, same}}));
    t.Set(true, {});
    t.Split("same.mpo");
    EXPECT_EQ(t.app.errors(), Strings{});
    EXPECT_TRUE(t.File("same_1.jpg") == same);
    EXPECT_TRUE(t.File("same_2.jpg") == same);

    test::WriteFile(t.dir / "skewed.mpo", test::Mpo({.pictures = {CodedEye(skewed.image1), CodedEye(skewed.image2)}}));
    t.Split("skewed.mpo");
    EXPECT_EQ(t.app.errors(), Strings{});
    EXPECT_EQ(t.LinesStartingWith("Aligned: ").size(), 2u);
    const image::ImageBuffer eye1 = test::ReadImageFile(t.dir / "skewed_1.jpg");
    const image::ImageBuffer eye2 = test::ReadImageFile(t.dir / "skewed_2.jpg");
    EXPECT_LT(eye1.height, 360);
    EXPECT_EQ(eye2.height, eye1.height);
    EXPECT_LE(ops::MeasurePairDisparity(eye1, eye2).medianVertical, 0.5);
    EXPECT_EQ(t.app.slot(ops::kSlotImage2).imageHeight, eye1.height);
    EXPECT_EQ(t.app.slot(ops::kSlotComposite).imageHeight, eye1.height);

    // A window alone: the eyes coded from their pixels, cut; the right eye first when swapped.
    t.Set(false, {false, 10}, {ops::LayoutId::Rows, true});
    t.Split("same.mpo");
    EXPECT_EQ(t.app.errors(), Strings{});
    EXPECT_EQ(test::ReadImageFile(t.dir / "same_1.jpg").width, 310);
    EXPECT_FALSE(t.File("same_1.jpg") == same);
    EXPECT_EQ(t.app.messageLines().back(), "Finished. Stereo window: 10 px, cropped to 310 x 240");
}

}  // namespace
}  // namespace vx
