// Files that hold both eyes (MPO, JPS, PNS) as the frames of compose and split jobs, and as the
// matches of wildcard and list runs. The files are built here from coded JPEG streams whose
// pixels are known.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/execute.h"
#include "builders/stereo_builders.h"
#include "image/format_registry.h"
#include "image/stereo/stereo_index.h"
#include "image/stereo/stereo_source.h"
#include "ops/compose_job.h"
#include "ops/split_job.h"
#include "ops/stereo_jobs.h"
#include "platform/fs.h"
#include "support/files.h"
#include "support/images.h"
#include "support/job_run.h"

namespace vx {
namespace {

using test::Bytes;
using test::ReadImageFile;
using test::SameRow;
using Strings = std::vector<std::string>;

// Channel values run from 0 to 255 and are held as int, so RowIs can subtract a decoded byte and
// take the absolute difference without wrapping.
struct Rgb {
    int r, g, b;
};
constexpr Rgb kRed{200, 40, 40}, kBlue{40, 40, 200}, kGreen{40, 200, 40};
// Greys differ in luma alone, which the coding does not spread across the halves as it does
// chroma.
constexpr Rgb kLight{220, 220, 220}, kDark{40, 40, 40}, kGrey{128, 128, 128};

// A JPEG stream of one colour, or of two: a on the first half (left, or top when overUnder).
Bytes Picture(int width, int height, Rgb a, Rgb b, bool overUnder = false) {
    // The sampler is asked for channel c at (x, y), with 0 for red, 1 for green and the rest blue.
    // The halves split at width / 2 or height / 2: in a 32-wide picture columns 0 to 15 take a and
    // 16 to 31 take b. The lambda captures by value, so it holds its own copies of the colours.
    return test::Jpeg({.width = width, .height = height, .quality = 95, .samples = [=](int x, int y, int c) {
                           const bool first = overUnder ? y < height / 2 : x < width / 2;
                           const Rgb& p = first ? a : b;
                           return static_cast<uint8_t>(c == 0 ? p.r : c == 1 ? p.g : p.b);
                       }});
}
Bytes Picture(int width, int height, Rgb colour) { return Picture(width, height, colour, colour); }

// Every pixel of the row is within a few levels of the colour.
bool RowIs(const image::ImageBuffer& image, int64_t row, Rgb c) {
    // A decoded row holds three bytes per pixel in the order blue, green, red, so red is compared
    // with p[2]. The coding is lossy, hence the margin of 8: for kLight, 212 to 228 passes in each
    // channel.
    const uint8_t* p = image.row(row);
    for (int x = 0; x < image.width; ++x, p += 3)
        if (std::abs(p[2] - c.r) > 8 || std::abs(p[1] - c.g) > 8 || std::abs(p[0] - c.b) > 8) {
            return false;
        }
    return true;
}

// The run shared by these tests: a job run with two 16 x 8 streams, red for the left eye and blue
// for the right, so that a swapped eye shows up as a wrong colour. Tests that need a clean error
// list or directory make a new StereoRun instead of reusing one.
struct StereoRun : test::JobRun {
    Bytes left = Picture(16, 8, kRed);
    Bytes right = Picture(16, 8, kBlue);
    void Write(const std::string& file, const Bytes& bytes) { test::WriteFile(dir / file, bytes); }
    void Compose(const std::string& composite, const std::string& image1, const std::string& image2 = "") {
        // The insert function interleaves the frames: Image 1 gives the even rows of the composite
        // and Image 2 the odd ones, so two 8-row eyes make 16 rows. An empty composite name asks
        // the job to derive one from Image 1.
        RunComposeJob(app.services(), app.services().Request(Name(composite), Name(image1), Name(image2), ops::kFunctionInsert));
    }
    void Split(const std::string& composite, const std::string& image1 = "", const std::string& image2 = "") {
        // With kFunctionNone the split keeps the eyes at full height. Empty frame names make the
        // job derive them, as x_1.JPG and x_2.JPG from x.mpo.
        RunSplitJob(app.services(), app.services().Request(Name(composite), Name(image1), Name(image2), ops::kFunctionNone));
    }
    // The eyes as a JPEG reader decodes them from files of their own.
    image::ImageBuffer Decoded(const Bytes& picture) {
        // Going through the same JPEG reader gives the exact pixels an eye should have after
        // decoding, so tests can compare rows for equality instead of within a margin. Each call
        // overwrites eye.jpg; the result lives in the returned buffer.
        Write("eye.jpg", picture);
        return ReadImageFile(dir / "eye.jpg");
    }
};

TEST(StereoNames, KnownByNameAndAnMpoByItsIndex) {
    StereoRun t;
    t.Write("pair.jpg", test::Mpo({.pictures = {t.left, t.right}}));
    t.Write("plain.jpg", t.left);
    t.Write("pair.bmp", test::Mpo({.pictures = {t.left, t.right}}));
    t.Write("one.jpg", test::Mpo({.pictures = {t.left}}));
    const struct {
        std::string name;
        image::stereo::StereoKind byName, byFile;
    } cases[] = {
        {"a.mpo", image::stereo::StereoKind::Mpo, image::stereo::StereoKind::Mpo},          {"A.MPO", image::stereo::StereoKind::Mpo, image::stereo::StereoKind::Mpo},
        {"a.Jps", image::stereo::StereoKind::Jps, image::stereo::StereoKind::Jps},          {"a.pns", image::stereo::StereoKind::Pns, image::stereo::StereoKind::Pns},
        {"x.mpo.bmp", image::stereo::StereoKind::Mpo, image::stereo::StereoKind::Mpo},      {"a.jpg", image::stereo::StereoKind::None, image::stereo::StereoKind::None},
        {"sets.mpo/a.bmp", image::stereo::StereoKind::None, image::stereo::StereoKind::None},
        {t.dir / "pair.jpg", image::stereo::StereoKind::None, image::stereo::StereoKind::Mpo},  // the MPF segment tells
        {t.dir / "plain.jpg", image::stereo::StereoKind::None, image::stereo::StereoKind::None},
        {t.dir / "pair.bmp", image::stereo::StereoKind::None, image::stereo::StereoKind::None},  // only a JPEG name is looked into
        {t.dir / "one.jpg", image::stereo::StereoKind::None, image::stereo::StereoKind::None},   // one picture is no pair
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image::stereo::StereoKindOfName(c.name), c.byName);
        EXPECT_EQ(image::stereo::StereoKindOfFile(c.name), c.byFile);
    }
    const ops::ComposeFrames mpo{image::stereo::StereoKind::Mpo, image::stereo::kLeftEye, image::stereo::kRightEye, {}};
    const ops::ComposeFrames pns{image::stereo::StereoKind::Pns, image::stereo::kLeftEye, image::stereo::kRightEye, {}};
    EXPECT_EQ(DerivedCompositeName("/P/X.MPO", mpo), "/P/X_C.JPG");
    EXPECT_EQ(DerivedCompositeName("/P/X.PNS", pns), "/P/X_C.PNG");
    EXPECT_EQ(ops::DerivedCompositeName("/P/X.BMP", {}), "/P/X_C.BMP");
}

TEST(StereoCompose, AnMpoGivesItsTwoPicturesAsImage1AndImage2) {
    StereoRun t;
    const image::ImageBuffer left = t.Decoded(t.left), right = t.Decoded(t.right);
    // Camera files carry Exif and the like before the MP segment.
    test::ByteBuilder exif;
    exif.u8(0xFF).u8(0xE1).u8(0xFF).u8(0xF0).fill(0xFFEE, 0x45);
    const Bytes mpo = test::Mpo({.pictures = {t.left, t.right, Picture(16, 8, kGreen)}, .before = exif.bytes});
    t.Write("x.mpo", mpo);
    t.Write("cam.jpg", mpo);
    t.Write("other.jpg", t.right);
    // Image 2 empty or the same name; an MPO named .jpg is one too as Image 1 alone.
    for (const auto& [image1, image2] : {std::pair{"x.mpo", ""}, {"x.mpo", "x.mpo"}, {"cam.jpg", ""}}) {
        SCOPED_TRACE(std::string(image1) + " + " + image2);
        t.Compose("c.bmp", image1, image2);
        EXPECT_EQ(t.app.errors(), Strings{});
        const image::ImageBuffer c = ReadImageFile(t.dir / "C.BMP");
        ASSERT_EQ(c.height, 16);
        for (int r = 0; r < 8; ++r) {
            EXPECT_TRUE(SameRow(c, 2 * r, left, r)) << r;
            EXPECT_TRUE(SameRow(c, 2 * r + 1, right, r)) << r;
        }
        EXPECT_EQ(t.Fields(), (Strings{t.Name("c.bmp"), t.Name(image1), t.Name(image1)}));
    }
    // Elsewhere an MPO named .jpg is its first picture.
    t.Compose("d.bmp", "cam.jpg", "other.jpg");
    const image::ImageBuffer d = ReadImageFile(t.dir / "D.BMP");
    EXPECT_TRUE(SameRow(d, 0, left, 0));
    EXPECT_TRUE(SameRow(d, 1, right, 0));
    // A stereo source beside another frame is refused, either way round.
    for (const auto& [image1, image2] : {std::pair{"x.mpo", "other.jpg"}, {"other.jpg", "x.mpo"}}) {
        StereoRun u;
        u.Write("x.mpo", mpo);
        u.Write("other.jpg", t.right);
        u.Compose("c.bmp", image1, image2);
        EXPECT_EQ(u.app.errors(), Strings{"'" + u.Name("x.mpo") + "' holds both eyes: name it as Image 1 with Image 2 empty"});
        EXPECT_FALSE(u.app.dlg().KeepRunning());
    }
    // The derived name: the source's, with _C and .JPG.
    t.Compose("", "x.mpo");
    EXPECT_TRUE(platform::FileExists(t.Name("x_C.JPG")));
    EXPECT_EQ(t.app.errors(), Strings{});
}

TEST(StereoDisplay, AStereoSourceShowsItsRightEyeAsImage2AndElseItsLeftEye) {
    StereoRun t;
    // The eyes differ in width, 16 against 24, so the recorded image width is enough to tell which
    // one a slot shows.
    t.Write("x.mpo", test::Mpo({.pictures = {t.left, Picture(24, 8, kBlue)}}));
    for (ops::FrameSlot slot : {ops::kSlotComposite, ops::kSlotImage1, ops::kSlotImage2}) {
        t.app.dlg().Name(slot) = t.dir / "x.mpo";
        t.app.dlg().LoadSlotImage(slot);
        EXPECT_EQ(t.app.slot(slot).imageWidth, slot == ops::kSlotImage2 ? 24 : 16) << slot;
    }
    EXPECT_EQ(t.app.errors(), Strings{});
}

TEST(StereoCompose, DeleteSrcDeletesTheOneSourceOnce) {
    StereoRun t;
    t.Write("x.mpo", test::Mpo({.pictures = {t.left, t.right}}));
    // Asked once (Verify Save, whose Yes gives the consent), deleted once.
    test::job_options::SetOptions(t.app.dlg(), test::job_options::kDelete | test::job_options::kVerify);
    // A single Yes is scripted for a job that both saves and deletes. Together with AllAnswersUsed
    // below, this pins the number of questions to one.
    t.Script({platform::Answer::Yes});
    t.Compose("c.bmp", "x.mpo");
    EXPECT_EQ(t.app.errors(), Strings{});
    EXPECT_TRUE(t.AllAnswersUsed());
    EXPECT_FALSE(test::PathExists(t.dir / "x.mpo"));
    // Both slots were showing eyes of the deleted file, so both fall back to the placeholder,
    // although there was one file to delete.
    EXPECT_TRUE(t.ShowsPlaceholder(ops::kSlotImage1));
    EXPECT_TRUE(t.ShowsPlaceholder(ops::kSlotImage2));
}

TEST(StereoCompose, ADamagedMpIndexIsRefusedWithTheFileAndTheReason) {
    // This run only lends its two streams to the table; the jobs use a new run per case.
    const StereoRun eyes;
    const Bytes &left = eyes.left, &right = eyes.right;
    // The second picture follows the first directly, so the total less the size of right is the
    // length of the first picture with its MP segment, and also the file position of the second.
    const size_t firstSize = test::Mpo({.pictures = {left, right}}).size() - right.size();
    // Index offsets count from the MP header and not from the start of the file, so the header's
    // position is taken off. With second + 1 the second picture would end one byte past the end of
    // the file, the smallest overrun there is.
    const int64_t second = static_cast<int64_t>(firstSize - test::kMpHeaderOffset);
    const struct {
        const char* what;
        test::MpoFile file;
        const char* reason;
    } cases[] = {
        {"one picture", {.pictures = {left, right}, .count = 1}, "lists 1 picture, not the two"},
        {"absurd count", {.pictures = {left, right}, .count = 100000}, "claims 100000 pictures"},
        {"no byte order", {.pictures = {left, right}, .byteOrderMark = false}, "no byte order mark"},
        {"past the end", {.pictures = {left, right}, .offsets = {-1, second + 1}}, "lies outside the file"},
        {"too long", {.pictures = {left, right}, .sizes = {-1, static_cast<int64_t>(right.size()) + 1}},
         "lies outside the file"},
        {"back to the first", {.pictures = {left, right}, .offsets = {-1, 0}}, "the first picture's own"},
        {"inside the first", {.pictures = {left, right}, .offsets = {-1, 100}}, "overlap"},
        {"first not at the start", {.pictures = {left, right}, .offsets = {4, -1}}, "starts the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StereoRun t;
        t.Write("x.mpo", test::Mpo(c.file));
        t.Compose("c.bmp", "x.mpo");
        // Two reports are expected in this order: the reader's, with the file and the reason, then
        // the job's general one. The ASSERT ends the test before the list is indexed if either is
        // absent.
        ASSERT_EQ(t.app.errors().size(), 2u);
        EXPECT_NE(t.app.errors()[0].find("'" + t.Name("x.mpo") + "'"), std::string::npos) << t.app.errors()[0];
        EXPECT_NE(t.app.errors()[0].find(c.reason), std::string::npos) << t.app.errors()[0];
        EXPECT_EQ(t.app.errors()[1], "Error reading '" + t.Name("x.mpo") + "'");
        // The refusal comes before anything is written, so a damaged source leaves no composite
        // behind.
        EXPECT_FALSE(test::PathExists(t.dir / "C.BMP"));
    }
    // Big-endian indexes read as well.
    StereoRun t;
    t.Write("x.mpo", test::Mpo({.pictures = {t.left, t.right}, .bigEndian = true}));
    t.Compose("c.bmp", "x.mpo");
    EXPECT_EQ(t.app.errors(), Strings{});
}

TEST(StereoCompose, JpsEyesByItsDescriptor) {
    using namespace test;
    // The pictures are light on the first half and dark on the second. Without the left-first flag
    // the first half is the right eye, so Image 1, the left eye, is dark; the flag turns this
    // round. In the refused rows the two greys are fillers that are not compared.
    const struct {
        const char* what;
        bool overUnder;  // how the picture is made: light on the first half, dark on the second
        Bytes segment;   // empty: no descriptor
        Rgb image1, image2;
        const char* refused;
    } cases[] = {
        {"no descriptor: right eye on the left half", false, {}, kDark, kLight, nullptr},
        {"side by side", false, JpsSegment(kJpsStereo | kJpsSideBySide), kDark, kLight, nullptr},
        {"side by side, left first", false, JpsSegment(kJpsStereo | kJpsSideBySide | kJpsLeftFirst), kLight, kDark,
         nullptr},
        {"over-under", true, JpsSegment(kJpsStereo | kJpsOverUnder), kDark, kLight, nullptr},
        {"over-under, left first", true, JpsSegment(kJpsStereo | kJpsOverUnder | kJpsLeftFirst), kLight, kDark, nullptr},
        {"mono", false, JpsSegment(kJpsSideBySide), kGrey, kGrey, "holds one picture"},
        {"anaglyph", false, JpsSegment(kJpsStereo | kJpsAnaglyph), kGrey, kGrey, "anaglyph"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StereoRun t;
        // The size follows the layout so that either way an eye is 16 x 8: 32 x 8 cut at column
        // 16, or 16 x 16 cut at row 8. The same composite size can then be checked for both.
        const Bytes picture = Picture(c.overUnder ? 16 : 32, c.overUnder ? 16 : 8, kLight, kDark, c.overUnder);
        t.Write("x.jps", c.segment.empty() ? picture : WithSegment(picture, c.segment));
        t.Compose("c.bmp", "x.jps");
        // A refused case ends here, before the composite is read, since there is no picture to
        // compare.
        if (c.refused) {
            ASSERT_FALSE(t.app.errors().empty());
            EXPECT_NE(t.app.errors()[0].find(c.refused), std::string::npos) << t.app.errors()[0];
            continue;
        }
        EXPECT_EQ(t.app.errors(), Strings{});
        const image::ImageBuffer composite = ReadImageFile(t.dir / "C.BMP");
        ASSERT_EQ(composite.width, 16);
        ASSERT_EQ(composite.height, 16);
        // Odd rows come from Image 2 and even rows from Image 1. RowIs allows for the coding
        // losses, as the expected values are the colours from before the coding.
        for (int r = 0; r < 16; ++r) EXPECT_TRUE(RowIs(composite, r, r % 2 ? c.image2 : c.image1)) << r;
    }
}

TEST(StereoSplit, TheEyesBecomeTheFramesAnMpoEyeKeepingItsBytes) {
    StereoRun t;
    t.Write("x.mpo", test::Mpo({.pictures = {t.left, t.right}}));
    t.Split("x.mpo");
    EXPECT_EQ(t.app.errors(), Strings{});
    EXPECT_EQ(t.Fields(), (Strings{t.Name("x.mpo"), t.Name("x_1.JPG"), t.Name("x_2.JPG")}));
    // The first picture without its MP segment is the stream it was made from.
    EXPECT_EQ(test::ReadFile(t.dir / "X_1.JPG"), t.left);
    EXPECT_EQ(test::ReadFile(t.dir / "X_2.JPG"), t.right);
    EXPECT_EQ(image::stereo::StereoKindOfFile(t.Name("x_1.JPG")), image::stereo::StereoKind::None);
    // Frames named in another format are coded from the eyes; no rows are dropped.
    t.Split("x.mpo", "l.bmp", "r.bmp");
    const image::ImageBuffer l = ReadImageFile(t.dir / "L.BMP");
    EXPECT_EQ(l.height, 8);
    EXPECT_TRUE(SameRow(l, 7, t.Decoded(t.left), 7));

    t.Write("s.jps", Picture(32, 8, kLight, kDark));
    t.Split("s.jps");
    EXPECT_EQ(t.app.errors(), Strings{});
    const image::ImageBuffer e1 = ReadImageFile(t.Name("s_1.JPG")), e2 = ReadImageFile(t.Name("s_2.JPG"));
    ASSERT_EQ(e1.width, 16);
    ASSERT_EQ(e1.height, 8);
    EXPECT_TRUE(RowIs(e1, 3, kDark));
    EXPECT_TRUE(RowIs(e2, 3, kLight));
}

// A sparse file of a few kilobytes on disk whose index declares a second picture of nearly 4 GiB:
// the split writes the picture's own stream, not the gigabytes declared.
TEST(StereoSplit, AnIndexDeclaringGigabytesGivesThePictureItsStream) {
    StereoRun t;
    constexpr int64_t kDeclared = 0xFFFF0000;
    const Bytes file = test::Mpo({.pictures = {t.left, t.right}, .sizes = {-1, kDeclared}});
    t.Write("x.mpo", file);
    const int64_t second = static_cast<int64_t>(file.size() - t.right.size());
    ASSERT_EQ(truncate((t.dir / "x.mpo").c_str(), second + kDeclared), 0);
    t.Split("x.mpo");
    EXPECT_EQ(t.app.errors(), Strings{});
    EXPECT_EQ(test::ReadFile(t.dir / "X_1.JPG"), t.left);
    EXPECT_EQ(test::ReadFile(t.dir / "X_2.JPG"), t.right);
}

// A stereo source feeds every layout as two files do, and swapped eyes put its right eye in the
// left eye's place; a split with swapped eyes gives the right eye as Image 1. Eyes of different
// sizes are refused by their names, and frames named as one file are refused before anything.
TEST(StereoLayouts, AStereoSourceInEveryLayoutAndWithTheEyesSwapped) {
    StereoRun t;
    t.Write("x.mpo", test::Mpo({.pictures = {t.left, t.right}}));
    t.Write("l.jpg", t.left);
    t.Write("r.jpg", t.right);
    for (const ops::Layout& layout : ops::Layouts()) {
        for (const bool swap : {false, true}) {
            SCOPED_TRACE(testing::Message() << layout.word << (swap ? " swapped" : ""));
            t.app.dlg().SetLayout({layout.id, swap});
            t.Compose("c.bmp", "x.mpo");
            t.Compose("d.bmp", "l.jpg", "r.jpg");
            EXPECT_EQ(t.app.errors(), Strings{});
            EXPECT_EQ(test::ReadFile(t.dir / "C.BMP"), test::ReadFile(t.dir / "D.BMP"));
        }
    }
    t.app.dlg().SetLayout({ops::LayoutId::Rows, true});
    t.Split("x.mpo");
    EXPECT_EQ(test::ReadFile(t.dir / "X_1.JPG"), t.right);
    EXPECT_EQ(test::ReadFile(t.dir / "X_2.JPG"), t.left);

    StereoRun u;
    u.Write("odd.mpo", test::Mpo({.pictures = {u.left, Picture(32, 16, kBlue)}}));
    u.Compose("c.bmp", "odd.mpo");
    EXPECT_EQ(u.app.errors(), Strings{"Images 1 & 2 not the same size: '" + u.Name("odd.mpo") +
                                      "': its left eye is 16 x 8, its right eye is 32 x 16"});
    u.Write("x.mpo", test::Mpo({.pictures = {u.left, u.right}}));
    test::job_options::SetOptions(u.app.dlg(), test::job_options::kDelete);
    u.Split("x.mpo", "e.jpg", "e.jpg");
    EXPECT_EQ(u.app.errors().back(), "Image 1 and Image 2 name the same file");
    EXPECT_EQ(test::ListDir(u.dir.path()), (Strings{"odd.mpo", "x.mpo"}));
}

TEST(StereoPns, TheHalvesOfAPngPictureRightEyeOnTheLeft) {
    StereoRun t;
    // Nine columns give 9 / 2 = 4 per eye: columns 0 to 3 for the right eye, 4 to 7 for the left,
    // and column 8 is dropped.
    const image::ImageBuffer whole = test::TaggedImage(9, 3, 1);  // the odd last column is no eye's
    test::WriteImageFile(t.dir / "w.png", whole);
    // The .pns file is an ordinary PNG under another extension, so it is written as .png first and
    // then renamed.
    ASSERT_EQ(std::rename((t.dir / "w.png").c_str(), (t.dir / "x.pns").c_str()), 0);
    // Row er of eye holds the 4 pixels from column x of the picture's row r.
    const auto halfIs = [&whole](const image::ImageBuffer& eye, int er, int r, int x) {
        // Four pixels of three bytes make the 12 bytes compared, and 3 * x is the byte offset of
        // column x. PNG is lossless, so the match must be exact.
        return eye.width == 4 && std::equal(eye.row(er), eye.row(er) + 12, whole.row(r) + 3 * x);
    };
    t.Compose("", "x.pns");
    EXPECT_EQ(t.app.errors(), Strings{});
    const image::ImageBuffer c = ReadImageFile(t.dir / "X_C.PNG");
    ASSERT_EQ(c.height, 6);
    // Image 1 is the left eye, found from column 4 on, and fills the even rows; the right eye from
    // column 0 fills the odd ones.
    for (int r = 0; r < 3; ++r) {
        EXPECT_TRUE(halfIs(c, 2 * r, r, 4)) << r;
        EXPECT_TRUE(halfIs(c, 2 * r + 1, r, 0)) << r;
    }
    t.Split("x.pns");
    EXPECT_EQ(t.app.errors(), Strings{});
    const image::ImageBuffer e1 = ReadImageFile(t.dir / "X_1.PNG"), e2 = ReadImageFile(t.dir / "X_2.PNG");
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(halfIs(e1, r, r, 4) && halfIs(e2, r, r, 0)) << r;
}

TEST(StereoRuns, WildcardMatchesAndListLinesAreJobsOfTheirOwn) {
    StereoRun t;
    t.Write("f1a.mpo", test::Mpo({.pictures = {t.left, t.right}}));
    t.Write("f1b.MPO", test::Mpo({.pictures = {t.left, t.right}}));
    t.Write("f1c.jpg", t.left);  // neither a stereo source nor a _1 file: not a job
    t.app.dlg().SetButton(ui::ctl::kFuncInsert, true);
    // The pattern matches the plain f1c.jpg too. It must be passed over without an error, and the
    // upper-case .MPO must be taken like the lower-case one.
    t.app.TypeField(ui::ctl::kEditImage1, t.dir / "f1*");
    OnExecute(t.app.services());
    EXPECT_EQ(t.app.errors(), Strings{});
    EXPECT_TRUE(platform::FileExists(t.Name("f1a_C.JPG")));
    EXPECT_TRUE(platform::FileExists(t.Name("f1b_C.JPG")));

    test::WriteText(t.dir / "eyes.ifl", t.dir / "f1a.mpo\n" + t.dir / "f1b.MPO\n");
    // The fields still hold what the wildcard run left in them, so composite and Image 2 are
    // emptied to have the names derived for each line of the list.
    t.app.TypeField(ui::ctl::kEditComposite, "");
    t.app.TypeField(ui::ctl::kEditImage1, t.dir / "eyes.ifl");
    t.app.TypeField(ui::ctl::kEditImage2, "");
    // The composites of the first run are removed so that finding them afterwards proves the list
    // run wrote them.
    std::remove(t.Name("f1a_C.JPG").c_str());
    std::remove(t.Name("f1b_C.JPG").c_str());
    OnExecute(t.app.services());
    EXPECT_EQ(t.app.errors(), Strings{});
    EXPECT_TRUE(platform::FileExists(t.Name("f1a_C.JPG")));
    EXPECT_TRUE(platform::FileExists(t.Name("f1b_C.JPG")));

    // A wildcard split writes each match's eyes.
    t.app.dlg().SetButton(ui::ctl::kFuncNone, true);
    // For a split the pattern goes into the composite field. It ends in .mpo, which keeps out the
    // f1a_C.JPG and f1b_C.JPG files of the runs before, yet must still match f1b.MPO.
    t.app.TypeField(ui::ctl::kEditComposite, t.dir / "f1*.mpo");
    t.app.TypeField(ui::ctl::kEditImage1, "");
    t.app.TypeField(ui::ctl::kEditImage2, "");
    OnExecute(t.app.services());
    EXPECT_EQ(t.app.errors(), Strings{});
    for (const char* frame : {"f1a_1.JPG", "f1a_2.JPG", "f1b_1.JPG", "f1b_2.JPG"})
        EXPECT_TRUE(platform::FileExists(t.Name(frame))) << frame;
}

}  // namespace
}  // namespace vx
