// The photo's own data: reading what the programs need from an Exif segment (whatever the file
// holds), making a source's Exif true of an output, and the minimal Exif of a picture without
// one. The structures are built field by field in the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "builders/exif_builders.h"
#include "builders/stereo_builders.h"
#include "image/exif/exif_editor.h"
#include "image/exif/exif_layout.h"
#include "image/exif/exif_reader.h"
#include "support/external_tools.h"
#include "support/files.h"

namespace vx {
namespace {

using test::Bytes;
using test::TiffPlan;
namespace exif = image::exif;

constexpr uint16_t kOrientation = 0x0112, kExifIfd = 0x8769, kPixelX = 0xA002, kPixelY = 0xA003,
                   kMakerNote = 0x927C, kMake = 0x010F;

// A thumbnail whose bytes can be looked for: no run of them occurs by chance elsewhere.
Bytes Thumbnail() {
    Bytes b = {0xFF, 0xD8};
    for (int k = 0; k < 300; ++k) b.push_back(static_cast<uint8_t>(k * 37 + 11));
    b.push_back(0xFF);
    b.push_back(0xD9);
    return b;
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}
size_t Find(const Bytes& haystack, const std::string& text) {
    const auto at = std::search(haystack.begin(), haystack.end(), text.begin(), text.end());
    return at == haystack.end() ? std::string::npos : static_cast<size_t>(at - haystack.begin());
}

std::optional<exif::ExifInfo> Read(const Bytes& payload) {
    exif::ExifInfo info;
    if (!exif::ReadExif(payload, info)) return std::nullopt;
    return info;
}

Bytes Payload(TiffPlan plan) { return test::ExifPayload(plan); }
TiffPlan Phone(bool bigEndian, int orientation = 6, const Bytes& makerNote = {}) {
    TiffPlan s = test::PhoneExif(orientation, 4032, 3024, Thumbnail(), makerNote);
    s.bigEndian = bigEndian;
    return s;
}
// IFD0 with the given entries and nothing else.
Bytes Ifd0(std::vector<test::TiffEntryPlan> entries, bool bigEndian = false) {
    TiffPlan s{.bigEndian = bigEndian};
    s.ifds = {{.entries = std::move(entries)}};
    return Payload(s);
}

TEST(ExifRead, WhatAPhotoSays) {
    struct Case {
        const char* name;
        Bytes payload;
        int orientation;
        int64_t width, height;
        std::optional<double> parallax;
    };
    const Bytes fuji = test::FujiMakerNote(-5, 4);
    const Case cases[] = {
        {"little-endian phone photo", Payload(Phone(false)), 6, 4032, 3024, {}},
        {"big-endian phone photo", Payload(Phone(true)), 6, 4032, 3024, {}},
        {"every orientation reads: 8", Payload(Phone(false, 8)), 8, 4032, 3024, {}},
        {"FujiFilm parallax in a little-endian Exif", Payload(Phone(false, 1, fuji)), 1, 4032, 3024, -1.25},
        // The maker note stays little-endian inside a big-endian Exif.
        {"FujiFilm parallax in a big-endian Exif", Payload(Phone(true, 1, fuji)), 1, 4032, 3024, -1.25},
        {"parallax with a zero denominator", Payload(Phone(false, 1, test::FujiMakerNote(3, 0))), 1, 4032, 3024, {}},
        {"another maker's note", Payload(Phone(false, 1, Bytes{'N', 'i', 'k', 'o', 'n', 0, 2, 0, 0, 0, 0, 0, 0, 0})),
         1, 4032, 3024, {}},
        {"orientation 0 is none", Ifd0({test::Short(kOrientation, 0)}), 0, -1, -1, {}},
        {"orientation 9 is none", Ifd0({test::Short(kOrientation, 9)}), 0, -1, -1, {}},
        {"orientation stored as a LONG", Ifd0({test::Long(kOrientation, 3)}, true), 3, -1, -1, {}},
        {"orientation with no value", Ifd0({{.tag = kOrientation, .type = 3, .count = 0}}), 0, -1, -1, {}},
        {"orientation as text", Ifd0({test::Ascii(kOrientation, "6")}), 0, -1, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<exif::ExifInfo> info = Read(c.payload);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->orientation, c.orientation);
        EXPECT_EQ(info->pixelWidth, c.width);
        EXPECT_EQ(info->pixelHeight, c.height);
        EXPECT_EQ(info->parallax, c.parallax);
    }
}

// What hostile files hold: every case reads without touching a byte outside the payload (the
// sanitizer build checks), and what can't be read is unstated.
TEST(ExifRead, HostileStructures) {
    struct Case {
        const char* name;
        Bytes payload;
        bool readable;
        int orientation = 0;
        int64_t width = -1;
    };
    const auto built = [](std::vector<test::TiffIfdPlan> ifds, int64_t first = -1) {
        return Payload({.ifds = std::move(ifds), .firstIfd = first});
    };
    const test::TiffEntryPlan orientation = test::Short(kOrientation, 6);
    const test::TiffEntryPlan toExif = test::Pointer(kExifIfd, 1);
    const test::TiffIfdPlan exifIfd{.entries = {test::Long(kPixelX, 640)}};
    Bytes cutHeader = Payload(Phone(false));
    cutHeader.resize(11);
    Bytes cutIfd = Ifd0({orientation, orientation, orientation});
    cutIfd.resize(cutIfd.size() - 8);
    const Case cases[] = {
        {"no Exif identifier", Bytes{'E', 'x', 'i', 'f', 0, 1, 'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}, false},
        {"header cut short", cutHeader, false},
        {"no byte order mark", Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'M', 42, 0, 8, 0, 0, 0, 0, 0}, false},
        {"IFD0 past the segment", built({{.entries = {orientation}}}, 0xFFFFFFF0), false},
        {"IFD0 inside the header", built({{.entries = {orientation}}}, 2), false},
        {"IFD0's entries run past the segment", cutIfd, false},
        {"IFD0 at an odd offset", built({{.entries = {orientation}, .gapBefore = 1}}), true, 6},
        {"Exif IFD past the segment", built({{.entries = {orientation, {.tag = kExifIfd, .type = 4, .offset = 0x7FFFFFFF}}}}),
         true, 6},
        {"Exif IFD pointing at IFD0", built({{.entries = {orientation, test::Pointer(kExifIfd, 0)}}}), true, 6},
        {"Exif IFD overlapping IFD0",
         built({{.entries = {orientation, {.tag = kExifIfd, .type = 4, .offset = 14}}}}), true, 6},
        {"IFD1 looping back to IFD0", built({{.entries = {orientation, toExif}, .next = 1}, {exifIfd.entries, 0}}), true, 6,
         640},
        {"pixel count of 2^32 - 1 LONGs", built({{.entries = {orientation, toExif}}, {.entries = {{.tag = kPixelX,
                                                .type = 4, .count = 0xFFFFFFFF, .offset = 8}}}}),
         true, 6},
        {"pixel value past the segment", built({{.entries = {orientation, toExif}}, {.entries = {{.tag = kPixelX,
                                               .type = 4, .count = 2, .offset = 0xFFFFFFFC}}}}),
         true, 6},
        {"pixel size of an unknown type", built({{.entries = {orientation, toExif}}, {.entries = {{.tag = kPixelX,
                                                .type = 99, .count = 1, .offset = 0}}}}),
         true, 6},
        {"maker note past the segment", built({{.entries = {toExif}}, {.entries = {{.tag = kMakerNote, .type = 7,
                                               .count = 64, .offset = 0xFFFF0000}}}}),
         true},
        {"maker note of 2^32 - 1 bytes", built({{.entries = {toExif}}, {.entries = {{.tag = kMakerNote, .type = 7,
                                                .count = 0xFFFFFFFF, .offset = 8}}}}),
         true},
        {"FujiFilm IFD past the note", built({{.entries = {toExif}}, {.entries = {test::Undefined(kMakerNote,
                                              Bytes{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 0xF0, 0xFF, 0xFF, 0x7F})}}}),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<exif::ExifInfo> info = Read(c.payload);
        ASSERT_EQ(info.has_value(), c.readable);
        if (!info) continue;
        EXPECT_EQ(info->orientation, c.orientation);
        EXPECT_EQ(info->pixelWidth, c.width);
        EXPECT_FALSE(info->parallax);
    }
}

TEST(ExifRead, FoundInAJpegHead) {
    const Bytes payload = Payload(Phone(true));
    const Bytes jpeg = test::Jpeg({.width = 16, .height = 8});  // starts with its JFIF segment
    // After the JFIF segment, as many files have it.
    Bytes afterJfif(jpeg.begin(), jpeg.begin() + 20);
    const Bytes app1 = test::App1(payload);
    afterJfif.insert(afterJfif.end(), app1.begin(), app1.end());
    afterJfif.insert(afterJfif.end(), jpeg.begin() + 20, jpeg.end());
    ASSERT_EQ(jpeg[2], 0xFF);
    ASSERT_EQ(jpeg[3], 0xE0);
    ASSERT_EQ(jpeg[5], 16);  // the JFIF segment is 18 bytes: 2 + 18 = 20

    for (const Bytes& file : {test::WithSegment(jpeg, app1), afterJfif}) {
        const std::span<const uint8_t> found = exif::FindExif(file);
        EXPECT_EQ(Bytes(found.begin(), found.end()), payload);
    }
    EXPECT_TRUE(exif::FindExif(jpeg).empty());
    // A head cut inside the segment gives what it holds.
    const Bytes cut = test::Cut(test::WithSegment(jpeg, app1), 200);
    EXPECT_EQ(exif::FindExif(cut).size(), 200u - 6);
}

// ---- The Exif of an output

Bytes Edit(const Bytes& source, uint32_t width, uint32_t height) {
    std::vector<uint8_t> out;
    std::string why;
    EXPECT_TRUE(exif::EditExif(source, width, height, out, why)) << why;
    return out;
}

TEST(ExifEdit, PhonePhotoMadeTrueOfTheOutput) {
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const Bytes source = Payload(Phone(bigEndian, 6, test::FujiMakerNote(7, 2)));
        const Bytes out = Edit(source, 6048, 4032);
        const std::optional<exif::ExifInfo> info = Read(out);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->orientation, 1);
        EXPECT_EQ(info->pixelWidth, 6048);
        EXPECT_EQ(info->pixelHeight, 4032);
        EXPECT_EQ(info->parallax, 3.5);
        // IFD1 (three entries) and the thumbnail ended the structure: they are cut off, and the
        // thumbnail's bytes are nowhere.
        EXPECT_FALSE(Contains(out, Thumbnail()));
        EXPECT_EQ(out.size(), source.size() - (2 + 3 * 12 + 4) - Thumbnail().size());
        // Everything else lies where it lay: only the orientation, the next-IFD field of IFD0
        // and the two sizes changed (a few bytes each).
        size_t changed = 0;
        for (size_t k = 0; k < out.size(); ++k) changed += out[k] != source[k];
        EXPECT_LE(changed, 2u + 4 + 2 * 4);
        EXPECT_GE(changed, 4u);
        for (const char* kept : {"Phonemaker", "Model 7", "2024:05:06 07:08:09", "FUJIFILM", "NORMAL"})
            EXPECT_EQ(Find(out, kept), Find(source, kept)) << kept;
    }
}

// Data past the thumbnail that no directory here accounts for (a maker's private block) stays
// where it is: the thumbnail is zeroed in place.
TEST(ExifEdit, ThumbnailBeforeOtherDataIsZeroed) {
    TiffPlan plan = Phone(false);
    const Bytes privateBlock(40, 0x5A);
    plan.blobs.push_back(privateBlock);
    plan.ifds[0].entries.push_back(test::BlobOffset(0xC6F3, 1));
    const Bytes source = Payload(plan);
    const Bytes out = Edit(source, 10, 20);
    EXPECT_EQ(out.size(), source.size());
    EXPECT_FALSE(Contains(out, Thumbnail()));
    EXPECT_EQ(Bytes(out.end() - 40, out.end()), privateBlock);
    EXPECT_EQ(Read(out)->pixelHeight, 20);
}

TEST(ExifEdit, AddsWhatIsMissing) {
    struct Case {
        const char* name;
        Bytes source;
        uint32_t width, height;
        int orientation;  // after the edit
    };
    TiffPlan noSizes{.bigEndian = true};
    noSizes.ifds = {{.entries = {test::Ascii(kMake, "Camera"), test::Short(kOrientation, 3), test::Pointer(kExifIfd, 1)}},
                    {.entries = {test::Ascii(0x9003, "2020:01:01 00:00:00")}}};
    TiffPlan shortSizes;
    shortSizes.ifds = {{.entries = {test::Pointer(kExifIfd, 1)}},
                       {.entries = {test::Short(kPixelX, 100), test::Short(kPixelY, 50)}}};
    const Case cases[] = {
        {"no Exif IFD", Ifd0({test::Ascii(kMake, "Camera"), test::Short(kOrientation, 8)}), 300, 200, 1},
        {"an Exif IFD without the sizes", Payload(noSizes), 300, 200, 1},
        {"sizes stored as SHORTs, still small", Payload(shortSizes), 640, 480, 0},
        {"sizes stored as SHORTs, now too large for them", Payload(shortSizes), 70000, 65536, 0},
        {"an Exif pointer to nowhere", Ifd0({test::Ascii(kMake, "Camera"), {.tag = kExifIfd, .type = 4, .offset = 99999}}),
         12, 34, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes out = Edit(c.source, c.width, c.height);
        const std::optional<exif::ExifInfo> info = Read(out);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->orientation, c.orientation);
        EXPECT_EQ(info->pixelWidth, c.width);
        EXPECT_EQ(info->pixelHeight, c.height);
        if (Find(c.source, "Camera") != std::string::npos) {
            EXPECT_EQ(Find(out, "Camera"), Find(c.source, "Camera"));
        }
    }
}

TEST(ExifEdit, HostileSourcesRefusedOrKeptWhole) {
    // Refused: nothing to keep, or more than a segment holds.
    Bytes huge = Ifd0({test::Undefined(0x9286, Bytes(65500, 'c'))});  // a long UserComment, no Exif IFD to hold it
    for (const Bytes& source : {Bytes{}, Bytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0xFF, 0, 0, 0}, huge}) {
        std::vector<uint8_t> out{1, 2, 3};
        std::string why;
        EXPECT_FALSE(exif::EditExif(source, 10, 10, out, why));
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(why.empty());
    }
    // A thumbnail that claims bytes of IFD0's own values: those stay.
    TiffPlan shared;
    shared.ifds = {{.entries = {test::Ascii(kMake, "SharedMaker"), test::Short(kOrientation, 2)}, .next = 1},
                   {.entries = {{.tag = 0x0201, .type = 4, .offset = 8 + 2 + 2 * 12 + 4},
                                test::Long(0x0202, 12)}}};
    // IFD1 that is IFD0 again, and an Exif IFD that is IFD0: neither is taken for what it claims.
    TiffPlan loops;
    loops.ifds = {{.entries = {test::Ascii(kMake, "LoopMaker"), test::Short(kOrientation, 4), test::Pointer(kExifIfd, 0)},
                   .next = 0}};
    const std::pair<TiffPlan, std::string> cases[] = {{shared, "SharedMaker"}, {loops, "LoopMaker"}};
    for (const auto& [plan, make] : cases) {
        SCOPED_TRACE(make);
        const Bytes source = Payload(plan);
        const Bytes out = Edit(source, 5, 7);
        const std::optional<exif::ExifInfo> info = Read(out);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->orientation, 1);
        EXPECT_EQ(info->pixelWidth, 5);
        EXPECT_EQ(Find(out, make), Find(source, make));
    }
}

