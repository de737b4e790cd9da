// The eyes of a stereo source as the image layer reads them, and the messages of the files it
// can't take apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builders/exif_builders.h"
#include "builders/stereo_builders.h"
#include "image/orientation.h"
#include "image/stereo/stereo_descriptors.h"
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

// A PNS picture's eyes lie where its sTER chunk says: the first from column 0, the second from
// the next multiple of 8 after it (mode 0: the right eye first; mode 1: the left), or in the
// halves without the chunk. The columns' numbers show where each eye was cut; an eXIf
// orientation turns each eye, cut from the picture as stored, upright.
TEST(StereoSource, APnsPictureIsCutWhereItsSterChunkSays) {
    // 21 columns: eyes of 7 with 1 column between them under sTER (7 + 1 + 7 = 15 is no layout).
    const auto picture = [](uint32_t width) {
        return test::Png({.width = width, .height = 2,
                          .samples = [](uint32_t x, uint32_t y, int c) { return c == 0 ? x : c == 1 ? y : 9u; }});
    };
    Bytes damaged = image::stereo::SterChunk(false);
    damaged.back() ^= 1;
    const Bytes turnedLeft = test::Tiff(test::OrientationExif(8)), halfRound = test::Tiff(test::OrientationExif(3));
    struct Case {
        const char* what;
        Bytes file;
        int leftFrom, rightFrom, eyeWidth;  // columns of the stored picture
        int orientation;
        std::string refusal;
    };
    const Case cases[] = {
        {"mode 0", test::WithChunksBeforeImageData(picture(15), {image::stereo::SterChunk(false)}), 8, 0, 7, 1, ""},
        {"mode 1", test::WithChunksBeforeImageData(picture(15), {image::stereo::SterChunk(true)}), 0, 8, 7, 1, ""},
        {"no sTER: the halves", picture(15), 7, 0, 7, 1, ""},
        {"no sTER, a quarter turn", test::WithChunksBeforeImageData(picture(15), {test::PngChunk("eXIf", turnedLeft)}), 7,
         0, 7, 8, ""},
        {"sTER, a half turn",
         test::WithChunksBeforeImageData(picture(15), {image::stereo::SterChunk(true), test::PngChunk("eXIf", halfRound)}),
         0, 8, 7, 3, ""},
        {"a damaged sTER", test::WithChunksBeforeImageData(picture(15), {damaged}), 0, 0, 0, 1,
         "'X.PNS' can't be taken as a stereo pair: its sTER chunk fails its CRC check"},
        {"a width sTER can't lay out", test::WithChunksBeforeImageData(picture(21), {image::stereo::SterChunk(false)}), 0,
         0, 0, 1, "'X.PNS' can't be taken as a stereo pair: its sTER chunk lays two eyes side by side, which no picture 21 "
                  "pixels wide holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto eye : {image::stereo::kLeftEye, image::stereo::kRightEye}) {
            const auto reader = eye == image::stereo::kLeftEye
                                    ? +[](const std::string& p, image::ImageBuffer& i, image::ErrorSink& e) {
                                          return image::stereo::ReadStereoEye(p, StereoKind::Pns, image::stereo::kLeftEye, i, e);
                                      }
                                    : +[](const std::string& p, image::ImageBuffer& i, image::ErrorSink& e) {
                                          return image::stereo::ReadStereoEye(p, StereoKind::Pns, image::stereo::kRightEye, i, e);
                                      };
            const test::ReadResult r = test::ReadBytesAs(reader, "X.PNS", c.file);
            if (!c.refusal.empty()) {
                EXPECT_FALSE(r.ok);
                EXPECT_EQ(r.messages, Messages{c.refusal});
                continue;
            }
            ASSERT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages[0]);
            // The eye as stored: columns from its first, two rows; then turned as the picture is.
            image::ImageBuffer expected = image::ImageBuffer::Allocate(c.eyeWidth, 2);
            const int from = eye == image::stereo::kLeftEye ? c.leftFrom : c.rightFrom;
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < c.eyeWidth; ++x) {
                    uint8_t* p = expected.row(y) + 3 * x;
                    p[0] = 9;
                    p[1] = static_cast<uint8_t>(y);
                    p[2] = static_cast<uint8_t>(from + x);
                }
            ASSERT_TRUE(image::TurnUpright(expected, c.orientation));
            ASSERT_EQ(r.image.width, expected.width);
            ASSERT_EQ(r.image.height, expected.height);
            for (int64_t y = 0; y < expected.height; ++y)
                EXPECT_TRUE(std::equal(expected.row(y), expected.row(y) + 3 * expected.width, r.image.row(y))) << y;
        }
    }
}

}  // namespace
}  // namespace vx
