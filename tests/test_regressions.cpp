// Inputs that once broke a reader (tests/fixtures/regress, each named after what it broke) and
// the bounds every reader keeps for any input: a read either fails without handing over a block
// or succeeds with a block of exactly the promised layout.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/format_registry.h"
#include "platform/error_box.h"
#include "support/files.h"
#include "support/headless_app.h"
#include "support/limits.h"

namespace vx {
namespace {

using test::Bytes;
using test::ByteBuilder;
using test::TempDir;
using test::TgaHeader;

// The fixtures whose names end in one of the extensions, in name order.
std::vector<std::filesystem::path> Fixtures(std::initializer_list<const char*> extensions) {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = std::filesystem::path(VX_SOURCE_DIR) / "tests/fixtures/regress";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        for (const char* ext : extensions)
            if (entry.path().extension() == ext) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Reads bytes saved under name through the registry and checks the outcome's shape.
int ReadClean(const std::string& name, const Bytes& bytes, image::ImageBuffer& image) {
    TempDir dir;
    const std::string path = dir / name;
    test::WriteFile(path, bytes);
    platform::ErrorRecorder recorder;
    const bool ok = ReadImage(path, image, image::ErrorSink::Shown());
    if (!ok) {
        EXPECT_FALSE(image.pixels) << name << ": a failed read handed over a block";
        EXPECT_FALSE(recorder.messages.empty()) << name << ": a failed read said nothing";
        return 0;
    }
    int64_t bytesWanted = 0;
    EXPECT_TRUE(image::PixelBlockBytes(image.width, image.height, bytesWanted)) << name;
    EXPECT_EQ(static_cast<int64_t>(image.pixels.size()), bytesWanted) << name;
    EXPECT_EQ(image.bitsPerPixel, 24) << name;
    return ok;
}

TEST(Regressions, EveryFixtureReadsOrFailsCleanly) {
    const auto fixtures = Fixtures({".bmp", ".tga", ".jpg"});
    ASSERT_FALSE(fixtures.empty());
    for (const auto& file : fixtures) {
        SCOPED_TRACE(file.filename().string());
        image::ImageBuffer image;
        ReadClean(file.filename().string(), test::ReadFile(file.string()), image);
    }
}

// A few bytes that claim a large image: decoded as the format says (the pixels after the end of
// the data repeat the last one read), without a pass per missing pixel.
TEST(Regressions, ShortTargaClaimingALargeImageRepeatsTheLastPixel) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const unsigned w = 3000, h = 2000;
    Case cases[] = {
        {"raw, top-down", ByteBuilder().append(TgaHeader({.type = 2, .width = w, .height = h}).bytes).u8(1).u8(2).u8(3).u8(7).u8(8).u8(9).bytes},
        {"run-length, bottom-up",
         ByteBuilder().append(TgaHeader({.type = 10, .width = w, .height = h, .descriptor = 0}).bytes).u8(0x81).u8(4).u8(5).u8(6).u8(0x00).u8(7).u8(8).u8(9).bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        image::ImageBuffer image;
        ASSERT_EQ(ReadClean("BIG.TGA", c.bytes, image), 1);
        ASSERT_EQ(image.width, static_cast<int>(w));
        ASSERT_EQ(image.height, static_cast<int>(h));
        // The last pixel read is 7 8 9; every pixel from the third one in file order is that.
        const uint8_t last[3] = {7, 8, 9};
        int64_t wrong = 0;
        for (int64_t r = 0; r < image.height; ++r) {
            const uint8_t* row = image.row(r);
            const bool firstFileRow = (c.bytes[17] & 0x20) ? r == 0 : r == image.height - 1;
            for (int64_t x = firstFileRow ? 3 : 0; x < image.width; ++x)
                if (std::memcmp(row + 3 * x, last, 3) != 0) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The largest Targa image the pixel-block limit admits is read from a header alone; one row
// more is refused before anything is allocated.
TEST(Regressions, TargaAtThePixelBlockLimit) {
    const unsigned w = 65535;
    const unsigned rowsAtLimit = static_cast<unsigned>(platform::kMaxPixelBlockBytes / image::RowStride(w));
    const test::ScopedPixelLimit limit(int64_t{1} << 40);
    {
        image::ImageBuffer image;
        ASSERT_EQ(ReadClean("LIMIT.TGA", ByteBuilder().append(TgaHeader({.type = 10, .width = w, .height = rowsAtLimit, .descriptor = 0}).bytes).u8(0xFF).u8(1).u8(2).u8(3).bytes,
                            image),
                  1);
        EXPECT_EQ(image.height, static_cast<int>(rowsAtLimit));
        const uint8_t* lastRow = image.row(image.height - 1);
        EXPECT_EQ(lastRow[3 * (w - 1)], 1);
        EXPECT_EQ(image.row(0)[2], 3);
    }
    image::ImageBuffer image;
    EXPECT_EQ(ReadClean("OVER.TGA", TgaHeader({.type = 2, .width = w, .height = rowsAtLimit + 1, .descriptor = 0}).bytes, image), 0);
}


// ---- JPEG: a short file that claims a large image

struct JpegJump {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegJump*>(cinfo->err)->jump, 1); }
void Silent(j_common_ptr, int) {}

// Every row exactly as the library hands it out when asked for all of them, as blue-green-red.
bool DecodeAllRows(const Bytes& bytes, image::ImageBuffer& image) {
    jpeg_decompress_struct cinfo;
    JpegJump err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JumpBack;
    err.mgr.emit_message = Silent;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    image = image::ImageBuffer::Allocate(cinfo.output_width, cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[1] = {image.row(cinfo.output_scanline)};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Once the data has ended the reader repeats the last row instead of decoding the rest; the
// image must be exactly the one the library would have produced row by row.
TEST(Regressions, ShortJpegClaimingALargeImageDecodesAsTheLibraryDoes) {
    struct Case {
        const char* what;
        int components, hSamp, vSamp;
        unsigned restart;
        double keep;  // share of the file kept; 0: only 40 bytes of scan data
    };
    const Case cases[] = {
        {"4:2:0", 3, 2, 2, 0, 0.5}, {"4:4:4", 3, 1, 1, 0, 0.5},   {"4:2:2", 3, 2, 1, 0, 0.7},
        {"grey", 1, 1, 1, 0, 0.5},  {"restarts", 3, 2, 2, 1, 0.6}, {"header and a little data", 3, 2, 2, 0, 0},
        // A restart due several iMCU rows after the end must not change the rows that follow.
        {"restarts far apart", 3, 2, 2, 200, 0.6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A small sequential JPEG of noise, made by the library itself.
        uint32_t state = 12345;
        Bytes bytes = test::Jpeg({.width = 48, .height = 40, .components = c.components,
                                  .space = c.components == 1 ? JCS_GRAYSCALE : JCS_RGB,
                                  .restart = static_cast<int>(c.restart), .hSamp = c.hSamp, .vSamp = c.vSamp,
                                  .samples = [&state](int, int, int) {
                                      return static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
                                  }});
        ASSERT_FALSE(bytes.empty());
        size_t keep = static_cast<size_t>(static_cast<double>(bytes.size()) * c.keep);
        for (size_t i = 0; keep == 0 && i + 1 < bytes.size(); ++i)
            if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) keep = i + 2 + (bytes[i + 2] << 8 | bytes[i + 3]) + 40;
        bytes.resize(keep);
        ASSERT_NE(test::JpegFrameHeader(bytes), std::string::npos);
        bytes = test::WithFrameSize(bytes, 700, 900);
        image::ImageBuffer expected;
        ASSERT_TRUE(DecodeAllRows(bytes, expected));
        image::ImageBuffer image;
        ASSERT_EQ(ReadClean("SHORT.JPG", bytes, image), 1);
        ASSERT_EQ(image.width, 700);
        ASSERT_EQ(image.height, 900);
        int64_t rowsDiffering = 0;
        for (int64_t r = 0; r < image.height; ++r)
            if (std::memcmp(image.row(r), expected.row(r), static_cast<size_t>(3 * image.width)) != 0) ++rowsDiffering;
        EXPECT_EQ(rowsDiffering, 0);
    }
}

// ---- Settings files that once broke the reader: loaded and saved again, nothing else expected.
TEST(Regressions, EverySettingsFixtureLoadsAndSaves) {
    const auto fixtures = Fixtures({".ini"});
    ASSERT_FALSE(fixtures.empty());
    for (const auto& file : fixtures) {
        SCOPED_TRACE(file.filename().string());
        test::HeadlessApp app;
        test::WriteFile(app.configDir() + "/Vellamorix.ini", test::ReadFile(file.string()));
        app.dlg().LoadSettings();
        app.dlg().SaveSettings();
        EXPECT_TRUE(app.errors().empty());
    }
}

// ---- Settings file: stored positions at the ends of the int range (found by fuzzing: adding
// the window's size overflowed).
TEST(Regressions, SettingsPositionsAtTheEndsOfTheIntRange) {
    test::HeadlessApp app;
    test::WriteText(app.configDir() + "/Vellamorix.ini",
                    "h1\nh2\nh3\n2147483647 2147483647\n2147483647 -2147483648\n-2147483648 2147483647\n"
                    "99999999999 2147483647\nIDC_FUNCINSERT\n");
    app.dlg().LoadSettings();
    EXPECT_TRUE(app.checked(ui::ctl::kFuncInsert));
    std::vector<platform::Rect> rects = {app.dlg().Window().OuterRect()};
    for (ops::FrameSlot s : {ops::kSlotComposite, ops::kSlotImage1, ops::kSlotImage2}) rects.push_back(app.slot(s).outer);
    for (const platform::Rect& r : rects) {
        EXPECT_GE(r.left, 1);
        EXPECT_GE(r.top, 1);
        EXPECT_LE(r.left, app.state().workArea.right);
        EXPECT_LE(r.top, app.state().workArea.bottom);
    }
}

// ---- BMP: 8-bit index rows are read a band at a time (not the whole area beside the image).

Bytes Bmp8(int width, int height, size_t keepPixelBytes) {
    const uint32_t rowBytes = (static_cast<uint32_t>(width) + 3) & ~3u;
    ByteBuilder map;
    for (int i = 0; i < 256; ++i) map.u8(i).u8(255 - i).u8(i / 2).u8(0);
    Bytes pixels;
    pixels.reserve(static_cast<size_t>(rowBytes) * height);
    for (int r = 0; r < height; ++r)
        for (uint32_t x = 0; x < rowBytes; ++x) pixels.push_back(static_cast<uint8_t>(x * 7 + r));
    pixels.resize(std::min(pixels.size(), keepPixelBytes));
    return test::Bmp({.width = width, .height = height, .bits = 8, .map = map.bytes, .pixels = std::move(pixels)});
}

TEST(Regressions, Bmp8ReadInBandsGivesEveryRow) {
    const int width = 3001, height = 3000;  // 9 MB of indexes: several bands
    image::ImageBuffer image;
    ASSERT_EQ(ReadClean("BANDS.BMP", Bmp8(width, height, SIZE_MAX), image), 1);
    int64_t wrong = 0;
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        const uint8_t* row = image.row(height - 1 - fileRow);
        for (int x = 0; x < width; ++x) {
            const uint8_t index = static_cast<uint8_t>(x * 7 + fileRow);
            // Map entries are stored blue, green, red: i, 255 - i, i / 2.
            if (row[3 * x] != index || row[3 * x + 1] != 255 - index || row[3 * x + 2] != index / 2) ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(Regressions, Bmp8ShortInALaterBandReportsTheWholeCount) {
    const int width = 3001, height = 3000;
    const int64_t expected = int64_t{3004} * height;
    const size_t keep = 7'000'001;  // past the first band
    TempDir dir;
    test::WriteFile(dir / "SHORT.BMP", Bmp8(width, height, keep));
    platform::ErrorRecorder recorder;
    image::ImageBuffer image;
    EXPECT_FALSE(ReadImage(dir / "SHORT.BMP", image, image::ErrorSink::Shown()));
    EXPECT_FALSE(image.pixels);
    EXPECT_EQ(recorder.messages,
              std::vector<std::string>{"'" + (dir / "SHORT.BMP") + "': Read " + std::to_string(keep) + " of " +
                                       std::to_string(expected) + " (the file ends at byte " +
                                       std::to_string(test::ReadFile(dir / "SHORT.BMP").size()) + ", inside its pixel data)"});
}

}  // namespace
}  // namespace vx