// Found by fuzzing: a maker note laid over the Exif IFD's own next-IFD field lost its first
// bytes when the directory was written back in place; it is written anew at the end instead.
TEST(ExifEdit, AValueLaidOverADirectoryStaysWhole) {
    const Bytes note = test::FujiMakerNote(-5, 4);
    TiffPlan plan;
    // IFD0 at 8 holds one entry: the Exif IFD at 26, four entries, its next field at 76.
    plan.ifds = {{.entries = {test::Pointer(kExifIfd, 1)}},
                 {.entries = {test::Undefined(0xC000, Bytes(note.begin() + 4, note.end())),
                              {.tag = kMakerNote, .type = 7, .count = static_cast<int64_t>(note.size()), .offset = 76},
                              test::Short(kPixelX, 9), test::Short(kPixelY, 9)},
                  .nextOffset = 'F' | 'U' << 8 | 'J' << 16 | 'I' << 24}};
    const Bytes source = Payload(plan);
    ASSERT_EQ(Read(source)->parallax, -1.25);
    const Bytes out = Edit(source, 640, 480);
    EXPECT_EQ(Read(out)->parallax, -1.25);
    EXPECT_EQ(Read(out)->pixelWidth, 640);
    EXPECT_EQ(Bytes(out.begin() + 6 + 76, out.begin() + 6 + 76 + static_cast<std::ptrdiff_t>(note.size())), note);
}

