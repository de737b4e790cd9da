// The bitmaps other tools write: every variant of one picture must read as the same pixels as
// that picture stored as a plain 24-bit file.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <latch>
#include <thread>

#include "image/bmp/bmp_decode.h"
#include "image/bmp/bmp_format.h"
#include "image/image_buffer.h"
#include "platform/error_box.h"
#include "support/files.h"
#include "support/byte_reads.h"

namespace vx {
namespace {

using test::ByteBuilder;
using test::Bytes;
using test::TempDir;
using Messages = std::vector<std::string>;

using test::ReadResult;

using test::BlockOf;

ReadResult ReadBytes(const Bytes& bytes) { return test::ReadBytesAs(image::ReadBmp, "in.bmp", bytes); }

// Eight colours whose channels are 0 or 255, so that 5-, 6- and 10-bit channels hold them exactly.
// Stored blue, green, red.
std::array<uint8_t, 3> Colour(int i) {
    return {static_cast<uint8_t>(i & 1 ? 255 : 0), static_cast<uint8_t>(i & 2 ? 255 : 0),
            static_cast<uint8_t>(i & 4 ? 255 : 0)};
}

// A picture as colour indexes, top row first. Width 7: odd, so every depth pads its rows.
struct Picture {
    int width = 7;
    int height = 3;
    int colours = 8;
    int at(int x, int y) const {
        // Runs of equal pixels and single ones, so both kinds of run-length packets occur.
        static const int kRows[3][7] = {{1, 1, 1, 1, 2, 3, 4}, {5, 6, 7, 0, 0, 0, 1}, {2, 2, 3, 4, 5, 5, 5}};
        return kRows[y][x] % colours;
    }
};

struct Layout {
    uint32_t headerSize = 40;
    unsigned bits = 24;
    uint32_t compression = 0;
    bool topDown = false;
    std::array<uint32_t, 3> masks{};  // bit fields: after a 40-byte header, inside a larger one
    int coloursUsed = 0;
};

// The file's rows, bottom row first unless top-down.
using RowEncoder = std::function<Bytes(const Picture&, int y)>;

Bytes BuildFile(const Picture& p, const Layout& l, const Bytes& pixelData) {
    const bool core = l.headerSize == 12;
    test::BmpFile f{.headerSize = l.headerSize, .width = p.width, .height = l.topDown && !core ? -p.height : p.height,
                    .bits = l.bits, .compression = l.compression, .coloursUsed = l.coloursUsed, .resolution = 2835};
    if (l.headerSize >= 108) f.masks = {l.masks[0], l.masks[1], l.masks[2], 0xFF000000};
    if (l.headerSize == 40 && l.compression == 3) f.masks = {l.masks[0], l.masks[1], l.masks[2]};
    if (l.bits <= 8) {
        const int entries = l.coloursUsed ? l.coloursUsed : 1 << l.bits;
        ByteBuilder map;
        for (int i = 0; i < entries; ++i) {
            const auto c = Colour(i);
            map.u8(c[0]).u8(c[1]).u8(c[2]);
            if (!core) map.u8(0);
        }
        f.map = std::move(map.bytes);
    }
    f.pixels = pixelData;
    f.fileSize = static_cast<uint32_t>(test::BmpNaturalOffset(f) + pixelData.size());
    return test::Bmp(f);
}

Bytes Rows(const Picture& p, const Layout& l, const RowEncoder& encode) {
    Bytes data;
    for (int i = 0; i < p.height; ++i) {
        Bytes row = encode(p, l.topDown ? i : p.height - 1 - i);
        data.insert(data.end(), row.begin(), row.end());
    }
    return data;
}

Bytes Pad4(Bytes row) {
    row.resize((row.size() + 3) & ~size_t{3}, 0);
    return row;
}

RowEncoder Packed(unsigned bits) {
    return [bits](const Picture& p, int y) {
        Bytes row((p.width * bits + 7) / 8, 0);
        for (int x = 0; x < p.width; ++x)
            row[x * bits / 8] |= static_cast<uint8_t>(p.at(x, y) << (8 - bits - (x * bits) % 8));
        return Pad4(row);
    };
}

// Each pixel as one little-endian word of `bytes` bytes, the channels put into the masks.
RowEncoder Masked(int bytes, std::array<uint32_t, 3> masks, uint32_t extra = 0) {
    return [=](const Picture& p, int y) {
        ByteBuilder row;
        for (int x = 0; x < p.width; ++x) {
            const auto c = Colour(p.at(x, y));
            uint32_t v = extra;
            if (c[2]) v |= masks[0];
            if (c[1]) v |= masks[1];
            if (c[0]) v |= masks[2];
            bytes == 2 ? row.le16(v) : row.le32(v);
        }
        return Pad4(row.bytes);
    };
}

RowEncoder Plain24() {
    return [](const Picture& p, int y) {
        Bytes row;
        for (int x = 0; x < p.width; ++x) {
            const auto c = Colour(p.at(x, y));
            row.insert(row.end(), c.begin(), c.end());
        }
        return Pad4(row);
    };
}

// Run-length rows: equal pixels as runs, three or more others as an absolute run (padded to an
// even length), the rest as runs of one; each row ends with an end of line, the last with an
// end of bitmap.
RowEncoder Rle(bool four) {
    return [four](const Picture& p, int y) {
        ByteBuilder out;
        const auto value = [&](int index) { return four ? index << 4 | index : index; };
        int x = 0;
        while (x < p.width) {
            int run = 1;
            while (x + run < p.width && p.at(x + run, y) == p.at(x, y)) ++run;
            int literal = 0;  // pixels from x on that differ from the next one
            while (x + literal < p.width &&
                   (x + literal + 1 == p.width || p.at(x + literal + 1, y) != p.at(x + literal, y)))
                ++literal;
            if (run == 1 && literal >= 3) {
                out.u8(0).u8(literal);
                Bytes stored;
                for (int i = 0; i < literal; ++i) {
                    const int index = p.at(x + i, y);
                    if (!four) stored.push_back(index);
                    else if (i % 2 == 0) stored.push_back(index << 4);
                    else stored.back() |= index;
                }
                if (stored.size() % 2) stored.push_back(0);
                out.append(stored);
                x += literal;
            } else {
                out.u8(run).u8(value(p.at(x, y)));
                x += run;
            }
        }
        out.u8(0).u8(0);
        return out.bytes;
    };
}

Bytes RleData(const Picture& p, const Layout& l, bool four) {
    Bytes data = Rows(p, l, Rle(four));
    data.resize(data.size() - 2);  // the last end of line becomes the end of the bitmap
    data.push_back(0);
    data.push_back(1);
    return data;
}

constexpr std::array<uint32_t, 3> k565 = {0xF800, 0x07E0, 0x001F};
constexpr std::array<uint32_t, 3> k555 = {0x7C00, 0x03E0, 0x001F};
constexpr std::array<uint32_t, 3> k888 = {0xFF0000, 0x00FF00, 0x0000FF};
constexpr std::array<uint32_t, 3> k101010 = {0x3FF00000, 0x000FFC00, 0x000003FF};
constexpr std::array<uint32_t, 3> kBgrA = {0x0000FF00, 0x00FF0000, 0xFF000000};

TEST(BmpVariants, ReadAsTheSamePixelsAsThe24BitFile) {
    struct Case {
        const char* what;
        Layout layout;
        int colours;  // how many of the picture's colours the depth holds
        std::function<Bytes(const Picture&, const Layout&)> data;
    };
    const auto rows = [](RowEncoder e) {
        return [e](const Picture& p, const Layout& l) { return Rows(p, l, e); };
    };
    const auto rle = [](bool four) { return [four](const Picture& p, const Layout& l) { return RleData(p, l, four); }; };
    const Case cases[] = {
        {"1 bit", {40, 1}, 2, rows(Packed(1))},
        {"1 bit, 12-byte header", {12, 1}, 2, rows(Packed(1))},
        {"4 bits", {40, 4}, 8, rows(Packed(4))},
        {"4 bits, 12-byte header", {12, 4}, 8, rows(Packed(4))},
        {"4 bits, top-down", {40, 4, 0, true}, 8, rows(Packed(4))},
        {"8 bits, 108-byte header", {108, 8}, 8, rows(Packed(8))},
        {"8 bits, 124-byte header, top-down", {124, 8, 0, true}, 8, rows(Packed(8))},
        {"RLE8", {40, 8, 1}, 8, rle(false)},
        {"RLE8, top-down", {40, 8, 1, true}, 8, rle(false)},
        {"RLE8, 124-byte header", {124, 8, 1}, 8, rle(false)},
        {"RLE4", {40, 4, 2}, 8, rle(true)},
        {"RLE4, 124-byte header, top-down", {124, 4, 2, true}, 8, rle(true)},
        {"16 bits 5-5-5", {40, 16}, 8, rows(Masked(2, k555, 0x8000))},
        {"16 bits 5-5-5, 124-byte header ignores its masks", {124, 16, 0, false, k565}, 8, rows(Masked(2, k555))},
        {"16 bits 5-6-5 bit fields", {40, 16, 3, false, k565}, 8, rows(Masked(2, k565))},
        {"16 bits 5-6-5 bit fields, 124-byte header", {124, 16, 3, false, k565}, 8, rows(Masked(2, k565))},
        {"24 bits, 108-byte header", {108, 24}, 8, rows(Plain24())},
        {"24 bits, top-down", {40, 24, 0, true}, 8, rows(Plain24())},
        {"32 bits, alpha dropped", {40, 32}, 8, rows(Masked(4, k888, 0xAB000000))},
        {"32 bits, 124-byte header, top-down", {124, 32, 0, true}, 8, rows(Masked(4, k888, 0xFF000000))},
        {"32 bits, bit fields B-G-R-A", {40, 32, 3, false, kBgrA}, 8, rows(Masked(4, kBgrA, 0xFF))},
        {"32 bits, bit fields 10-10-10", {108, 32, 3, false, k101010}, 8, rows(Masked(4, k101010))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture p;
        p.colours = c.colours;
        Picture rgb = p;
        const ReadResult expected = ReadBytes(BuildFile(rgb, Layout{}, Rows(rgb, Layout{}, Plain24())));
        ASSERT_TRUE(expected.ok);
        const ReadResult r = ReadBytes(BuildFile(p, c.layout, c.data(p, c.layout)));
        ASSERT_TRUE(r.ok);
        EXPECT_TRUE(r.messages.empty());
        EXPECT_EQ(r.image.width, p.width);
        EXPECT_EQ(r.image.height, p.height);
        EXPECT_EQ(r.image.bitsPerPixel, 24);
        EXPECT_EQ(BlockOf(r.image), BlockOf(expected.image));
    }
}

// The rule itself is tested with its table in test_channel_widening.cpp.
TEST(BmpVariants, ChannelsWidenByRepeatingTheirBits) {
    // One 5-6-5 pixel of mid values: every channel through its own width.
    Picture p;
    p.width = p.height = 1;
    const uint16_t pixel = (16 << 11) | (33 << 5) | 1;
    const Bytes data = {static_cast<uint8_t>(pixel), static_cast<uint8_t>(pixel >> 8), 0, 0};
    const ReadResult r = ReadBytes(BuildFile(p, {40, 16, 3, false, k565}, data));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(BlockOf(r.image), (Bytes{8, 134, 132, 0}));
}

TEST(BmpVariants, UnusableMasksAreRefused) {
    struct Case {
        const char* what;
        Layout layout;
        const char* message;
    } cases[] = {
        {"a zero mask", {40, 16, 3, false, {0xF800, 0, 0x1F}},
         "Invalid BMP colour masks (red 0x0000F800, green 0x00000000, blue 0x0000001F)"},
        {"overlapping", {40, 32, 3, false, {0xFF0000, 0x1FF00, 0xFF}},
         "Invalid BMP colour masks (red 0x00FF0000, green 0x0001FF00, blue 0x000000FF)"},
        {"a gap inside a mask", {124, 32, 3, false, {0xF0F00000, 0xFF00, 0xFF}},
         "Invalid BMP colour masks (red 0xF0F00000, green 0x0000FF00, blue 0x000000FF)"},
        {"beyond 16 bits", {40, 16, 3, false, {0x1F0000, 0x7E0, 0x1F}},
         "Invalid BMP colour masks (red 0x001F0000, green 0x000007E0, blue 0x0000001F)"},
    };
    for (const Case& c : cases) {
        Picture p;
        const ReadResult r = ReadBytes(BuildFile(p, c.layout, Bytes(64, 0)));
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.messages, Messages{c.message}) << c.what;
    }
    // Masks missing after a 40-byte header: the file ends first, or the data offset leaves no room.
    Picture p;
    Bytes cut = BuildFile(p, {40, 16, 3, false, k565}, {});
    cut.resize(14 + 40 + 6);
    EXPECT_EQ(ReadBytes(cut).messages,
              Messages{"'in.bmp': JERR_INPUT_EOF (the file ends at byte 60, inside its colour masks)"});
    Bytes noRoom = BuildFile(p, {40, 16, 3, false, k565}, Bytes(64, 0));
    noRoom[10] = 54;
    EXPECT_EQ(ReadBytes(noRoom).messages, Messages{"JERR_BMP_BADHEADER"});
}

// Run-length files written by hand: 4 × 3, colour map 0 → colour 0, 1 → colour 1, ...; file
// rows count from the bottom. Pixels the data passes over keep colour 0.
TEST(BmpRle, EscapesAndFaultsStayInsideTheImage) {
    struct Case {
        const char* what;
        uint32_t compression;
        bool topDown;
        Bytes data;
        std::vector<int> picture;  // indexes, top row first
        bool endsEarly;
    } cases[] = {
        {"delta right 1, up 1", 1, false, {2, 3, 0, 2, 1, 1, 1, 5, 0, 1}, {0, 0, 0, 0, 0, 0, 0, 5, 3, 3, 0, 0}, false},
        {"end of line and of bitmap early", 1, false, {1, 4, 0, 0, 2, 6, 0, 1}, {0, 0, 0, 0, 6, 6, 0, 0, 4, 0, 0, 0}, false},
        {"runs past the row end are cut", 1, false, {9, 2, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 1},
         {0, 0, 0, 0, 1, 2, 3, 4, 2, 2, 2, 2}, false},
        {"delta past the last row ends it", 1, false, {1, 7, 0, 2, 0, 9, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}, false},
        {"top-down", 1, true, {4, 1, 0, 0, 2, 2}, {1, 1, 1, 1, 2, 2, 0, 0, 0, 0, 0, 0}, true},
        {"RLE4 runs alternate nibbles, an absolute run of 3 bytes is padded", 2, false,
         {4, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 3, 4, 5, 6, 1, 2, 1, 2}, false},
        {"the file ends inside an absolute run", 1, false, {0, 4, 1, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0}, true},
        {"the file ends after a full last row without an end", 1, false,
         {4, 1, 0, 0, 4, 2, 0, 0, 4, 3}, {3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}, false},
        {"no data at all", 1, false, {}, std::vector<int>(12, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture p;
        p.width = 4;
        const Layout layout{40, c.compression == 2 ? 4u : 8u, c.compression, c.topDown, {}, 8};
        const ReadResult r = ReadBytes(BuildFile(p, layout, c.data));
        ASSERT_TRUE(r.ok);
        Bytes expected;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                const auto colour = Colour(c.picture[y * 4 + x]);
                expected.insert(expected.end(), colour.begin(), colour.end());
            }
        }
        EXPECT_EQ(BlockOf(r.image), expected);
        const Messages early = {"'in.bmp' ends before its pixels do (the missing pixels take the colour of index 0)"};
        EXPECT_EQ(r.messages, c.endsEarly ? early : Messages{});
    }
}

// A map shorter than the depth's indexes: every index from its end on is black, and nothing
// reads past the map.
TEST(BmpPalette, IndexesPastTheMapAreBlack) {
    for (const unsigned bits : {4u, 8u}) {
        SCOPED_TRACE(bits);
        Picture p;  // a map of 2 entries: every index from 2 on is black
        const Layout layout{40, bits, 0, false, {}, 2};
        const ReadResult r = ReadBytes(BuildFile(p, layout, Rows(p, layout, Packed(bits))));
        ASSERT_TRUE(r.ok);
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const int index = p.at(x, y);
                const auto c = index < 2 ? Colour(index) : std::array<uint8_t, 3>{0, 0, 0};
                const uint8_t* got = r.image.row(y) + 3 * x;
                EXPECT_EQ((Bytes{got[0], got[1], got[2]}), Bytes(c.begin(), c.end())) << x << "," << y;
            }
        }
    }
}

