#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "image/format_registry.h"
#include "image/image_buffer.h"
#include "image/jpeg/jpeg_format.h"
#include "image/read_threads.h"
#include "platform/error_box.h"
#include "support/files.h"
#include "support/images.h"
#include "support/limits.h"
#include "support/unprivileged.h"

namespace vx {
namespace {

using test::Bytes;
using test::TempDir;

struct Bgr { uint8_t b, g, r; };
using PixelFn = std::function<Bgr(int x, int y)>;

// A textured picture: lossy coding changes it, but every path must change it the same way.
Bgr Texture(int x, int y) {
    const unsigned h = static_cast<unsigned>(x * 73856093u ^ y * 19349663u);
    return {static_cast<uint8_t>(x * 7 + (h & 31)), static_cast<uint8_t>(y * 11 + ((h >> 5) & 63)),
            static_cast<uint8_t>((x + y) * 5 + ((h >> 11) & 15))};
}

// An ImageBuffer whose padding bytes hold the given marker.
image::ImageBuffer MakeImage(int width, int height, const PixelFn& pixel, uint8_t padding = 0xEE) {
    image::ImageBuffer image = test::AllocateImage(width, height);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.row(y);
        for (int64_t i = 3 * width; i < image.stride(); ++i) row[i] = padding;
        for (int x = 0; x < width; ++x) {
            const Bgr p = pixel(x, y);
            row[3 * x] = p.b;
            row[3 * x + 1] = p.g;
            row[3 * x + 2] = p.r;
        }
    }
    return image;
}

// Files made with the library directly, the way other programs make them. samples(x, y, c)
// gives component c of pixel (x, y) in the input colour space.
using Encoding = test::JpegCase;
void EncodeDirect(const std::string& path, int width, int height, Encoding e,
                  const std::function<uint8_t(int, int, int)>& samples) {
    e.width = width;
    e.height = height;
    e.samples = samples;
    const Bytes bytes = test::Jpeg(e);
    ASSERT_FALSE(bytes.empty()) << path;
    test::WriteFile(path, bytes);
}

// The plain red-green-blue encoding of an ImageBuffer: one swapped row at a time.
void EncodeRgbReference(const std::string& path, const image::ImageBuffer& image) {
    EncodeDirect(path, image.width, image.height, {}, [&](int x, int y, int c) {
        return image.row(y)[3 * x + 2 - c];
    });
}

// The library's own decoding at its default output colour space, as blue-green-red rows of
// 3 × width bytes (greyscale samples repeated).
struct Decoded {
    int width = 0, height = 0;
    Bytes bgr;
};
Decoded DecodeReference(const std::string& path) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    FILE* file = std::fopen(path.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    Decoded out;
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    const int n = cinfo.output_components;
    std::vector<JSAMPLE> row(cinfo.output_width * static_cast<size_t>(n));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c)
                out.bgr.push_back(n == 1 ? row[static_cast<size_t>(x)] : row[static_cast<size_t>(3 * x + 2 - c)]);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return out;
}

bool ReadJpegFile(const std::string& path, image::ImageBuffer& image, bool shown = true) {
    return ReadJpeg(path, image, image::ErrorSink::Of(shown));
}

bool WriteJpegFile(const std::string& path, const image::ImageBuffer& image, bool shown = true) {
    return image::WriteJpeg(path, image.height, image.width, image.pixels.data(), image::ErrorSink::Of(shown));
}

// The image's pixels without padding, for comparing with a reference decoding.
Bytes PixelBytes(const image::ImageBuffer& image) {
    Bytes out;
    for (int y = 0; y < image.height; ++y) out.insert(out.end(), image.row(y), image.row(y) + 3 * image.width);
    return out;
}

bool Near(const uint8_t* pixel, Bgr expected, int tolerance) {
    return std::abs(pixel[0] - expected.b) <= tolerance && std::abs(pixel[1] - expected.g) <= tolerance &&
           std::abs(pixel[2] - expected.r) <= tolerance;
}

void PatchSize(const std::string& path, unsigned width, unsigned height) {
    const Bytes file = test::ReadFile(path);
    ASSERT_NE(test::JpegFrameHeader(file), std::string::npos) << "no frame header";
    test::WriteFile(path, test::WithFrameSize(file, width, height));
}

// ---------------------------------------------------------------------------------------------