// Found by fuzzing: an entry whose value lay past the end of the structure pointed, once a
// directory had been appended, into the bytes added. A directory written anew leaves such an
// entry out (no reader could use it); one written in place keeps it.
TEST(ExifEdit, AnEntryPointingPastTheEndIsLeftOutOfANewDirectory) {
    TiffPlan plan;
    plan.ifds = {{.entries = {test::Pointer(kExifIfd, 1), {.tag = 0x0131, .type = 2, .count = 30, .offset = 0x7000}}},
                 {.entries = {test::Ascii(0x9003, "2020:01:01 00:00:00"), {.tag = kMakerNote, .type = 7, .count = 8}}}};
    // The note's 8 bytes start right where the structure ends.
    plan.ifds[1].entries[1].offset = static_cast<int64_t>(test::Tiff(plan).size());
    const Bytes source = Payload(plan);
    const Bytes out = Edit(source, 640, 480);  // no sizes: the Exif IFD is written anew, at the end
    ASSERT_GE(out.size(), source.size() + 8);
    exif::ExifLayout layout;
    ASSERT_TRUE(exif::ReadExifLayout(std::span<const uint8_t>(out).subspan(6), layout));
    EXPECT_TRUE(layout.exifIfd.Find(0x9003));
    EXPECT_FALSE(layout.exifIfd.Find(kMakerNote));
    EXPECT_TRUE(layout.ifd0.Find(0x0131));  // IFD0, written in place, keeps its entry
}

