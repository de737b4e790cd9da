// What the jobs do with a photo's own data and with stereo files out: a Composite keeps Image 1's
// Exif (made true of it) and the frames of a split the Composite's, at every thread budget; a pair
// whose frames were turned differently is refused; a Composite named .MPO, .JPS or .PNS is that
// stereo file of the two eyes, which our readers take apart into the same eyes again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builders/exif_builders.h"
#include "builders/file_builders.h"
#include "builders/stereo_builders.h"
#include "image/exif/exif_reader.h"
#include "image/format_registry.h"
#include "image/stereo/stereo_source.h"
#include "ops/compose_job.h"
#include "ops/split_job.h"
#include "ops/thread_budget.h"
#include "support/files.h"
#include "support/images.h"
#include "support/job_run.h"

namespace vx {
namespace {

using test::Bytes;
using Strings = std::vector<std::string>;
namespace stereo = image::stereo;

// A JPEG photo of width × height stored pixels whose colour tells the frame (1 red, 2 blue), with
// a phone's Exif (the Make and the orientation given, a thumbnail) in place of its JFIF header.
Bytes Photo(int frame, int orientation, int width = 16, int height = 8) {
    const Bytes exif = test::ExifPayload(test::PhoneExif(orientation, 4032, 3024, Bytes(300, 0x55)));
    const Bytes jpeg = test::Jpeg({.width = width, .height = height, .quality = 95, .samples = [frame](int, int, int c) {
                                       return static_cast<uint8_t>(frame == 1 ? (c == 0 ? 200 : 40) : (c == 2 ? 200 : 40));
                                   }});
    return test::WithSegments(jpeg, {test::App1(exif)});
}

image::exif::ExifInfo ExifOf(const image::ImageBuffer& image) {
    image::exif::ExifInfo info;
    EXPECT_TRUE(image.photo && image::exif::ReadExif(image.photo->exif, info));
    return info;
}
image::exif::ExifInfo ExifOf(const std::string& path) { return ExifOf(test::ReadImageFile(path)); }

// The mean of one channel (0 blue, 1 green, 2 red) over an image.
double Mean(const image::ImageBuffer& image, int channel) {
    double sum = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) sum += image.row(y)[3 * x + channel];
    return sum / (double{1} * image.width * image.height);
}
bool IsRed(const image::ImageBuffer& image) { return Mean(image, 2) > 150 && Mean(image, 0) < 90; }
bool IsBlue(const image::ImageBuffer& image) { return Mean(image, 0) > 150 && Mean(image, 2) < 90; }

class ThreadBudget {
public:
    explicit ThreadBudget(int threads) : m_saved(ops::JobThreadBudget()) { ops::SetJobThreadBudget(threads); }
    ~ThreadBudget() { ops::SetJobThreadBudget(m_saved); }

private:
    int m_saved;
};

struct PhotoRun : test::JobRun {
    void Compose(const std::string& composite, const std::string& image1, const std::string& image2 = "") {
        RunComposeJob(app.services(), app.services().Request(Name(composite), Name(image1), Name(image2), ops::kFunctionInsert));
    }
    void Split(const std::string& composite) {
        RunSplitJob(app.services(), app.services().Request(Name(composite), "", "", ops::kFunctionNone));
    }
};

// Two phone photos stored sideways (orientation 6): the Composite is made of the upright frames
// and carries Image 1's Exif with orientation 1 and the Composite's size, the thumbnail dropped;
// its split frames carry it on with their own size. The same bytes with one thread and with four
// (the Composite and the frames then coded on workers).
TEST(PhotoJobs, TheCompositeKeepsImage1sExifAndTheFramesTheComposites) {
    const test::JpegStripRestarts restarts;  // JPEG Composites are coded in strips with threads to spare
    Bytes composites[2], frames[2];
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const ThreadBudget budget(threads);
        PhotoRun t;
        test::WriteFile(t.dir / "a_1.jpg", Photo(1, 6));
        test::WriteFile(t.dir / "a_2.jpg", Photo(2, 6));
        t.Compose("c.jpg", "a_1.jpg", "a_2.jpg");
        EXPECT_EQ(t.app.errors(), Strings{});
        const image::ImageBuffer composite = test::ReadImageFile(t.dir / "C.JPG");
        EXPECT_EQ(composite.width, 8);  // upright frames of 8 x 16
        EXPECT_EQ(composite.height, 32);
        const image::exif::ExifInfo info = ExifOf(t.dir / "C.JPG");
        EXPECT_EQ(info.orientation, 1);
        EXPECT_EQ(info.pixelWidth, 8);
        EXPECT_EQ(info.pixelHeight, 32);
        const Bytes file = test::ReadFile(t.dir / "C.JPG");
        EXPECT_NE(std::string(file.begin(), file.end()).find("Exif"), std::string::npos);

        t.Split("c.jpg");
        EXPECT_EQ(t.app.errors(), Strings{});
        const image::exif::ExifInfo frame = ExifOf(t.dir / "C_1.JPG");
        EXPECT_EQ(frame.orientation, 1);
        EXPECT_EQ(frame.pixelWidth, 8);
        EXPECT_EQ(frame.pixelHeight, 16);
        composites[threads == 1 ? 0 : 1] = file;
        frames[threads == 1 ? 0 : 1] = test::ReadFile(t.dir / "C_1.JPG");
    }
    EXPECT_EQ(composites[0], composites[1]);
    EXPECT_EQ(frames[0], frames[1]);
}