TEST(JpegFormat, OnePixelRoundTrip) {
    TempDir dir;
    const Bgr pixel{40, 120, 200};
    const image::ImageBuffer image = MakeImage(1, 1, [&](int, int) { return pixel; });
    ASSERT_TRUE(WriteJpegFile(dir / "ONE.JPG", image));

    image::ImageBuffer back;
    ASSERT_TRUE(ReadJpegFile(dir / "ONE.JPG", back));
    EXPECT_EQ(back.width, 1);
    EXPECT_EQ(back.height, 1);
    EXPECT_EQ(back.bitsPerPixel, 24);
    ASSERT_EQ(back.pixels.size(), 4u);
    EXPECT_TRUE(Near(back.pixels.data(), pixel, 6));
}

// The writer hands the library the caller's rows in place; the bytes must be those of the plain
// red-green-blue path, for widths with each amount of padding.
TEST(JpegFormat, WriteMatchesRgbPathAndIgnoresPadding) {
    TempDir dir;
    for (const auto& [w, h] : {std::pair{1, 1}, {5, 3}, {6, 17}, {7, 9}, {37, 23}, {64, 40}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        const image::ImageBuffer a = MakeImage(w, h, Texture, 0x00);
        const image::ImageBuffer b = MakeImage(w, h, Texture, 0xFF);
        ASSERT_TRUE(WriteJpegFile(dir / "A.JPG", a));
        ASSERT_TRUE(WriteJpegFile(dir / "B.JPG", b));
        EncodeRgbReference(dir / "REF.JPG", a);
        const Bytes written = test::ReadFile(dir / "A.JPG");
        EXPECT_EQ(written, test::ReadFile(dir / "B.JPG")) << "padding bytes reached the file";
        EXPECT_EQ(written, test::ReadFile(dir / "REF.JPG"));
    }
}

// The reader lets the library convert straight into the block; the pixels must be those of the
// library's default decoding with red and blue swapped, first scanline in row 0.
TEST(JpegFormat, ReadMatchesLibraryDecoding) {
    TempDir dir;
    const auto rgb = [](int x, int y, int c) {
        const Bgr p = Texture(x, y);
        return c == 0 ? p.r : c == 1 ? p.g : p.b;
    };
    const auto grey = [](int x, int y, int) { return Texture(x, y).g; };
    struct Case {
        const char* name;
        int width, height;
        Encoding encoding;
        std::function<uint8_t(int, int, int)> samples;
    };
    Encoding greyscale;
    greyscale.components = 1;
    greyscale.space = JCS_GRAYSCALE;
    Encoding progressive;
    progressive.progressive = true;
    Encoding rgbFile;
    rgbFile.fileSpace = JCS_RGB;
    Encoding greyProgressive = greyscale;
    greyProgressive.progressive = true;
    const Case cases[] = {
        {"colour 4:2:0", 37, 23, {}, rgb},
        {"greyscale", 29, 18, greyscale, grey},
        {"progressive colour", 40, 33, progressive, rgb},
        {"progressive greyscale", 17, 9, greyProgressive, grey},
        {"RGB coded", 13, 11, rgbFile, rgb},
        {"one pixel", 1, 1, {}, rgb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "IN.JPG";
        EncodeDirect(path, c.width, c.height, c.encoding, c.samples);
        const Decoded ref = DecodeReference(path);
        image::ImageBuffer image;
        ASSERT_TRUE(ReadJpegFile(path, image));
        EXPECT_EQ(image.width, ref.width);
        EXPECT_EQ(image.height, ref.height);
        EXPECT_EQ(image.bitsPerPixel, 24);
        EXPECT_EQ(image.pixels.size(), static_cast<size_t>(image::RowStride(image.width) * image.height));
        EXPECT_EQ(PixelBytes(image), ref.bgr);
    }
}

TEST(JpegFormat, GreyscaleFileGivesEqualChannels) {
    TempDir dir;
    Encoding greyscale;
    greyscale.components = 1;
    greyscale.space = JCS_GRAYSCALE;
    EncodeDirect(dir / "GREY.JPG", 21, 7, greyscale, [](int x, int y, int) { return static_cast<uint8_t>(x * 12 + y); });
    image::ImageBuffer image;
    ASSERT_TRUE(ReadJpegFile(dir / "GREY.JPG", image));
    EXPECT_EQ(image.bitsPerPixel, 24);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = image.row(y) + 3 * x;
            ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
        }
}

TEST(JpegFormat, ColourOrderAndRowOrder) {
    TempDir dir;
    // A flat colour survives the lossy coding nearly unchanged: red 10, green 20, blue 30 must
    // land as the bytes 30, 20, 10.
    EncodeDirect(dir / "FLAT.JPG", 16, 16, {}, [](int, int, int c) { return static_cast<uint8_t>(10 * (c + 1)); });
    image::ImageBuffer flat;
    ASSERT_TRUE(ReadJpegFile(dir / "FLAT.JPG", flat));
    EXPECT_TRUE(Near(flat.row(0), {30, 20, 10}, 2));
    EXPECT_TRUE(Near(flat.row(15) + 3 * 15, {30, 20, 10}, 2));

    // Top half black, bottom half white: the file's first scanline is row 0.
    EncodeDirect(dir / "HALVES.JPG", 16, 32, {}, [](int, int y, int) { return static_cast<uint8_t>(y < 16 ? 0 : 255); });
    image::ImageBuffer halves;
    ASSERT_TRUE(ReadJpegFile(dir / "HALVES.JPG", halves));
    EXPECT_TRUE(Near(halves.row(0), {0, 0, 0}, 3));
    EXPECT_TRUE(Near(halves.row(31), {255, 255, 255}, 3));
}

TEST(JpegFormat, CutFileReadsAndReportsThatItIsCut) {
    TempDir dir;
    ASSERT_TRUE(WriteJpegFile(dir / "FULL.JPG", MakeImage(64, 64, Texture)));
    Bytes file = test::ReadFile(dir / "FULL.JPG");
    file.resize(file.size() / 2);
    test::WriteFile(dir / "CUT.JPG", file);

    platform::ErrorRecorder errors;
    image::ImageBuffer image;
    testing::internal::CaptureStderr();
    const bool ok = ReadJpegFile(dir / "CUT.JPG", image);
    const std::string warning = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok);
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 64);
    EXPECT_NE(warning.find("Premature end of JPEG file"), std::string::npos) << warning;
    const std::string path = dir / "CUT.JPG";
    EXPECT_EQ(errors.messages,
              std::vector<std::string>{"'" + path + "' ends before its pixels do (the JPEG library fills in the missing part)"});

    // Shown only under the flag, counted either way; a whole file reports nothing.
    platform::ErrorRecorder quiet;
    const long before = platform::ErrorReportCount();
    testing::internal::CaptureStderr();
    image::ImageBuffer again;
    EXPECT_TRUE(ReadJpegFile(path, again, 0));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(quiet.messages.empty());
    EXPECT_EQ(platform::ErrorReportCount(), before + 1);
    image::ImageBuffer full;
    EXPECT_TRUE(ReadJpegFile(dir / "FULL.JPG", full));
    EXPECT_TRUE(quiet.messages.empty());
}