TEST(ExifMinimal, SaysWhatAReaderNeeds) {
    const Bytes minimal = exif::MinimalExif(1234, 567);
    ASSERT_LE(minimal.size(), exif::kMaxSegmentPayload);
    const std::optional<exif::ExifInfo> info = Read(minimal);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->orientation, 1);
    EXPECT_EQ(info->pixelWidth, 1234);
    EXPECT_EQ(info->pixelHeight, 567);
    // Editing it for another size changes the sizes alone.
    const Bytes edited = Edit(minimal, 20, 10);
    EXPECT_EQ(edited.size(), minimal.size());
    EXPECT_EQ(Read(edited)->pixelWidth, 20);
}

// exiftool, reading the Exif of a JPEG file as any photo program would.
TEST(ExifEdit, ExiftoolReadsTheResult) {
    if (!test::HaveExiftool()) GTEST_SKIP() << "exiftool is not installed";
    test::TempDir dir;
    const Bytes jpeg = test::Jpeg({.width = 24, .height = 16});
    const Bytes edited = Edit(Payload(Phone(false, 6, test::FujiMakerNote(-5, 4))), 24, 16);
    test::WriteFile(dir / "edited.jpg", test::WithSegment(jpeg, test::App1(edited)));
    test::WriteFile(dir / "minimal.jpg", test::WithSegment(jpeg, test::App1(exif::MinimalExif(24, 16))));

    const std::string e = test::ExiftoolJson(dir / "edited.jpg");
    EXPECT_TRUE(test::JsonHas(e, "IFD0:Make", "\"Phonemaker\"")) << e;
    EXPECT_TRUE(test::JsonHas(e, "IFD0:Model", "\"Model 7\"")) << e;
    EXPECT_TRUE(test::JsonHas(e, "IFD0:Orientation", "\"Horizontal (normal)\"")) << e;
    EXPECT_TRUE(test::JsonHas(e, "ExifIFD:ExifImageWidth", "24")) << e;
    EXPECT_TRUE(test::JsonHas(e, "ExifIFD:ExifImageHeight", "16")) << e;
    EXPECT_TRUE(test::JsonHas(e, "ExifIFD:DateTimeOriginal", "\"2024:05:06 07:08:09\"")) << e;
    EXPECT_TRUE(test::JsonHasKey(e, "GPS:GPSLatitudeRef")) << e;
    EXPECT_TRUE(test::JsonHas(e, "FujiFilm:Parallax", "-1.25")) << e;
    EXPECT_FALSE(test::JsonHasKey(e, "IFD1:ThumbnailImage")) << e;
    EXPECT_FALSE(test::JsonHasKey(e, "IFD1:ThumbnailOffset")) << e;
    EXPECT_EQ(e.find("Warning"), std::string::npos) << e;

    const std::string m = test::ExiftoolJson(dir / "minimal.jpg");
    EXPECT_TRUE(test::JsonHas(m, "IFD0:Orientation", "\"Horizontal (normal)\"")) << m;
    EXPECT_TRUE(test::JsonHas(m, "ExifIFD:ExifVersion", "\"0230\"")) << m;
    EXPECT_TRUE(test::JsonHas(m, "ExifIFD:ColorSpace", "\"sRGB\"")) << m;
    EXPECT_TRUE(test::JsonHas(m, "IFD0:XResolution", "72")) << m;
    EXPECT_TRUE(test::JsonHas(m, "ExifIFD:ExifImageWidth", "24")) << m;
    EXPECT_EQ(m.find("Warning"), std::string::npos) << m;
}

}  // namespace
}  // namespace vx
