// Writes the seed corpora of the fuzz targets: small valid files of each format and the edge
// cases the readers must refuse or survive. Everything is made here from bytes (and, for JPEG,
// by the project's JPEG library), so the corpora never come from elsewhere.
//   make_seeds <folder>   writes <folder>/<target>/<case> for every target
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "builders/exif_builders.h"
#include "builders/file_builders.h"
#include "builders/stereo_builders.h"

namespace {

namespace test = vx::test;
using test::ByteBuilder;
using test::Bytes;
using test::Cut;
using test::WithFrameSize;

// The seeds' pictures: 2 × 2 bitmaps and 3 × 2 Targa files, both bottom-up.
test::BmpFile SeedBmp() { return {.width = 2, .height = 2}; }
// A case that turns a colour map on gets 24-bit entries from here and has to set just mapType and
// mapLength; map16.tga is the one that sets mapBits itself.
test::TgaFile SeedTga() { return {.width = 3, .height = 2, .descriptor = 0, .mapBits = 24}; }

// Set once by main before the first seed is written. Put adds "/" after it, so every path depends
// on that assignment coming first.
std::string g_root;
// Counts completed Put calls, not different files: two seeds with the same target and name would
// leave one file and count twice.
int g_written = 0;

// Makes a single level, so the parent has to exist already. A folder left by an earlier run is
// accepted, which lets Put call this for every seed; anything else in the way ends the program.
void MakeDir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0) {
        struct stat st;
        // mkdir also fails when the path exists, so the failure counts as an error only if the
        // path is not a folder. stat follows symbolic links, so a link to a folder passes.
        if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            std::perror(path.c_str());
            std::exit(1);
        }
    }
}

// All seeds go through here. An error ends the whole run with status 1, so a corpus that is only
// partly written is never reported as a success.
void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
    MakeDir(g_root + "/" + target);
    const std::string path = g_root + "/" + target + "/" + name;
    // An existing file of the same name is emptied and written anew. Files of other names stay, so
    // a seed that was renamed leaves its old file in the folder.
    FILE* f = std::fopen(path.c_str(), "wb");
    // The order of the tests matters: a failed open stops before the null handle is used, and
    // empty input skips fwrite, since data() of an empty vector may be null. fclose comes last
    // because buffered bytes may reach the disk only then, and a full disk can first show up
    // there.
    if (!f || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ||
        std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ++g_written;
}

// The length comes from the string object and not from a terminating NUL, so texts with NUL bytes
// inside arrive whole.
void PutText(const std::string& target, const std::string& name, const std::string& text) {
    Put(target, name, Bytes(text.begin(), text.end()));
}

// ---- BMP