// Every refused file: the read fails with one clear message, or none with show-errors clear,
// hands over no block, and the process goes on.
TEST(JpegFormat, RefusedFilesReportAndFail) {
    TempDir dir;
    const auto cmyk = [](int x, int y, int c) { return static_cast<uint8_t>(x * 9 + y * 3 + c * 40); };
    Encoding cmykFile;
    cmykFile.components = 4;
    cmykFile.space = JCS_CMYK;
    Encoding ycckFile = cmykFile;
    ycckFile.fileSpace = JCS_YCCK;
    EncodeDirect(dir / "CMYK.JPG", 8, 8, cmykFile, cmyk);
    EncodeDirect(dir / "YCCK.JPG", 8, 8, ycckFile, cmyk);

    EncodeDirect(dir / "HUGE.JPG", 16, 16, {}, [](int, int, int) { return uint8_t{90}; });
    PatchSize(dir / "HUGE.JPG", 65500, 65500);

    // Fits the pixel block limit, but a progressive file keeps all its coefficients: ~800 MB.
    Encoding progressive;
    progressive.progressive = true;
    EncodeDirect(dir / "DEEP.JPG", 16, 16, progressive, [](int, int, int) { return uint8_t{90}; });
    PatchSize(dir / "DEEP.JPG", 20000, 20000);

    // One coefficient per scan, each refined bit by bit: 1 + 63 × 11 scans of an 8 × 8 picture.
    Encoding manyScans;
    manyScans.components = 1;
    manyScans.space = JCS_GRAYSCALE;
    manyScans.scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
    for (int k = 1; k < 64; ++k) {
        manyScans.scans.push_back({1, {0, 0, 0, 0}, k, k, 0, 10});
        for (int bit = 10; bit > 0; --bit) manyScans.scans.push_back({1, {0, 0, 0, 0}, k, k, bit, bit - 1});
    }
    EncodeDirect(dir / "SCANS.JPG", 8, 8, manyScans, [](int x, int y, int) { return static_cast<uint8_t>(x * 30 + y); });

    test::WriteText(dir / "TEXT.JPG", "hello, this is no picture");
    test::WriteText(dir / "EMPTY.JPG", "");
    const std::string longName = std::string(240, 'L') + ".JPG";  // the message runs past 256 characters

    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"CMYK.JPG", "'" + dir / "CMYK.JPG" + "' is a CMYK JPEG file, which is not supported"},
        {"YCCK.JPG", "'" + dir / "YCCK.JPG" + "' is a CMYK JPEG file, which is not supported"},
        {"HUGE.JPG", "'" + dir / "HUGE.JPG" + "' is too large: 65500 x 65500 pixels"},
        {"DEEP.JPG", "'" + dir / "DEEP.JPG" + "' needs more than 512 MiB of decoder memory"},
        {"SCANS.JPG", "'" + dir / "SCANS.JPG" + "' has more than 500 progressive scans"},
        {"TEXT.JPG", "Not a JPEG file: starts with 0x68 0x65"},
        {"EMPTY.JPG", "Empty input file"},
        {"MISSING.JPG", "couldn't open '" + dir / "MISSING.JPG" + "': No such file or directory"},
        {longName.c_str(), "couldn't open '" + dir / longName + "': No such file or directory"},
    };
    // The format's own limits, behind the pixel limit.
    const test::ScopedPixelLimit limit(int64_t{1} << 40);
    for (const auto& c : cases) {
        for (int show : {1, 0}) {
            SCOPED_TRACE(testing::Message() << c.file << " show " << show);
            platform::ErrorRecorder errors;
            image::ImageBuffer image;
            testing::internal::CaptureStderr();
            EXPECT_FALSE(ReadJpegFile(dir / c.file, image, show));
            testing::internal::GetCapturedStderr();  // the library's own warnings, if any
            EXPECT_FALSE(image.pixels);
            if (show)
                EXPECT_EQ(errors.messages, std::vector<std::string>{c.message});
            else
                EXPECT_TRUE(errors.messages.empty());
        }
    }
    // The registry picks JPEG by the name and the library's error comes back to the caller.
    platform::ErrorRecorder errors;
    image::ImageBuffer image;
    EXPECT_FALSE(ReadImage(dir / "TEXT.JPG", image, image::ErrorSink::Shown()));
    EXPECT_EQ(errors.messages, std::vector<std::string>{"Not a JPEG file: starts with 0x68 0x65"});
}