TEST(BmpVariants, ShortUncompressedAreasAreRefused) {
    Picture p;
    struct Case {
        Layout layout;
        RowEncoder rows;
        const char* message;
    } cases[] = {
        {{40, 32}, Masked(4, k888), "'in.bmp': Read 83 of 84 (the file ends at byte 137, inside its pixel data)"},
        {{40, 16}, Masked(2, k555), "'in.bmp': Read 47 of 48 (the file ends at byte 101, inside its pixel data)"},
        {{40, 1}, Packed(1), "'in.bmp': Read 11 of 12 (the file ends at byte 73, inside its pixel data)"},
    };
    for (const Case& c : cases) {
        Bytes data = Rows(p, c.layout, c.rows);
        data.pop_back();
        const ReadResult r = ReadBytes(BuildFile(p, c.layout, data));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.messages, Messages{c.message});
    }
}

// Each read keeps its masks, map and run-length state to itself: two threads reading different
// variants at once get what each gets alone.
TEST(BmpVariants, DifferentVariantsReadOnTwoThreadsAtOnce) {
    TempDir dir;
    const Picture p;
    const Layout bitFields{124, 16, 3, true, k565};
    const Layout rle4{40, 4, 2};
    const std::string paths[2] = {dir / "fields.bmp", dir / "rle4.bmp"};
    test::WriteFile(paths[0], BuildFile(p, bitFields, Rows(p, bitFields, Masked(2, k565))));
    test::WriteFile(paths[1], BuildFile(p, rle4, RleData(p, rle4, true)));
    Bytes alone[2];
    for (int k = 0; k < 2; ++k) {
        image::ImageBuffer image;
        ASSERT_TRUE(ReadBmp(paths[k], image, image::ErrorSink::Hidden()));
        alone[k] = BlockOf(image);
    }
    bool same[2] = {true, true};
    std::latch start(2);
    const auto work = [&](int k) {
        start.arrive_and_wait();
        for (int round = 0; round < 200 && same[k]; ++round) {
            image::ImageBuffer image;
            same[k] = ReadBmp(paths[k], image, image::ErrorSink::Hidden()) && BlockOf(image) == alone[k];
        }
    };
    std::thread other(work, 1);
    work(0);
    other.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
}

}  // namespace
}  // namespace vx
