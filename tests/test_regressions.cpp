// Inputs that once broke a reader (tests/fixtures/regress, each named after what it broke) and
// the bounds every reader keeps for any input: a read either fails without handing over a block
// or succeeds with a block of exactly the promised layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "image/format_registry.h"
#include "platform/error_box.h"
#include "support/files.h"

namespace vx {
namespace {

using test::Bytes;
using test::ByteBuilder;
using test::TempDir;

std::vector<std::filesystem::path> Fixtures() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = std::filesystem::path(VX_SOURCE_DIR) / "tests/fixtures/regress";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Reads bytes saved under name through the registry and checks the outcome's shape.
int ReadClean(const std::string& name, const Bytes& bytes, ImageBuffer& image) {
    TempDir dir;
    const std::string path = dir / name;
    test::WriteFile(path, bytes);
    platform::ErrorRecorder recorder;
    const int ok = FormatRegistry().ReadImage(path, image, 1);
    if (!ok) {
        EXPECT_FALSE(image.pixels) << name << ": a failed read handed over a block";
        EXPECT_FALSE(recorder.messages.empty()) << name << ": a failed read said nothing";
        return 0;
    }
    int64_t bytesWanted = 0;
    EXPECT_TRUE(PixelBlockBytes(image.width, image.height, bytesWanted)) << name;
    EXPECT_EQ(static_cast<int64_t>(image.pixels.size()), bytesWanted) << name;
    EXPECT_EQ(image.planes, 1) << name;
    EXPECT_EQ(image.bitsPerPixel, 24) << name;
    return ok;
}

TEST(Regressions, EveryFixtureReadsOrFailsCleanly) {
    const auto fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty());
    for (const auto& file : fixtures) {
        SCOPED_TRACE(file.filename().string());
        ImageBuffer image;
        ReadClean(file.filename().string(), test::ReadFile(file.string()), image);
    }
}

Bytes TgaHeader(int type, int bits, unsigned width, unsigned height, int descriptor) {
    ByteBuilder b;
    b.u8(0).u8(0).u8(type).le16(0).le16(0).u8(0).le16(0).le16(0).le16(width).le16(height).u8(bits).u8(descriptor);
    return b.bytes;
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
        {"raw, top-down", ByteBuilder().append(TgaHeader(2, 24, w, h, 0x20)).u8(1).u8(2).u8(3).u8(7).u8(8).u8(9).bytes},
        {"run-length, bottom-up",
         ByteBuilder().append(TgaHeader(10, 24, w, h, 0)).u8(0x81).u8(4).u8(5).u8(6).u8(0x00).u8(7).u8(8).u8(9).bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuffer image;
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
    const unsigned rowsAtLimit = static_cast<unsigned>(kMaxPixelBlockBytes / RowStride(w));
    {
        ImageBuffer image;
        ASSERT_EQ(ReadClean("LIMIT.TGA", ByteBuilder().append(TgaHeader(10, 24, w, rowsAtLimit, 0)).u8(0xFF).u8(1).u8(2).u8(3).bytes,
                            image),
                  1);
        EXPECT_EQ(image.height, static_cast<int>(rowsAtLimit));
        const uint8_t* lastRow = image.row(image.height - 1);
        EXPECT_EQ(lastRow[3 * (w - 1)], 1);
        EXPECT_EQ(image.row(0)[2], 3);
    }
    ImageBuffer image;
    EXPECT_EQ(ReadClean("OVER.TGA", TgaHeader(2, 24, w, rowsAtLimit + 1, 0), image), 0);
}

}  // namespace
}  // namespace vx