// A failed write leaves the old file as it was and no temporary file beside it.
// 64-bit FNV-1a of a file's bytes.
uint64_t Fnv1a(const Bytes& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

// A frame (anything that is not a Composite) keeps the library's defaults exactly: the hashes
// are those of the files the writer made before Composites got a sampling of their own.
TEST(JpegFormat, FrameBytesKeepLibraryDefaults) {
    TempDir dir;
    const struct {
        int w, h;
        uint64_t hash;
    } cases[] = {{37, 29, 202023229461486122ull}, {64, 48, 4585405270014916094ull}, {1, 1, 791048220827562373ull}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const std::string path = dir / "FRAME.JPG";
        test::WriteImageFile(path, MakeImage(c.w, c.h, Texture));
        EXPECT_EQ(Fnv1a(test::ReadFile(path)), c.hash);
    }
}

// Sizes the library can't code are its errors, returned like any other.
TEST(JpegFormat, UncodableSizeFailsWithLibraryMessage) {
    TempDir dir;
    const std::string path = dir / "WIDE.JPG";
    const image::ImageBuffer wide = MakeImage(70000, 1, [](int, int) { return Bgr{1, 2, 3}; });
    platform::ErrorRecorder errors;
    EXPECT_FALSE(WriteJpegFile(path, wide));
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0], "Error writing '" + path + "': Maximum supported image dimension is 65500 pixels");
    EXPECT_TRUE(test::ListDir(dir.path()).empty());
}