// Frames turned differently are no pair: refused before anything is written, for two files and
// for the eyes of one stereo source.
TEST(PhotoJobs, FramesTurnedDifferentlyAreRefused) {
    PhotoRun t;
    test::WriteFile(t.dir / "a_1.jpg", Photo(1, 6));
    test::WriteFile(t.dir / "a_2.jpg", Photo(2, 1, 8, 16));  // the same upright size
    t.Compose("c.jpg", "a_1.jpg", "a_2.jpg");
    EXPECT_EQ(t.app.errors(), Strings{"Images 1 & 2 are not turned alike: '" + t.Name("a_1.jpg") +
                                      "' has EXIF orientation 6, '" + t.Name("a_2.jpg") + "' orientation 1"});
    test::WriteFile(t.dir / "x.mpo", test::Mpo({.pictures = {Photo(1, 8), Photo(2, 1, 8, 16)}}));
    t.Compose("d.jpg", "x.mpo");
    EXPECT_EQ(t.app.errors().back(),
              "'" + t.Name("x.mpo") + "': its left eye has EXIF orientation 8, its right eye orientation 1");
    EXPECT_FALSE(test::PathExists(t.dir / "C.JPG"));
    EXPECT_FALSE(test::PathExists(t.dir / "D.JPG"));
}

// A Composite named as a stereo file is that file of the two eyes, whatever the layout: our
// readers take it apart into the same eyes (a PNS file exactly, MPO and JPS within JPEG's error);
// with swapped eyes a JPS or PNS file puts the left eye on the left half and says so, and an MPO
// file takes Image 2 as its left eye. Image 1's Exif goes into the MPO's first picture.
TEST(PhotoJobs, ACompositeNamedAsAStereoFileHoldsTheEyes) {
    const struct {
        const char* name;
        stereo::StereoKind kind;
        bool swap;
        bool leftIsRed;  // Image 1 is red, Image 2 blue
    } cases[] = {
        {"c.mpo", stereo::StereoKind::Mpo, false, true}, {"c.mpo", stereo::StereoKind::Mpo, true, false},
        {"c.jps", stereo::StereoKind::Jps, false, true}, {"c.jps", stereo::StereoKind::Jps, true, true},
        {"c.pns", stereo::StereoKind::Pns, false, true}, {"c.pns", stereo::StereoKind::Pns, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.swap ? " swapped" : ""));
        PhotoRun t;
        test::WriteFile(t.dir / "a_1.jpg", Photo(1, 1));
        test::WriteFile(t.dir / "a_2.jpg", Photo(2, 1));
        t.app.dlg().SetLayout({ops::LayoutId::Checkerboard, c.swap});  // the layout plays no part
        t.Compose(c.name, "a_1.jpg", "a_2.jpg");
        EXPECT_EQ(t.app.errors(), Strings{});
        const std::string file = t.dir / platform::UpperAscii(c.name);
        ASSERT_TRUE(test::PathExists(file));
        EXPECT_EQ(stereo::StereoKindOfFile(file), c.kind);
        image::ImageBuffer eyes[2];
        for (int k = 0; k < 2; ++k)
            ASSERT_TRUE(stereo::ReadStereoEye(file, c.kind, k == 0 ? stereo::kLeftEye : stereo::kRightEye, eyes[k],
                                              image::ErrorSink::Shown()));
        EXPECT_EQ(IsRed(eyes[0]), c.leftIsRed);
        EXPECT_EQ(IsBlue(eyes[1]), c.leftIsRed);
        if (c.kind == stereo::StereoKind::Pns) {
            const image::ImageBuffer one = test::ReadImageFile(t.dir / "a_1.jpg");
            for (int y = 0; y < one.height; ++y) EXPECT_TRUE(test::SameRow(eyes[0], y, one, y)) << y;
        }
        if (c.kind == stereo::StereoKind::Mpo) {
            const image::exif::ExifInfo info = ExifOf(eyes[0]);  // the first picture's, made true of it
            EXPECT_EQ(info.orientation, 1);
            EXPECT_EQ(info.pixelWidth, 16);
        }
    }
}

// A stereo file out obeys the save policy as any Composite does: with Delete Src the sources go
// once it is written, and a stereo source composed into an MPO file has its pictures copied as
// they were coded.
TEST(PhotoJobs, AStereoFileOutTakesTheSavePolicyAndCopiesAnMposPictures) {
    PhotoRun t;
    const Bytes left = Photo(1, 1), right = Photo(2, 1);
    test::WriteFile(t.dir / "x.mpo", test::Mpo({.pictures = {left, right}}));
    test::job_options::SetOptions(t.app.dlg(), test::job_options::kDelete);
    t.Compose("y.mpo", "x.mpo");
    EXPECT_EQ(t.app.errors(), Strings{});
    EXPECT_EQ(test::ListDir(t.dir.path()), Strings{"Y.MPO"});
    t.Split("y.mpo");
    EXPECT_EQ(t.app.errors(), Strings{});
    // The eyes written by the split are the pictures' coded streams without their MP segments.
    const image::ImageBuffer l = test::ReadImageFile(t.dir / "Y_1.JPG");
    EXPECT_TRUE(IsRed(l));
    EXPECT_TRUE(IsBlue(test::ReadImageFile(t.dir / "Y_2.JPG")));
}

}  // namespace
}  // namespace vx
