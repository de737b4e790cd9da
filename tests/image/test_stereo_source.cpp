// The eyes of a stereo source as the image layer reads them, and the messages of the files it
// can't take apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builders/stereo_builders.h"
#include "image/stereo/stereo_source.h"
#include "support/byte_reads.h"

namespace vx {
namespace {

using image::stereo::StereoKind;
using test::Bytes;
using Messages = std::vector<std::string>;

test::ReadResult ReadMpoEye(const Bytes& bytes, image::stereo::StereoEye eye) {
    const auto left = [](const std::string& p, image::ImageBuffer& i, image::ErrorSink& e) {
        return image::stereo::ReadStereoEye(p, StereoKind::Mpo, image::stereo::kLeftEye, i, e);
    };
    const auto right = [](const std::string& p, image::ImageBuffer& i, image::ErrorSink& e) {
        return image::stereo::ReadStereoEye(p, StereoKind::Mpo, image::stereo::kRightEye, i, e);
    };
    return test::ReadBytesAs(eye == image::stereo::kLeftEye ? +left : +right, "X.MPO", bytes);
}

// What can't be read as an eye says which file and what is wrong with it, in one message.
TEST(StereoSource, FilesThatCannotBeTakenApartSayWhy) {
    const Bytes left = test::Jpeg({.width = 16, .height = 8});
    const Bytes right = test::Jpeg({.width = 16, .height = 8});
    const Bytes png = test::Png({.width = 4, .height = 4});
    const size_t second = test::Mpo({.pictures = {left, right}}).size() - right.size();
    const struct {
        const char* what;
        Bytes file;
        std::string message;
    } cases[] = {
        {"an empty file", {}, "'X.MPO' is empty"},
        {"a second picture of 3 bytes", test::Mpo({.pictures = {left, {0xFF, 0xD8, 0xFF}}}),
         "'X.MPO' is not a readable MPO file: its second picture (3 bytes at byte " + std::to_string(second) +
             ") is too small to be a JPEG picture"},
        {"a PNG second picture", test::Mpo({.pictures = {left, png}}),
         "'X.MPO': its second picture: Not a JPEG file: starts with 0x89 0x50"},
        {"a second picture cut in its header", test::Mpo({.pictures = {left, test::Cut(right, 20)}}),
         "'X.MPO': its second picture: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::ReadResult r = ReadMpoEye(c.file, image::stereo::kRightEye);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.image.pixels);
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0].substr(0, c.message.size()), c.message);
    }
    // The first picture of the same files reads (but for the empty one).
    EXPECT_TRUE(ReadMpoEye(test::Mpo({.pictures = {left, png}}), image::stereo::kLeftEye).ok);

    const auto jps = [](const std::string& p, image::ImageBuffer& i, image::ErrorSink& e) {
        return image::stereo::ReadStereoEye(p, StereoKind::Jps, image::stereo::kLeftEye, i, e);
    };
    EXPECT_EQ(test::ReadBytesAs(+jps, "X.JPS", {}).messages, Messages{"'X.JPS' is empty"});
    EXPECT_EQ(test::ReadBytesAs(+jps, "X.JPS", png).messages,
              Messages{"'X.JPS': Not a JPEG file: starts with 0x89 0x50"});
}

}  // namespace
}  // namespace vx