// Coding in memory, on several threads at once, gives the bytes of a direct write; writing the
// bytes out fails with the direct write's messages.
TEST(JpegEncode, MemoryCodingMatchesDirectWrite) {
    TempDir dir;
    for (const auto& [w, h] : {std::pair{1, 1}, {5, 3}, {37, 29}, {64, 48}}) {
        for (const image::ChromaSampling chroma : {image::ChromaSampling::k2x2, image::ChromaSampling::k2x1,
                                                   image::ChromaSampling::k1x2, image::ChromaSampling::k1x1}) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << " chroma " << static_cast<int>(chroma));
            const image::ImageBuffer image = MakeImage(w, h, Texture);
            const image::WriteOptions options{.chroma = chroma};
            ASSERT_TRUE(WriteJpeg(dir / "DIRECT.JPG", h, w, image.pixels.data(), image::ErrorSink::Shown(), options));
            const Bytes direct = test::ReadFile(dir / "DIRECT.JPG");

            image::EncodedImage coded[4];
            bool ok[4] = {};
            std::vector<std::thread> threads;
            for (int k = 0; k < 4; ++k)
                threads.emplace_back([&, k] {
                    ok[k] = EncodeJpeg(h, w, [&](int64_t r) { return image.row(r); }, options, coded[k]);
                });
            for (auto& t : threads) t.join();
            for (int k = 0; k < 4; ++k) {
                ASSERT_TRUE(ok[k]);
                EXPECT_EQ(Bytes(coded[k].data, coded[k].data + coded[k].size), direct);
            }
            ASSERT_TRUE(WriteEncodedJpeg(dir / "CODED.JPG", coded[0], image::ErrorSink::Shown()));
            EXPECT_EQ(test::ReadFile(dir / "CODED.JPG"), direct);
        }
    }

    const image::ImageBuffer image = MakeImage(300, 200, Texture);
    image::EncodedImage coded;
    ASSERT_TRUE(EncodeJpeg(200, 300, [&](int64_t r) { return image.row(r); }, {}, coded));
    const auto messages = [&](const std::string& path, const std::function<bool()>& write) {
        platform::ErrorRecorder errors;
        EXPECT_FALSE(write());
        EXPECT_FALSE(test::PathExists(path));
        return errors.messages;
    };
    const std::string paths[] = {dir / "NO/SUCH/FOLDER.JPG", dir / "FULL.JPG"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const bool full = path == dir / "FULL.JPG";
        const auto direct = messages(path, [&] {
            test::ScopedFileSizeLimit limit(full ? 2000 : RLIM_INFINITY);
            return image::WriteJpeg(path, 200, 300, image.pixels.data(), image::ErrorSink::Shown());
        });
        const auto fromMemory = messages(path, [&] {
            test::ScopedFileSizeLimit limit(full ? 2000 : RLIM_INFINITY);
            return WriteEncodedJpeg(path, coded, image::ErrorSink::Shown());
        });
        ASSERT_EQ(direct.size(), 1u);
        EXPECT_EQ(fromMemory, direct);
    }
}