void BmpSeeds() {
    const char* t = "bmp";
    // PatternBmp, and further down TgaRaw, TgaRle and Jpeg, need no namespace here: their argument
    // has a type from vx::test, and the compiler looks the function up there too. Calls that pass
    // a bare braced list have no such type and must write test:: in front.
    Put(t, "rgb24_2x2.bmp", PatternBmp(SeedBmp()));
    { test::BmpFile s = SeedBmp(); s.width = 1; s.height = 1; Put(t, "rgb24_1x1.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.width = 5; s.height = 3; Put(t, "rgb24_5x3_padded.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.width = 3; s.height = -2; Put(t, "rgb24_topdown.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.width = -3; s.height = 2; Put(t, "rgb24_negative_width.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.width = 0; s.height = 0; Put(t, "rgb24_empty.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.width = 0; s.height = 7; Put(t, "rgb24_no_columns.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.headerSize = 64; s.width = 4; s.height = 3; Put(t, "rgb24_header64.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.headerSize = 12; s.width = 3; s.height = 3; Put(t, "rgb24_os2.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.headerSize = 12; s.bits = 8; s.width = 3; s.height = 2; Put(t, "pal8_os2.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 8; s.width = 3; s.height = 4; Put(t, "pal8_256.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 8; s.width = 9; s.height = 2; s.coloursUsed = 2; Put(t, "pal8_short_map.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 8; s.width = 2; s.height = 2; s.coloursUsed = -5; Put(t, "pal8_negative_colours.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 8; s.coloursUsed = 300; Put(t, "pal8_too_many_colours.bmp", PatternBmp(s, 4)); }
    { test::BmpFile s = SeedBmp(); Put(t, "rgb24_gap.bmp", PatternBmp(s, -1, 10)); }
    { test::BmpFile s = SeedBmp(); Put(t, "rgb24_offset_too_small.bmp", PatternBmp(s, -1, -20)); }
    { test::BmpFile s = SeedBmp(); s.bits = 2; s.planes = 2; Put(t, "bad_depth.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.planes = 3; Put(t, "bad_planes.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.headerSize = 108; Put(t, "header108.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.headerSize = 124; s.width = 5; s.height = -3; Put(t, "header124_topdown.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.headerSize = 128; Put(t, "header128.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 1; s.width = 13; s.height = 3; Put(t, "pal1.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 1; s.headerSize = 12; s.width = 9; s.height = 2; Put(t, "pal1_os2.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 4; s.width = 7; s.height = 3; Put(t, "pal4.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 4; s.width = 7; s.height = 3; s.coloursUsed = 3; Put(t, "pal4_short_map.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 8; s.headerSize = 124; s.width = 3; s.height = -4; Put(t, "pal8_header124_topdown.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 16; s.width = 5; s.height = 3; Put(t, "rgb16_555.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 16; s.compression = 3; s.masks = {0xF800, 0x07E0, 0x001F}; s.width = 5; s.height = 3;
      // Compression 3 means that the file carries its own channel masks, given as red, green,
      // blue. These three take bits 11-15, 5-10 and 0-4, so green has six bits and the others
      // five. A row of 5 pixels is 10 bytes and is padded to 12.
      Put(t, "rgb16_565.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 16; s.compression = 3; s.headerSize = 124; s.masks = {0xF800, 0x07E0, 0x001F};
      // In the format, the 124-byte header has the masks as its own fields, while after a 40-byte
      // header they are 12 extra bytes. Both start at file byte 14 + 40 = 54; what differs is
      // where the header ends and what may follow it.
      Put(t, "rgb16_565_header124.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 32; s.width = 5; s.height = 3; Put(t, "rgb32.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 32; s.width = 4; s.height = -3; s.headerSize = 124; Put(t, "rgb32_header124_topdown.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 32; s.compression = 3; s.masks = {0xFF00, 0xFF0000, 0xFF000000}; Put(t, "rgb32_bgra.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 32; s.compression = 3; s.headerSize = 108; s.masks = {0x3FF00000, 0xFFC00, 0x3FF};
      // Three channels of ten bits each: bits 20-29, 10-19 and 0-9. The top two bits of each pixel
      // belong to no channel.
      Put(t, "rgb32_101010.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 16; s.compression = 3; s.masks = {0xF0F0, 0x0F00, 0x000F}; Put(t, "bad_masks.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 32; s.compression = 3; s.masks = {0xFF, 0xFF, 0xFF00}; Put(t, "overlapping_masks.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 16; s.compression = 3; Put(t, "masks_missing.bmp", Cut(PatternBmp(s), 14 + 40 + 4)); }
    { test::BmpFile s = SeedBmp(); s.compression = 4; Put(t, "jpeg_compressed.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.compression = 5; Put(t, "png_compressed.bmp", PatternBmp(s)); }
    // Run-length data: runs, absolute runs with padding, deltas, early ends, overruns, a cut file.
    const Bytes rle8 = {3, 1, 0, 3, 4, 5, 6, 0, 0, 0, 0, 2, 1, 1, 2, 7, 0, 0, 9, 3, 0, 1};
    // Read for a 4 × 3 picture: a run of 255 pixels in a row of 4, nine literal pixels and their
    // padding byte, a move by 200 columns and 200 rows, then a run of 5 from that far position. No
    // end marker follows.
    const Bytes rle8Overrun = {255, 1, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 2, 200, 200, 5, 5};
    // For a width of 5: the run 4, 0x12 gives pixels 1 2 1 2, then the line ends. Five literal
    // pixels 3 4 5 6 7 take three bytes and one of padding and fill the next row. The move by one
    // column leads to column 6, so the last run of two starts outside the row.
    const Bytes rle4 = {4, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 2, 1, 0, 2, 0x99, 0, 1};
    // The run of 4 is complete, but then six literal pixels are announced and just two bytes are
    // left.
    const Bytes rleCut = {4, 1, 0, 6, 1, 2};
    { test::BmpFile s = SeedBmp(); s.bits = 8; s.compression = 1; s.width = 4; s.height = 3; s.pixels = rle8; Put(t, "rle8.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 8; s.compression = 1; s.width = 4; s.height = -3; s.pixels = rle8; Put(t, "rle8_topdown.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 8; s.compression = 1; s.width = 4; s.height = 3; s.pixels = rle8Overrun; Put(t, "rle8_overrun.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 8; s.compression = 1; s.width = 4; s.height = 3; s.pixels = rleCut; Put(t, "rle8_cut.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 4; s.compression = 2; s.width = 5; s.height = 3; s.pixels = rle4; Put(t, "rle4.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 4; s.compression = 2; s.headerSize = 124; s.width = 5; s.height = 3; s.pixels = rle4;
      // Same pixel data as the case before, behind the longer header, so the palette starts at a
      // different place in the file.
      Put(t, "rle4_header124.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.bits = 8; s.compression = 1; s.width = 6000; s.height = 4000; s.pixels = rle8; Put(t, "rle8_large_claim.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.headerSize = 16; Put(t, "header16.bmp", PatternBmp(s)); }
    // 54 is the 14-byte file header and the 40-byte info header. A row of two 24-bit pixels is 6
    // bytes padded to 8, so the 10 bytes that remain are one full row and two bytes of the next.
    Put(t, "truncated_pixels.bmp", Cut(PatternBmp(SeedBmp()), 54 + 10));
    // The file header is whole, but just 16 of the 40 info header bytes are left.
    Put(t, "truncated_header.bmp", Cut(PatternBmp(SeedBmp()), 30));
    // One byte short of the 14-byte file header, so its last field, the offset of the pixels, is
    // incomplete.
    Put(t, "only_signature.bmp", Cut(PatternBmp(SeedBmp()), 13));
    { test::BmpFile s = SeedBmp(); s.bits = 8; Put(t, "truncated_map.bmp", Cut(PatternBmp(s), 54 + 100)); }
    { test::BmpFile s = SeedBmp(); s.width = 30000; s.height = 30000; Put(t, "huge_claim.bmp", PatternBmp(s)); }
    { test::BmpFile s = SeedBmp(); s.width = 0x7FFFFFFF; s.height = 0x7FFFFFFF; Put(t, "overflow_claim.bmp", PatternBmp(s)); }
    // Apart from the second signature byte this is the valid 2 × 2 bitmap, so nothing but the
    // signature gives a reader cause to refuse it.
    Bytes notBmp = PatternBmp(SeedBmp());
    notBmp[1] = 'A';
    Put(t, "not_bmp.bmp", notBmp);
}

// ---- Targa

void TgaSeeds() {
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3, and the type set in a case has to
    // match the function that writes its pixels, TgaRle or TgaRaw. In one_run_big_image a single
    // packet, 0xFF, stands for 0x7F + 1 = 128 pixels of the 2000 × 500 = 1,000,000 that the header
    // claims.
    const char* t = "tga";
    Put(t, "rgb24.tga", TgaRaw(SeedTga()));
    { test::TgaFile s = SeedTga(); s.descriptor = 0x20; Put(t, "rgb24_topdown.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.bits = 32; s.descriptor = 0x28; Put(t, "rgb32.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.bits = 16; Put(t, "rgb16.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.bits = 15; s.width = 4; Put(t, "rgb15.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.type = 3; s.bits = 8; Put(t, "grey8.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.type = 1; s.bits = 8; s.mapType = 1; s.mapLength = 256; Put(t, "mapped256.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.type = 1; s.bits = 8; s.mapType = 1; s.mapLength = 3; s.width = 16; Put(t, "mapped_short_map.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.type = 2; s.mapType = 1; s.mapLength = 4; Put(t, "rgb24_with_map.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.idLength = 20; Put(t, "rgb24_with_id.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.type = 10; s.width = 5; s.height = 3; Put(t, "rle_rgb24.tga", TgaRle(s)); }
    { test::TgaFile s = SeedTga(); s.type = 10; s.bits = 32; s.width = 6; s.height = 2; s.descriptor = 0x20; Put(t, "rle_rgb32.tga", TgaRle(s)); }
    { test::TgaFile s = SeedTga(); s.type = 10; s.bits = 16; s.width = 7; s.height = 2; Put(t, "rle_rgb16.tga", TgaRle(s)); }
    { test::TgaFile s = SeedTga(); s.type = 11; s.bits = 8; s.width = 9; s.height = 3; Put(t, "rle_grey.tga", TgaRle(s)); }
    { test::TgaFile s = SeedTga(); s.type = 9; s.bits = 8; s.mapType = 1; s.mapLength = 16; s.width = 8; s.height = 2; Put(t, "rle_mapped.tga", TgaRle(s)); }
    { test::TgaFile s = SeedTga(); s.type = 10; s.width = 40; s.height = 40; Put(t, "rle_truncated.tga", Cut(TgaRle(s), 18 + 30)); }
    { test::TgaFile s = SeedTga(); s.width = 20; s.height = 20; Put(t, "raw_truncated.tga", Cut(TgaRaw(s), 18 + 25)); }
    { test::TgaFile s = SeedTga(); s.width = 1000; s.height = 1000; Put(t, "small_file_big_image.tga", TgaPrefix(s)); }
    { test::TgaFile s = SeedTga(); s.type = 10; s.width = 2000; s.height = 500; ByteBuilder b; b.append(TgaPrefix(s)).u8(0xFF).u8(1).u8(2).u8(3); Put(t, "one_run_big_image.tga", b.bytes); }
    { test::TgaFile s = SeedTga(); s.width = 0; s.height = 0; Put(t, "empty.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.width = 0; s.height = 5; Put(t, "no_columns.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.type = 0; Put(t, "type0.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.type = 32; Put(t, "type32.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.bits = 12; Put(t, "bits12.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.bits = 40; Put(t, "bits40.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.descriptor = 0x40; Put(t, "interleaved.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.type = 1; s.bits = 8; s.mapType = 1; s.mapLength = 257; Put(t, "map257.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.type = 1; s.bits = 8; s.mapType = 1; s.mapLength = 4; s.firstEntry = 1; Put(t, "map_first1.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.type = 1; s.bits = 8; s.mapType = 1; s.mapLength = 4; s.mapBits = 16; Put(t, "map16.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.type = 1; s.bits = 8; s.mapType = 1; s.mapLength = 0; Put(t, "mapped_no_map.tga", TgaRaw(s)); }
    { test::TgaFile s = SeedTga(); s.mapType = 2; Put(t, "maptype2.tga", TgaRaw(s)); }
    // A Targa header has 18 bytes, so this one lacks its last byte, the descriptor.
    Put(t, "short_header.tga", Cut(TgaRaw(SeedTga()), 17));
}

// ---- JPEG

void JpegSeeds() {
    // The arithmetic case is left out when Jpeg returns no bytes, since arithmetic coding is a
    // build option of the JPEG library; the number of files written can therefore differ between
    // machines. The claims_ cases change the size in the frame header, width first and then
    // height, while the scan still holds the data of a 16 × 16 picture.
    const char* t = "jpeg";
    Put(t, "rgb_8x8.jpg", Jpeg(test::JpegCase{}));
    { test::JpegCase s; s.width = 1; s.height = 1; Put(t, "rgb_1x1.jpg", Jpeg(s)); }
    { test::JpegCase s; s.width = 17; s.height = 9; Put(t, "rgb_17x9_420.jpg", Jpeg(s)); }
    { test::JpegCase s; s.width = 13; s.height = 5; s.hSamp = 1; s.vSamp = 1; Put(t, "rgb_444.jpg", Jpeg(s)); }
    { test::JpegCase s; s.width = 10; s.height = 6; s.hSamp = 2; s.vSamp = 1; Put(t, "rgb_422.jpg", Jpeg(s)); }
    { test::JpegCase s; s.width = 16; s.height = 16; s.components = 1; s.space = JCS_GRAYSCALE; Put(t, "grey_16x16.jpg", Jpeg(s)); }
    { test::JpegCase s; s.width = 24; s.height = 20; s.progressive = true; Put(t, "progressive.jpg", Jpeg(s)); }
    { test::JpegCase s; s.width = 20; s.height = 20; s.components = 1; s.space = JCS_GRAYSCALE; s.progressive = true; Put(t, "grey_progressive.jpg", Jpeg(s)); }
    { test::JpegCase s; s.width = 40; s.height = 16; s.restart = 1; Put(t, "restart.jpg", Jpeg(s)); }
    { test::JpegCase s; s.width = 12; s.height = 12; s.optimize = true; s.quality = 100; Put(t, "optimized_q100.jpg", Jpeg(s)); }
    { test::JpegCase s; s.width = 8; s.height = 8; s.quality = 1; Put(t, "q1.jpg", Jpeg(s)); }
    { test::JpegCase s; s.width = 8; s.height = 8; s.components = 4; s.space = JCS_CMYK; Put(t, "cmyk.jpg", Jpeg(s)); }
    { test::JpegCase s; s.width = 16; s.height = 8; s.arithmetic = true; Bytes b = Jpeg(s); if (!b.empty()) Put(t, "arithmetic.jpg", b); }
    { test::JpegCase s; s.width = 32; s.height = 32; Put(t, "truncated_scan.jpg", Cut(Jpeg(s), Jpeg(s).size() / 2)); }
    // The library writes the quantization tables ahead of the frame header, so 40 bytes end before
    // the picture's size is known.
    Put(t, "truncated_header.jpg", Cut(Jpeg(test::JpegCase{}), 40));
    { test::JpegCase s; s.width = 16; s.height = 16; Put(t, "claims_4000x4000.jpg", WithFrameSize(Jpeg(s), 4000, 4000)); }
    { test::JpegCase s; s.width = 16; s.height = 16; Put(t, "claims_65500x65500.jpg", WithFrameSize(Jpeg(s), 65500, 65500)); }
    { test::JpegCase s; s.width = 16; s.height = 16; Put(t, "claims_zero_height.jpg", WithFrameSize(Jpeg(s), 16, 0)); }
    { test::JpegCase s; s.width = 16; s.height = 16; s.progressive = true; Put(t, "progressive_claims_big.jpg", WithFrameSize(Jpeg(s), 30000, 30000)); }
    // The start marker with nothing after it. The next case has the signature of a bitmap where
    // this marker belongs.
    Put(t, "soi_only.jpg", Bytes{0xFF, 0xD8});
    Put(t, "not_jpeg.jpg", Bytes{'B', 'M', 0, 0});
}

// ---- PNG: every colour type and depth, interlaced, and the damage the reader must refuse

void PngSeeds() {
    const char* t = "png";
    using test::PngFile;
    // Twelve bytes are four colours of red, green and blue.
    const Bytes palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    // The 15 pairs of colour type and depth that PNG permits: 0 is grey, 2 RGB, 3 palette, 4 grey
    // with alpha, 6 RGB with alpha. The loop writes each one plain and interlaced, which makes 30
    // files.
    struct Kind { const char* name; unsigned type, depth; } kinds[] = {
        {"grey1", 0, 1}, {"grey2", 0, 2}, {"grey4", 0, 4}, {"grey8", 0, 8}, {"grey16", 0, 16}, {"rgb8", 2, 8},
        {"rgb16", 2, 16}, {"pal1", 3, 1}, {"pal2", 3, 2}, {"pal4", 3, 4}, {"pal8", 3, 8}, {"ga8", 4, 8},
        {"ga16", 4, 16}, {"rgba8", 6, 8}, {"rgba16", 6, 16},
    };
    for (const Kind& k : kinds)
        for (bool interlaced : {false, true}) {
            // 11 × 9 is no multiple of 8, so at small depths rows end inside a byte: 11 pixels of
            // 1 bit take two bytes and leave 5 bits over. The size is still large enough that none
            // of the seven Adam7 passes is empty; the first has 2 × 2 pixels.
            PngFile s{.width = 11, .height = 9, .depth = k.depth, .colourType = k.type, .interlaced = interlaced};
            if (k.type == 3) {
                s.palette = palette;
                // Alternating 0 and 1 are the two values that fit every palette depth down to 1
                // bit, so one pattern serves all four palette kinds.
                s.samples = [](uint32_t x, uint32_t y, int) { return (x + y) % 2; };
            }
            Put(t, std::string(k.name) + (interlaced ? "_adam7.png" : ".png"), test::Png(s));
        }
    { PngFile s{.width = 5, .height = 4, .colourType = 3, .palette = palette, .trns = {0, 128}};
      s.samples = [](uint32_t x, uint32_t, int) { return x % 4; };  // indexes 2 and 3 lie past the palette
      Put(t, "pal_index_past.png", test::Png(s)); }
    // For an RGB picture the six bytes are one colour, three 16-bit values with the high byte
    // first: red 1, green 2, blue 3. Pixels of exactly that colour are transparent.
    Put(t, "rgb8_trns.png", test::Png({.width = 3, .height = 3, .trns = {0, 1, 0, 2, 0, 3}}));
    // The image data is a single zlib stream whatever the number of IDAT chunks, so a reader has
    // to carry its state from one chunk to the next.
    Put(t, "rgb8_split_idat.png", test::Png({.width = 16, .height = 8, .idatBytes = 16}));
    { const Bytes whole = test::Png({.width = 64, .height = 64}); Put(t, "rgb8_cut.png", Cut(whole, whole.size() / 2)); }
    { Bytes b = test::Png({.width = 4, .height = 4}); b[29] ^= 1; Put(t, "ihdr_bad_crc.png", b); }
    // The signature alone is 8 bytes. The header chunk then takes 4 bytes of length, 4 of type and
    // 13 of data, so its checksum starts at byte 8 + 4 + 4 + 13 = 29, the byte that ihdr_bad_crc
    // changes.
    Put(t, "signature_only.png", Cut(test::Png({}), 8));
}

// ---- Stereo sources: MPO files (their MP index) and JPS files (their descriptor)

void StereoSeeds() {
    test::JpegCase eye;
    eye.width = 8;
    eye.height = 8;
    const Bytes left = Jpeg(eye);
    // Just the quality changes between the two eyes, so both pictures keep the same width and
    // height.
    eye.quality = 50;
    const Bytes right = Jpeg(eye);
    const char* m = "mpf";
    Put(m, "pair.mpo", test::Mpo({.pictures = {left, right}}));
    Put(m, "pair_big_endian.mpo", test::Mpo({.pictures = {left, right}, .bigEndian = true}));
    Put(m, "three.mpo", test::Mpo({.pictures = {left, right, left}}));
    Put(m, "one.mpo", test::Mpo({.pictures = {left}}));
    // An index entry takes 16 bytes, so this count asks for 0x7FFFFFFF × 16 = 34,359,738,352
    // bytes. In 32 bits that product would wrap to 0xFFFFFFF0.
    Put(m, "absurd_count.mpo", test::Mpo({.pictures = {left, right}, .count = 0x7FFFFFFF}));
    Put(m, "no_byte_order.mpo", test::Mpo({.pictures = {left, right}, .byteOrderMark = false}));
    // In this case and the next two the second picture's offset is the one that varies. Adding 16
    // or more to this value leaves the range of a signed 32-bit number.
    Put(m, "second_past_end.mpo", test::Mpo({.pictures = {left, right}, .offsets = {-1, 0x7FFFFFF0}}));
    // Zero is the offset an MP index gives for its first picture, so the second entry leads back
    // to the start of the file.
    Put(m, "second_is_first.mpo", test::Mpo({.pictures = {left, right}, .offsets = {-1, 0}}));
    Put(m, "overlap.mpo", test::Mpo({.pictures = {left, right}, .offsets = {-1, 20}}));
    // The size is close enough to 2^32 that offset plus size wraps in 32 bits: 100 + 0xFFFFFFFF
    // gives 99, which would look like an end inside the file.
    Put(m, "huge_size.mpo", test::Mpo({.pictures = {left, right}, .sizes = {0xFFFFFFFF, -1}}));
    // The cut is worked out from the size of the left picture, because encoded lengths depend on
    // the JPEG library and a fixed position could miss the second picture.
    Put(m, "cut_in_second.mpo", Cut(test::Mpo({.pictures = {left, right}}), 2 * left.size() + 80));
    Put(m, "plain.jpg", left);
    const char* j = "jps";
    // The struct is reused, so the quality of the right eye stays in force. The full picture is
    // now 16 × 8, two 8 × 8 halves next to each other; the tall one below is 8 × 16 for halves on
    // top of each other.
    eye.width = 16;
    const Bytes wide = Jpeg(eye);
    eye.width = 8;
    eye.height = 16;
    const Bytes tall = Jpeg(eye);
    Put(j, "no_descriptor.jps", wide);
    Put(j, "side_by_side.jps", test::WithSegment(wide, test::JpsSegment(test::kJpsStereo | test::kJpsSideBySide)));
    Put(j, "left_first.jps", test::WithSegment(wide, test::JpsSegment(test::kJpsStereo | test::kJpsSideBySide | test::kJpsLeftFirst)));
    Put(j, "over_under.jps", test::WithSegment(tall, test::JpsSegment(test::kJpsStereo | test::kJpsOverUnder)));
    // No flag is set, not even the stereo one, so the descriptor is present but describes a plain
    // picture.
    Put(j, "mono.jps", test::WithSegment(wide, test::JpsSegment(0)));
    Put(j, "anaglyph.jps", test::WithSegment(wide, test::JpsSegment(test::kJpsStereo | test::kJpsAnaglyph)));
    Put(j, "descriptor_cut.jps", Cut(test::WithSegment(wide, test::JpsSegment(test::kJpsStereo | test::kJpsSideBySide)), 22));
    { test::JpegCase one; one.width = 1; one.height = 1; Put(j, "one_pixel.jps", Jpeg(one)); }
}

// ---- Exif (its reader and editor) and the MPO writer

// A photo's Exif with a thumbnail, and the faults of hostile files: offsets past the segment,
// directories that loop, counts of 2^32 - 1, odd and overlapping offsets.
void ExifSeeds() {
    const char* e = "exif";
    const Bytes thumbnail = test::Jpeg({.width = 8, .height = 8});
    // The same plan is written in both byte orders, so the two files differ in how numbers are
    // stored and not in what they say.
    for (const bool big : {false, true}) {
        test::TiffPlan phone = test::PhoneExif(6, 640, 480, thumbnail, test::FujiMakerNote(-7, 2));
        phone.bigEndian = big;
        Put(e, big ? "phone_big_endian" : "phone_little_endian", test::ExifPayload(phone));
    }
    test::TiffPlan phone = test::PhoneExif(8, 640, 480, thumbnail);
    Put(e, "tiff_alone", test::Tiff(phone));
    // Builds an Exif payload from a list of directories. Pointer and .next name a directory by its
    // position in that list, 0 being the first, while firstIfd and .offset are raw offsets written
    // as given. A case breaks a link by using a raw offset, or makes a loop by pointing at an
    // earlier position.
    const auto ifds = [](std::vector<test::TiffIfdPlan> list, int64_t first = -1) {
        return test::ExifPayload({.ifds = std::move(list), .firstIfd = first});
    };
    // toExif refers to position 1, so each list that uses it needs a second directory.
    const test::TiffEntryPlan orientation = test::Short(0x0112, 3), toExif = test::Pointer(0x8769, 1);
    Put(e, "orientation_only", ifds({{.entries = {orientation}}}));
    Put(e, "ifd0_past_end", ifds({{.entries = {orientation}}}, 0x7FFFFFF0));
    // A reader that adds to this offset in 32 bits can wrap back into the data: 0xFFFFFF00 + 0x100
    // is 0. The case before stays below 2^31 and does not wrap that way.
    Put(e, "exif_ifd_past_end", ifds({{.entries = {orientation, {.tag = 0x8769, .type = 4, .offset = 0xFFFFFF00}}}}));
    Put(e, "exif_ifd_is_ifd0", ifds({{.entries = {orientation, test::Pointer(0x8769, 0)}}}));
    // The second directory is reached twice, through the Exif pointer and as the next directory,
    // and its own next leads back to the first. A walk along these links that keeps no limit or
    // record of visited directories would not end.
    Put(e, "ifd1_loops_to_ifd0", ifds({{.entries = {orientation, toExif}, .next = 1}, {.entries = {test::Long(0xA002, 9)}, .next = 0}}));
    // The values are 4 bytes each, so 0xFFFFFFFF of them take 0x3FFFFFFFC bytes; cut to 32 bits
    // this is 0xFFFFFFFC. The offset itself, 8, is inside the data, so the count alone is at
    // fault.
    Put(e, "count_2_32", ifds({{.entries = {toExif}}, {.entries = {{.tag = 0xA002, .type = 4, .count = 0xFFFFFFFF, .offset = 8}}}}));
    // One byte of gap moves the directories off the even offsets that TIFF asks for, so numbers
    // cannot be read through aligned pointers.
    Put(e, "odd_offsets", ifds({{.entries = {orientation, toExif, test::Ascii(0x010F, "odd maker")}, .gapBefore = 1},
                                {.entries = {test::Short(0xA002, 5), test::Short(0xA003, 7)}, .gapBefore = 1}}));
    // 38 is where the values of the first directory start: 8 bytes of TIFF header, 2 of entry
    // count, 2 × 12 of entries and 4 of next offset. The 12 bytes there are "SharedMaker" and its
    // NUL, so the thumbnail and the maker's name are the same bytes, and an edit that moves or
    // removes one touches the other.
    Put(e, "thumbnail_over_ifd0_values",
        ifds({{.entries = {test::Ascii(0x010F, "SharedMaker"), orientation}, .next = 1},
              {.entries = {{.tag = 0x0201, .type = 4, .offset = 38}, test::Long(0x0202, 12)}}}));
    Put(e, "maker_note_past_end", ifds({{.entries = {toExif}}, {.entries = {{.tag = 0x927C, .type = 7, .count = 64, .offset = 0xFFFF0000}}}}));
    // The note begins as Fujifilm's do, with the name and then a 4-byte little-endian offset,
    // counted from the note's start, to its directory. Here that offset is 0x7FFFFFF0 in a note of
    // 12 bytes.
    Put(e, "fuji_ifd_past_note", ifds({{.entries = {toExif}}, {.entries = {test::Undefined(0x927C, Bytes{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 0xF0, 0xFF, 0xFF, 0x7F})}}}));
    // A segment's 16-bit length counts itself, which leaves 65,533 bytes. This payload takes 6 of
    // identifier, 8 of header, 18 of directory and 65,480 of value, 65,512 in all. The 21 bytes
    // left have room for one more 12-byte entry but not for two.
    Put(e, "near_the_segment_limit", ifds({{.entries = {test::Undefined(0x9286, Bytes(65480, 'c'))}}}));
    Put(e, "no_exif_identifier", test::Tiff({.ifds = {{.entries = {orientation}}}}));
}

// An input of the MPO writer's target: the Exif and the first picture, each after its 16-bit
// length, then the second picture.
Bytes MpoWriterInput(const Bytes& exif, const Bytes& first, const Bytes& second) {
    ByteBuilder b;
    // The high byte goes first: a part of 300 bytes is written after 1 and 44. Two bytes hold at
    // most 65,535, so a longer part would get a wrong length and shift all that follows it.
    for (const Bytes* part : {&exif, &first}) b.u8(part->size() >> 8 & 0xFF).u8(part->size() & 0xFF).append(*part);
    // The second picture has no length; it is whatever remains, so it may be of any size or empty.
    return b.append(second).bytes;
}

void MpoWriterSeeds() {
    const char* m = "mpo_writer";
    test::JpegCase eye{.width = 16, .height = 8};
    const Bytes left = Jpeg(eye);
    eye.quality = 40;
    const Bytes right = Jpeg(eye);
    const Bytes phone = test::ExifPayload(test::PhoneExif(6, 640, 480, test::Jpeg({.width = 8, .height = 8})));
    Put(m, "pair_with_exif", MpoWriterInput(phone, left, right));
    // An empty Exif still writes its length, two zero bytes, so the first picture's length stays
    // in its place.
    Put(m, "pair_without_exif", MpoWriterInput({}, left, right));
    // A picture of an MPO file, copied with its own Exif and MPF segments.
    const Bytes copied = test::WithSegment(test::WithSegment(left, test::App1(phone)), {0xFF, 0xE2, 0, 8, 'M', 'P', 'F', 0, 'M', 'M'});
    // The MPF segment in these pictures has length 8: the length field itself, "MPF" with its NUL,
    // and the two byte-order letters. The index ends there, without a single entry.
    Put(m, "copied_pictures", MpoWriterInput(phone, copied, copied));
    Put(m, "second_cut", MpoWriterInput(phone, left, Cut(right, 100)));
    // Leaving out the first two bytes removes the start marker, so the data begins with the marker
    // that would have come second.
    Put(m, "first_no_soi", MpoWriterInput({}, Bytes(left.begin() + 2, left.end()), right));
    // The one directory names itself as the next.
    Put(m, "exif_loops", MpoWriterInput(test::ExifPayload({.ifds = {{.entries = {test::Short(0x0112, 6)}, .next = 0}}}), left, right));
    Put(m, "exif_not_exif", MpoWriterInput(Bytes(40, 'x'), left, right));
}

// ---- Photo data: the Exif and ICC profile a JPEG or PNG read keeps, the orientation it applies,
// and the PNS layout of the sTER chunk

void PhotoDataSeeds() {
    const char* j = "jpeg";
    // Width and height differ, so the orientations that swap them, 5 to 8, can be told from the
    // rest by the size of the result.
    const Bytes jpeg = test::Jpeg({.width = 24, .height = 16});
    const Bytes profile = test::IccProfile("seed");
    // chunks[2] is read below without a check, so the profile has to give at least three chunks.
    // An ICC header alone is 128 bytes, which at 40 bytes a chunk already makes four.
    const std::vector<Bytes> chunks = test::IccSegments(profile, 40);
    const Bytes phone = test::ExifPayload(test::PhoneExif(6, 640, 480, test::Jpeg({.width = 8, .height = 8}), test::FujiMakerNote(3, 1)));
    std::vector<Bytes> segments = {test::App1(phone)};
    segments.insert(segments.end(), chunks.begin(), chunks.end());
    Put(j, "exif_and_profile.jpg", test::WithSegments(jpeg, segments));
    // Starts at 2 because orientation 1 means upright and leaves the pixels as they are.
    for (int orientation = 2; orientation <= 8; ++orientation)
        Put(j, "orientation" + std::to_string(orientation) + ".jpg",
            test::WithSegments(jpeg, {test::App1(test::ExifPayload(test::OrientationExif(orientation)))}));
    // Each chunk carries its number and the total, so the profile has to be put together by number
    // and not by order in the file.
    Put(j, "profile_chunks_reversed.jpg", test::WithSegments(jpeg, {chunks.rbegin(), chunks.rend()}));
    Put(j, "profile_chunk_missing.jpg", test::WithSegments(jpeg, {chunks[0], chunks[2]}));
    // Chunk numbers start at 1, so number 0 of 0 is not a valid pair although the profile data
    // behind it is whole.
    Put(j, "profile_chunk_zero.jpg", test::WithSegments(jpeg, {test::IccSegment(0, 0, profile)}));
    Put(j, "exif_ifd_loops.jpg", test::WithSegments(jpeg, {test::App1(test::ExifPayload(
                                                               {.ifds = {{.entries = {test::Short(0x0112, 6)}, .next = 0}}}))}));
    // The cut is made before App1 wraps the data, so the segment's length is right and the damage
    // lies within the Exif alone.
    Put(j, "exif_cut.jpg", test::WithSegments(jpeg, {test::App1(Cut(phone, 40))}));

    const char* p = "png";
    const Bytes png = test::Png({.width = 12, .height = 6});
    // A PNG keeps the bare TIFF data in its eXIf chunk, without the identifier that comes first in
    // a JPEG segment; hence Tiff here and not ExifPayload.
    const Bytes tiff = test::Tiff(test::PhoneExif(8, 12, 6, {}));
    Put(p, "exif_and_profile.png", test::WithChunksBeforeImageData(png, {test::IccpChunk(profile), test::PngChunk("eXIf", tiff)}));
    Put(p, "orientation6.png", test::WithChunksBeforeImageData(png, {test::PngChunk("eXIf", test::Tiff(test::OrientationExif(6)))}));
    // 5 × 2^20 = 5,242,880 zero bytes, which deflate shrinks to a few kilobytes. A small chunk
    // thus asks for a large buffer, and a reader has to limit the unpacked size and not the
    // chunk's.
    Put(p, "profile_bomb.png", test::WithChunksBeforeImageData(png, {test::IccpChunk(Bytes(size_t{5} << 20, 0))}));
    // The chunk has a valid start, the name "p", its NUL and compression method 0, but 1, 2, 3 is
    // no zlib stream.
    Put(p, "profile_not_zlib.png", test::WithChunksBeforeImageData(png, {test::PngChunk("iCCP", {'p', 0, 0, 1, 2, 3})}));
    // The position is found before the insertion moves IEND. The chunk lands behind the image
    // data, where a reader that stops after the last row would not see it.
    Put(p, "exif_after_pixels.png", [&] {
        Bytes b = png;
        const Bytes chunk = test::PngChunk("eXIf", tiff);
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(test::PngChunkAt(b, "IEND")), chunk.begin(), chunk.end());
        return b;
    }());

    const char* s = "pns";
    const auto ster = [](uint8_t mode) { return test::PngChunk("sTER", {mode}); };
    // In the sTER layout the first eye is padded to a multiple of 8 columns and the second follows
    // unpadded. For eyes 7 wide that makes 8 + 7 = 15.
    const Bytes wide = test::Png({.width = 15, .height = 4});
    Put(s, "halves.pns", wide);
    Put(s, "mode0.pns", test::WithChunksBeforeImageData(wide, {ster(0)}));
    Put(s, "mode1_turned.pns", test::WithChunksBeforeImageData(wide, {ster(1), test::PngChunk("eXIf", test::Tiff(test::OrientationExif(5)))}));
    Put(s, "mode2.pns", test::WithChunksBeforeImageData(wide, {ster(2)}));
    Put(s, "two_bytes.pns", test::WithChunksBeforeImageData(wide, {test::PngChunk("sTER", {0, 0})}));
    // No eye width gives 21: eyes of 8 columns make 8 + 8 = 16, and eyes of 9 already make 16 + 9
    // = 25.
    Put(s, "no_layout_width.pns", test::WithChunksBeforeImageData(test::Png({.width = 21, .height = 2}), {ster(0)}));
    // A single column cannot be divided into two eyes.
    Put(s, "one_column.pns", test::Png({.width = 1, .height = 2}));
}

// ---- Probe: the first byte picks the name (see fuzz_probe.cpp), the rest is the file.

void ProbeSeeds() {
    const char* t = "probe";
    const Bytes bmp = PatternBmp(SeedBmp());
    const Bytes tga = TgaRaw(SeedTga());
    test::JpegCase small;
    small.width = 4;
    small.height = 4;
    const Bytes jpg = Jpeg(small);
    const Bytes png = test::Png({.width = 3, .height = 2});
    // This list and the one below go by the same index, so a new format has to be added at the
    // same place in both, and the loop's limit of 4 raised.
    const Bytes* contents[] = {&bmp, &tga, &jpg, &png};
    const char* kinds[] = {"bmp", "tga", "jpg", "png"};
    for (int name = 0; name < 16; ++name)
        for (int k = 0; k < 4; ++k) {
            ByteBuilder b;
            // Each of the 16 name values meets each of the four contents, 64 files in all, so
            // names and contents that disagree are covered as well as those that match.
            b.u8(name).append(*contents[k]);
            Put(t, "name" + std::to_string(name) + "_" + kinds[k], b.bytes);
        }
    // The braces make one byte of value 1, the choice of name, so the file behind it is empty. The
    // next two hold a file of a single byte, one of them the first letter of a bitmap's signature.
    Put(t, "empty_file", Bytes{1});
    Put(t, "one_B", Bytes{0, 'B'});
    Put(t, "one_x", Bytes{0, 'x'});
}

// ---- Text inputs: option lines, list and command files, settings files.

void TextSeeds() {
    const char* o = "options";
    PutText(o, "all_switches", "c+ d+ e+ o+ v1+ v2+ vc+ c- d- e- o- v1- v2- vc-");
    PutText(o, "functions", "ta td ti tn to tx t Ta TD");
    PutText(o, "names", "fcC:/PICS/A.JPG f1A_1.JPG f2A_2.JPG fc f1 f2");
    PutText(o, "malformed", "  -r  /q  cx dx ex ox v1 v2x vc f3name tz  \tq ");
    PutText(o, "long_name", "fc" + std::string(300, 'N') + ".BMP f1" + std::string(255, 'x'));
    PutText(o, "runs_dropped", "fcA.CMD r R ? q Q f1x");
    PutText(o, "empty", "");
    PutText(o, "spaces", "        ");
    PutText(o, "bytes", std::string("f1\x01\x7F\xFF\xC3\xA9 fc\xE2\x82\xAC", 12));

    const char* l = "lines";
    PutText(l, "simple", "A_1.BMP\nB_1.BMP\nC_1.BMP\n");
    PutText(l, "crlf", "A.BMP\r\nB.BMP\r\n\r\nC.BMP");
    PutText(l, "no_final_end", "ONLY.JPG");
    PutText(l, "empty_lines", "\n\n\n");
    PutText(l, "long_lines", std::string(255, 'a') + "\n" + std::string(256, 'b') + "\n" + std::string(1000, 'c') + "\n");
    PutText(l, "cr_only", "A\rB\rC\r");
    // The length is given because a string made from the literal alone would end at the first NUL.
    PutText(l, "nul_bytes", std::string("A\0B\nC\0\n", 7));
    PutText(l, "options_lines", "tn fcX.JPG\nc+ d- e-\n");

    const char* s = "settings";
    // The order is fixed: three header lines, four lines with a pair of numbers each, then the
    // names of the controls, one to a line.
    PutText(s, "default", "Vellamorix version 1.3\n\n\n0 0\n10 10\n20 20\n30 30\nIDC_FUNCAVERAGE\n");
    PutText(s, "full", "Vellamorix version 1.3\r\nh2\r\nh3\r\n100 200\r\n-50 -50\r\n5000 5000\r\nx y\r\n"
                       "IDC_DISPLAYCOMPOSITE\r\nIDC_DISPLAYFRAME1\r\nIDC_DISPLAYFRAME2\r\nIDC_DELETESRC\r\n"
                       "IDC_WARNOVERWRITE\r\nIDC_VERIFYSAVE\r\nIDC_FUNCNONE\r\nIDC_FUNCDUPLICATE\r\n"
                       "IDC_FUNCAVERAGE\r\nIDC_FUNCINSERT\r\nIDC_FUNCOVERWRITE");
    PutText(s, "short", "only one line");
    PutText(s, "empty", "");
    // The first pair does not fit 32 bits and the second is exactly the two ends of the signed
    // range. Then come a line with one number where two belong, an empty line, and a control name
    // in lower case.
    PutText(s, "huge_numbers", "a\nb\nc\n99999999999 -99999999999\n2147483647 -2147483648\n1\n\nidc_funcinsert\n");
    PutText(s, "long_header", std::string(600, 'H') + "\n\n\n1 2\n3 4\n5 6\n7 8\nIDC_VERIFYSAVE\n");
}


// ---- Runs: byte 0 = Delete Src (1), Warn Overwrite (2), Verify Save (4), function (bits 3-5; 5 to
// 7 none), show errors (0x40); bytes 1-4 the answers; then the option line, A.CMD, B.CMD, L0.IFL,
// L1.IFL and L2.IFL separated by 0x1E.

std::string Run(unsigned switches, unsigned answers, std::initializer_list<std::string> texts) {
    // Texts left out at the end are simply absent, but one in the middle has to be passed as "" to
    // keep the later ones in place. For L0.IFL that means the option line, "", "" and then the
    // list.
    std::string input;
    input += static_cast<char>(switches);
    // The lowest byte goes first: 0x1B becomes 1B 00 00 00, so a value of one byte sets the first
    // answer byte and leaves the other three zero.
    for (int i = 0; i < 4; ++i) input += static_cast<char>((answers >> (8 * i)) & 0xFF);
    bool first = true;
    for (const std::string& text : texts) {
        // The separator goes between texts and not after the last. It is not escaped, so a text
        // that contained 0x1E would split in two.
        if (!first) input += '\x1e';
        input += text;
        first = false;
    }
    return input;
}

constexpr unsigned kDel = 1, kWarn = 2, kVerify = 4, kErrors = 0x40;
// f has to stay within 0 to 7: Fn(8) would be 0x40, which is kErrors.
constexpr unsigned Fn(unsigned f) { return f << 3; }
constexpr unsigned kNoFn = 5u << 3;

void RunSeeds() {
    const char* r = "runs";
    PutText(r, "split_one", Run(Fn(0), 0, {"fcP.BMP r"}));
    PutText(r, "split_each_mode", Run(Fn(1), 0, {"fcQ.TGA r ta fcR.JPG r tn fcp.bmp f1X.TGA f2Y.JPG r"}));
    PutText(r, "compose_insert_delete", Run(Fn(3) | kDel, 0, {"f1P_1.BMP f2P_2.BMP r"}));
    PutText(r, "compose_overwrite_named", Run(Fn(4) | kDel | kWarn, 0x01, {"fcP.BMP f1P_1.BMP f2P_2.BMP r"}));
    PutText(r, "compose_lower_case", Run(Fn(3) | kVerify, 0x06, {"f1t_1.bmp f2t_2.bmp r"}));
    PutText(r, "compose_mismatch", Run(Fn(3), 0, {"f1S_1.BMP f2S_2.TGA r f1N.BMP f2P_2.BMP r"}));
    PutText(r, "compose_no_function", Run(kNoFn, 0, {"f1P_1.BMP f2P_2.BMP r"}));
    PutText(r, "wildcard_split", Run(Fn(2) | kDel | kErrors, 0x55, {"fc*.BMP r"}));
    PutText(r, "wildcard_split_all", Run(Fn(0) | kWarn, 0x1B, {"fc* r"}));
    PutText(r, "wildcard_split_named", Run(Fn(0), 0, {"fc*.TGA f1X.BMP r"}));
    PutText(r, "wildcard_compose", Run(Fn(4) | kDel, 0xE4, {"f1*_1.* f2IGNORED.BMP r"}));
    PutText(r, "wildcard_nothing", Run(Fn(0), 0, {"fc*.XYZ r f1*_9.* ti r"}));
    PutText(r, "command_file", Run(Fn(0), 0, {"fcA.CMD r", "fcP.BMP r\nti f1Q_1.TGA f2Q_2.TGA fc r\nd+ fcR.JPG tn r\n"}));
    PutText(r, "command_stops", Run(Fn(0), 0, {"fcA.CMD r", "fcMISSING.BMP r\nfcP.BMP r\n"}));
    // The command file names itself, so running it starts it again; command_each_other does the
    // same by way of a second file.
    PutText(r, "command_self", Run(Fn(0), 0, {"fcA.CMD r", "fcA.CMD r"}));
    PutText(r, "command_self_twice", Run(Fn(0), 0, {"fcA.CMD r", "fcA.CMD r r"}));
    PutText(r, "command_each_other", Run(Fn(0), 0, {"fca.cmd r", "fcB.CMD r\r\n", "fcA.CMD r\r\nfcP.BMP r"}));
    PutText(r, "command_wildcard", Run(Fn(0), 0, {"fc*.CMD r fc? r", "tn fcP.BMP r"}));
    PutText(r, "command_missing", Run(Fn(0), 0, {"fcNONE.CMD r"}));
    PutText(r, "command_quit", Run(Fn(0), 0, {"fcA.CMD r", "q\nfcP.BMP r\n? e- c+ o+\n"}));
    PutText(r, "list_split", Run(Fn(1) | kDel, 0, {"fcL0.IFL r", "", "", "P.BMP\nQ.TGA\r\nR.JPG"}));
    PutText(r, "list_split_named", Run(Fn(2), 0, {"fcL0.IFL f1L1.IFL f2L2.IFL r", "", "", "P.BMP\nQ.TGA\n",
                                                  "A1.BMP\nB1.TGA\n", "A2.JPG\n"}));
    // L1.IFL has three names and L2.IFL two, so the third first-frame name has no partner. The
    // three empty texts stand for A.CMD, B.CMD and L0.IFL.
    PutText(r, "list_compose", Run(Fn(3) | kDel | kWarn | kVerify, 0xA5,
                                   {"f1L1.IFL f2L2.IFL r", "", "", "", "P_1.BMP\nQ_1.TGA\nR_1.JPG\n",
                                    "P_2.BMP\nQ_2.TGA\n"}));
    PutText(r, "list_compose_named", Run(Fn(4), 0, {"fcL0.IFL f1L1.IFL f2L2.IFL r", "", "", "P_1.BMP\n\nX.TGA\n",
                                                    "P_1.BMP\nQ_1.TGA\n", "P_2.BMP\nQ_2.TGA\n"}));
    PutText(r, "list_missing", Run(Fn(3), 0, {"f1NO1.IFL f2NO2.IFL r fcNO0.IFL tn r"}));
    PutText(r, "list_mismatch", Run(Fn(3), 0, {"f1L1.IFL f2P_2.BMP r fcL0.IFL f1P_1.BMP tn r"}));
    PutText(r, "list_long_line", Run(Fn(0), 0, {"fcL0.IFL r", "", "", std::string(300, 'P') + ".BMP\nP.BMP\n"}));
    // The length of 15 keeps the text whole past its two NULs; each of them stands inside a name.
    PutText(r, "list_nul_names", Run(Fn(0), 0, {"fcL0.IFL r", "", "", std::string("P.BMP\0X\nQ\0.TGA\n", 15)}));
    // A NUL inside the Composite's name: Delete Src must not remove the file named before the NUL.
    PutText(r, "nul_in_composite_name", Run(Fn(0) | kDel, 0, {std::string("fcQ.TGA") + '\0' + "X.TGA f1Q_3.TGA f2Q_4.TGA r"}));
    PutText(r, "folder_as_composite", Run(Fn(0) | kDel, 0, {"fcD.BMP r fc*.BMP r"}));
    // The Composite has the name of the first source while Delete Src is on, so deleting the
    // sources could remove the result. The next case is the reverse: a split writes a frame over
    // the Composite it reads.
    PutText(r, "overwrite_source", Run(Fn(3) | kDel, 0, {"fcP_1.BMP f1P_1.BMP f2P_2.BMP r"}));
    PutText(r, "split_over_composite", Run(Fn(0) | kDel, 0, {"fcP.BMP f1P.BMP r"}));
    PutText(r, "empty_names", Run(Fn(0), 0, {"r fc f1 f2 r e- r"}));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    // Has to come before the seed functions, because Put makes the target's folder but not the
    // folder above it.
    MakeDir(g_root);
    // The seed functions do not depend on each other's order. The jpeg and png folders are filled
    // from two places, though, JpegSeeds or PngSeeds and also PhotoDataSeeds, so names must differ
    // between them or the later file replaces the earlier.
    BmpSeeds();
    TgaSeeds();
    JpegSeeds();
    PngSeeds();
    ProbeSeeds();
    TextSeeds();
    RunSeeds();
    StereoSeeds();
    ExifSeeds();
    MpoWriterSeeds();
    PhotoDataSeeds();
    // Reached only when every seed was written, as Put ends the program at the first failure.
    std::printf("wrote %d seed files under %s\n", g_written, g_root.c_str());
    return 0;
}
