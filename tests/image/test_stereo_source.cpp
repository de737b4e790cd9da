// The eyes of a stereo source as the image layer reads them, and the messages of the files it
// can't take apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builders/stereo_builders.h"
#include "image/stereo/stereo_index.h"
#include "image/stereo/stereo_source.h"
#include "platform/error_box.h"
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

// The end of a JPEG stream is found however its bytes come: a progressive picture's scans, the
// segments between them, restart markers, stuffed bytes and an embedded picture's markers inside
// a segment all pass, and the end marker ends it; what follows is not the picture's.
TEST(StereoSource, TheEndOfAJpegStreamIsFoundInPiecesOfAnySize) {
    const Bytes app1 = {0xFF, 0xE1, 0x00, 0x08, 0xFF, 0xD8, 0xFF, 0xD9, 0xFF, 0xD9};  // SOI, EOI in a payload
    const struct {
        const char* what;
        Bytes jpeg;
    } cases[] = {
        {"baseline", test::Jpeg({.width = 40, .height = 24})},
        {"progressive", test::Jpeg({.width = 40, .height = 24, .progressive = true})},
        {"restart markers", test::Jpeg({.width = 64, .height = 32, .restart = 1})},
        {"a segment holding markers", test::WithSegment(test::Jpeg({.width = 8, .height = 8}), app1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.jpeg.empty());
        Bytes stream = c.jpeg;
        stream.insert(stream.end(), {0xFF, 0xD9, 0, 0, 0xFF, 0xD8});  // after the end: not the picture's
        for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}, stream.size()}) {
            image::stereo::JpegEndFinder end;
            bool found = false;
            for (size_t at = 0; at < stream.size() && !found; at += piece)
                found = end.Feed(stream.data() + at, std::min(piece, stream.size() - at));
            ASSERT_TRUE(found) << piece;
            EXPECT_EQ(end.End(), c.jpeg.size()) << piece;
        }
    }
}

// An eye is copied as its own JPEG stream: an index that declares more bytes than the stream
// needs gets the stream, a stream without its end marker gets what is declared, and a picture
// larger than the copy's buffers comes out whole.
TEST(StereoSource, AnEyeIsCopiedUpToTheEndOfItsStream) {
    const Bytes left = test::Jpeg({.width = 16, .height = 8});
    const Bytes right = test::Jpeg({.width = 16, .height = 8, .quality = 90});
    const Bytes noisy = test::Jpeg({.width = 700, .height = 500, .quality = 100, .samples = [](int x, int y, int c) {
                                        return static_cast<uint8_t>((x * 7919 + y * 104729 + c * 31) % 251);
                                    }});
    ASSERT_GT(noisy.size(), size_t{512} << 10);  // past the head and several copy buffers
    // 100000 zeros after the second picture, which the index counts as the picture's.
    Bytes withTail = test::Mpo({.pictures = {left, right}, .sizes = {-1, static_cast<int64_t>(right.size()) + 100000}});
    withTail.resize(withTail.size() + 100000, 0);
    const Bytes unended(right.begin(), right.end() - 2);
    const struct {
        const char* what;
        Bytes file;
        Bytes expected;
    } cases[] = {
        {"declared past its stream", withTail, right},
        {"no end marker", test::Mpo({.pictures = {left, unended}}), unended},
        {"larger than the buffers", test::Mpo({.pictures = {left, noisy}}), noisy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::WriteFile(dir / "x.mpo", c.file);
        platform::ErrorRecorder recorder;
        ASSERT_TRUE(image::stereo::WriteMpoPicture(dir / "x.mpo", image::stereo::kRightEye, dir / "OUT.JPG",
                                                   image::ErrorSink::Shown()));
        EXPECT_TRUE(recorder.messages.empty());
        EXPECT_EQ(test::ReadFile(dir / "OUT.JPG"), c.expected);
    }
}

}  // namespace
}  // namespace vx