// Strips coded on their own threads and joined give the bytes of one coding with a restart
// marker where they meet, photo data included, and decode to the pixels of the file coded without
// restart markers; strips that are not one coding's are refused.
TEST(JpegEncode, JoinedStripsAreOneCodingWithRestartMarkers) {
    image::PhotoData photo;
    photo.icc.assign(200, 9);
    const image::SharedPhotoData shared = image::Keep(std::move(photo));
    const struct {
        int w, h;
        image::ChromaSampling chroma;
    } cases[] = {
        {16, 32, image::ChromaSampling::k2x2},   // two MCU rows, two strips
        {37, 29, image::ChromaSampling::k2x1},   // the last strip short of a whole MCU row
        {130, 517, image::ChromaSampling::k1x2},
        {301, 1000, image::ChromaSampling::k1x1},  // more MCU rows than strips
        {64, 300, image::ChromaSampling::k2x2},
    };
    TempDir dir;
    for (const auto& c : cases) {
        for (const image::SharedPhotoData& with : {image::SharedPhotoData{}, shared}) {
            SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " chroma " << static_cast<int>(c.chroma)
                                            << (with ? " with a profile" : ""));
            const image::ImageBuffer image = MakeImage(c.w, c.h, Texture);
            const image::WriteOptions options{.chroma = c.chroma, .photo = with};
            const int32_t stripRows = image::JpegStripRows(c.h, c.w, options);
            ASSERT_GT(stripRows, 0);
            const int count = (c.h + stripRows - 1) / stripRows;
            EXPECT_LE(count, image::kJpegStrips);
            std::vector<image::EncodedImage> strips(static_cast<size_t>(count));
            std::vector<std::thread> threads;
            for (int k = 0; k < count; ++k)
                threads.emplace_back([&, k] {
                    EXPECT_TRUE(image::EncodeJpegStrip(c.h, c.w, k * stripRows, std::min(stripRows, c.h - k * stripRows),
                                                       [&](int64_t r) { return image.row(r); }, options,
                                                       strips[static_cast<size_t>(k)]));
                });
            for (auto& t : threads) t.join();
            image::EncodedImage joined;
            ASSERT_TRUE(image::JoinJpegStrips(c.h, c.w, stripRows, strips, joined));
            const Bytes bytes(joined.data, joined.data + joined.size);

            image::EncodedImage plain, restarted;
            ASSERT_TRUE(EncodeJpeg(c.h, c.w, [&](int64_t r) { return image.row(r); }, options, plain));
            image::CodeJpegWithStripRestartsForTest(true);
            ASSERT_TRUE(EncodeJpeg(c.h, c.w, [&](int64_t r) { return image.row(r); }, options, restarted));
            image::CodeJpegWithStripRestartsForTest(false);
            EXPECT_EQ(bytes, Bytes(restarted.data, restarted.data + restarted.size));
            EXPECT_NE(bytes, Bytes(plain.data, plain.data + plain.size));

            test::WriteFile(dir / "JOINED.JPG", bytes);
            test::WriteFile(dir / "PLAIN.JPG", Bytes(plain.data, plain.data + plain.size));
            const image::ImageBuffer a = test::ReadImageFile(dir / "JOINED.JPG");
            const image::ImageBuffer b = test::ReadImageFile(dir / "PLAIN.JPG");
            ASSERT_EQ(a.height, c.h);
            for (int y = 0; y < c.h; ++y) ASSERT_TRUE(test::SameRow(a, y, b, y)) << y;

            if (count > 1) {
                // A strip cut short, or strips out of their places, are no coding of the image.
                image::EncodedImage cut;
                cut.size = strips[1].size - 3;
                cut.data = static_cast<unsigned char*>(std::malloc(cut.size));
                std::memcpy(cut.data, strips[1].data, cut.size);
                std::swap(strips[1].data, cut.data);
                std::swap(strips[1].size, cut.size);
                EXPECT_FALSE(image::JoinJpegStrips(c.h, c.w, stripRows, strips, joined));
                EXPECT_EQ(joined.data, nullptr);
                std::swap(strips[1].data, cut.data);
                std::swap(strips[1].size, cut.size);
                EXPECT_FALSE(image::JoinJpegStrips(c.h, c.w, stripRows + 1, strips, joined));
            }
        }
    }
    // Too few MCU rows for two strips, a restart interval past 16 bits, no image.
    EXPECT_EQ(image::JpegStripRows(16, 64, {}), 0);
    EXPECT_EQ(image::JpegStripRows(17, 64, {}), 16);
    EXPECT_EQ(image::JpegStripRows(1152, 65000, {.chroma = image::ChromaSampling::k1x1}), 0);
    EXPECT_EQ(image::JpegStripRows(0, 64, {}), 0);
}

// A file in strips, read with threads to spare, decodes its strips at once where no component is
// sampled down vertically, and gives the pixels, messages and warnings of the one-thread read;
// a file damaged in a strip (or cut, or with a marker out of place), or one whose colour is
// halved down the columns, is read the ordinary way, after the strips above the damage.
TEST(JpegFormat, StripsDecodeAtOnceWithTheOneThreadOutcome) {
    TempDir dir;
    struct Read {
        bool ok = false;
        image::ImageBuffer image;
        std::vector<std::string> messages;
        std::string warnings;
        long stripDecodes = 0;
    };
    const auto read = [&](const std::string& path, int threads) {
        Read r;
        const image::ReadThreads scope(threads);
        platform::ErrorRecorder errors;
        const long before = image::JpegStripDecodesForTest();
        testing::internal::CaptureStderr();
        r.ok = ReadJpegFile(path, r.image);
        r.warnings = testing::internal::GetCapturedStderr();
        r.messages = errors.messages;
        r.stripDecodes = image::JpegStripDecodesForTest() - before;
        return r;
    };
    const struct {
        int w, h;
        image::ChromaSampling chroma;
        bool atOnce;
    } cases[] = {
        {301, 517, image::ChromaSampling::k2x1, true},
        {64, 300, image::ChromaSampling::k1x1, true},
        {130, 517, image::ChromaSampling::k1x2, false},
        {64, 300, image::ChromaSampling::k2x2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " chroma " << static_cast<int>(c.chroma));
        const image::ImageBuffer image = MakeImage(c.w, c.h, Texture);
        image::EncodedImage coded;
        ASSERT_TRUE(EncodeJpeg(c.h, c.w, [&](int64_t r) { return image.row(r); }, {.chroma = c.chroma, .inStrips = true},
                               coded));
        const Bytes file(coded.data, coded.data + coded.size);
        // Whole; cut inside its third strip; an RST marker out of turn; a byte of a strip's data
        // made a marker of another kind.
        std::vector<std::pair<const char*, Bytes>> files = {{"WHOLE.JPG", file}};
        Bytes cut = file;
        Bytes renumbered = file;
        Bytes marked = file;
        std::vector<size_t> at;  // of the restart markers
        for (size_t i = 0; i + 1 < file.size(); ++i)
            if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) at.push_back(i);
        ASSERT_GT(at.size(), 4u);
        // The fifth strip's data cut to a third: the strips above it are decoded first.
        Bytes shortened = file;
        shortened.erase(shortened.begin() + static_cast<ptrdiff_t>(at[3] + 2 + (at[4] - at[3]) / 3),
                        shortened.begin() + static_cast<ptrdiff_t>(at[4]));
        int restarts = 0;
        for (size_t i = 0; i + 1 < file.size(); ++i) {
            if (file[i] != 0xFF || file[i + 1] < 0xD0 || file[i + 1] > 0xD7) continue;
            if (++restarts == 2) cut.resize(i + 40);
            if (restarts == 3) renumbered[i + 1] = 0xD5;
            if (restarts == 4) {
                marked[i + 30] = 0xFF;
                marked[i + 31] = 0xC4;
            }
        }
        ASSERT_GT(restarts, 4);
        files.push_back({"CUT.JPG", cut});
        files.push_back({"RENUMBERED.JPG", renumbered});
        files.push_back({"MARKED.JPG", marked});
        files.push_back({"SHORTENED.JPG", shortened});
        for (const auto& [name, bytes] : files) {
            SCOPED_TRACE(name);
            test::WriteFile(dir / name, bytes);
            const Read one = read(dir / name, 1);
            const Read many = read(dir / name, 4);
            EXPECT_EQ(one.stripDecodes, 0);
            EXPECT_EQ(many.stripDecodes, c.atOnce && bytes == file ? 1 : 0);
            EXPECT_EQ(many.ok, one.ok);
            EXPECT_EQ(many.messages, one.messages);
            EXPECT_EQ(many.warnings, one.warnings);
            if (bytes != file) {
                EXPECT_NE(one.warnings, "");
            }
            if (!one.ok) continue;
            ASSERT_EQ(many.image.height, c.h);
            EXPECT_EQ(PixelBytes(many.image), PixelBytes(one.image));
            for (int y = 0; y < c.h; ++y)  // the padding too
                ASSERT_EQ(0, std::memcmp(many.image.row(y), one.image.row(y), static_cast<size_t>(one.image.stride())));
        }
    }
}

// Coding that can't be done leaves nothing behind and reports nothing: the size the library
// refuses, and a row source that gives up part-way.
TEST(JpegEncode, RefusedOrAbandonedCodingLeavesNothing) {
    const image::ImageBuffer wide = MakeImage(70000, 1, [](int, int) { return Bgr{1, 2, 3}; });
    const image::ImageBuffer image = MakeImage(40, 40, Texture);
    platform::ErrorRecorder errors;
    const long before = platform::ErrorReportCount();
    image::EncodedImage coded;
    EXPECT_FALSE(EncodeJpeg(1, 70000, [&](int64_t r) { return wide.row(r); }, {}, coded));
    EXPECT_EQ(coded.data, nullptr);
    EXPECT_FALSE(EncodeJpeg(40, 40, [&](int64_t r) { return r < 20 ? image.row(r) : nullptr; }, {}, coded));
    EXPECT_EQ(coded.data, nullptr);
    EXPECT_EQ(coded.size, 0u);
    EXPECT_TRUE(errors.messages.empty());
    EXPECT_EQ(platform::ErrorReportCount(), before);
}

// Noise codes to far more than the first buffer of the destination holds, so a coding abandoned
// at any row has grown its buffer: nothing is freed twice or left behind, and a coding that runs
// to the end gives the bytes of a direct write.
TEST(JpegEncode, CodingAbandonedAfterItsBufferGrew) {
    uint32_t seed = 12345;
    const image::ImageBuffer noise = MakeImage(512, 512, [&](int, int) {
        seed = seed * 1103515245u + 12345u;
        return Bgr{static_cast<uint8_t>(seed >> 24), static_cast<uint8_t>(seed >> 16), static_cast<uint8_t>(seed >> 8)};
    });
    for (const int64_t rows : {int64_t{1}, int64_t{17}, int64_t{100}, int64_t{511}}) {
        SCOPED_TRACE(rows);
        image::EncodedImage coded;
        EXPECT_FALSE(EncodeJpeg(512, 512, [&](int64_t r) { return r < rows ? noise.row(r) : nullptr; }, {}, coded));
        EXPECT_EQ(coded.data, nullptr);
        image::AbandonJpegCodingAfterRowsForTest(rows);
        EXPECT_FALSE(EncodeJpeg(512, 512, [&](int64_t r) { return noise.row(r); }, {}, coded));
        image::AbandonJpegCodingAfterRowsForTest(0);
        EXPECT_EQ(coded.data, nullptr);
    }
    TempDir dir;
    ASSERT_TRUE(image::WriteJpeg(dir / "DIRECT.JPG", 512, 512, noise.pixels.data(), image::ErrorSink::Shown()));
    image::EncodedImage coded;
    ASSERT_TRUE(EncodeJpeg(512, 512, [&](int64_t r) { return noise.row(r); }, {}, coded));
    EXPECT_GT(coded.size, 150000u);
    EXPECT_EQ(Bytes(coded.data, coded.data + coded.size), test::ReadFile(dir / "DIRECT.JPG"));
}

// A read on another thread through a keeping sink leaves its reports to the caller's thread,
// which makes them in order when it replays them, shown or not as the sink says.
TEST(JpegEncode, KeptReportsWaitForReplay) {
    TempDir dir;
    test::WriteFile(dir / "bad.jpg", Bytes{'h', 'e', 'l', 'l', 'o'});
    platform::ErrorRecorder errors;
    const long before = platform::ErrorReportCount();
    image::ErrorSink shown = image::ErrorSink::Keeping(true);
    image::ErrorSink hidden = image::ErrorSink::Keeping(false);
    bool read = true;
    std::thread worker([&] {
        image::ImageBuffer image;
        read = ReadImage(dir / "bad.jpg", image, shown) || ReadImage(dir / "missing.jpg", image, hidden);
    });
    worker.join();
    EXPECT_FALSE(read);
    EXPECT_TRUE(errors.messages.empty());
    EXPECT_EQ(platform::ErrorReportCount(), before);
    ASSERT_EQ(shown.Kept().size(), 1u);
    ASSERT_EQ(hidden.Kept().size(), 1u);
    shown.Replay();
    hidden.Replay();
    // The second was kept by a sink that does not show: counted, not shown.
    EXPECT_EQ(errors.messages, std::vector<std::string>{"Not a JPEG file: starts with 0x68 0x65"});
    EXPECT_EQ(platform::ErrorReportCount(), before + 2);
    EXPECT_TRUE(shown.Kept().empty());
    EXPECT_TRUE(hidden.Kept().empty());
}

}  // namespace
}  // namespace vx
