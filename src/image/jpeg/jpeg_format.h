#pragma once
// JPEG files through libjpeg. Reading decodes greyscale and colour files straight into the pixel
// block; CMYK and YCCK files are refused. Writing produces baseline JFIF at the library's
// default quality (75) and sampling, except that a Composite samples its chroma as its layout needs.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "image/image_format.h"
#include "image/image_half.h"

namespace vx::image {

// Limits for untrusted files: a progressive file may cost a full decoding pass per scan, and the
// library's own buffers (a progressive file keeps every coefficient) are bounded apart from the
// pixel block, whose limit is the one of every format.
inline constexpr int kJpegMaxScans = 500;
inline constexpr long kJpegMaxLibraryMemory = 512L << 20;

// Info: see ImageInfoReader. Read: see ImageReader. Write: see ImageWriter.
bool InfoJpeg(const std::string& path, ImageSize& size, ErrorSink& errors);
bool ReadJpeg(const std::string& path, ImageBuffer& image, ErrorSink& errors);

// A read of a whole file with threads to spare (ReadThreads) decodes its restart intervals at
// once where they are whole strips of rows and no component is sampled down vertically: the
// pixels and messages of the one-thread read. Test hook: how many reads did so in this process.
long JpegStripDecodesForTest();

// Part of a JPEG file to read: the picture coded in length bytes from byte offset (a file may
// hold several pictures), and of its pixels one half (see WindowOf) or all.
struct JpegPart {
    uint64_t offset = 0;
    uint64_t length = UINT64_MAX;  // the rest of the file
    ImageHalf half = ImageHalf::Whole;
    const char* picture = nullptr;  // which picture of the file it is, for messages ("its second picture")
};
// Reads that part as ReadJpeg reads a file, with its messages and limits. The library's own
// messages name the file (and the picture) when the part is not the whole file:
// "'X.MPO': its second picture: Not a JPEG file: starts with 0x89 0x50".
bool ReadJpegPart(const std::string& path, const JpegPart& part, ImageBuffer& image, ErrorSink& errors);
// The size that ReadJpegPart would give, from the picture's headers alone, as InfoJpeg reads them.
bool ReadJpegPartInfo(const std::string& path, const JpegPart& part, ImageSize& size, ErrorSink& errors);
// Writes the JPEG file. With the options' photo data: its Exif, made true of the image
// (exif::EditExif), in an APP1 segment right after the SOI in place of the JFIF header (an Exif
// that can't be made true of it is left out), then its ICC profile in APP2 ICC_PROFILE segments.
bool WriteJpeg(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, ErrorSink& errors,
               const WriteOptions& options = {});

// Rows for EncodeJpeg: see RowSource.
inline constexpr int kJpegRowsHeld = kRowsHeld;
using JpegRowSource = RowSource;

// Codes a height × width image into out exactly as WriteJpeg codes it into a file: the same
// bytes, photo data included. Reports nothing and touches no file, so it may run on any thread.
// False when the library refused the image, memory ran out, or rowAt abandoned it; out is then
// empty, and WriteJpeg on the same image reports what went wrong.
bool EncodeJpeg(int32_t height, int32_t width, const JpegRowSource& rowAt, const WriteOptions& options,
                EncodedImage& out);

// How a picture is coded, for the writers of this layer that choose it themselves (the stereo
// files): what WriteOptions asks for, spelled out.
struct JpegCoding {
    // The luma's sampling factors; chroma has 1 x 1, so 2 x 2 (the library's default) halves the
    // colour both ways, 2 x 1 across a row only, 1 x 2 down a column only.
    int lumaH = 2, lumaV = 2;
    // The APP1 payload of the picture's Exif, already true of it; empty: a JFIF header instead.
    std::vector<uint8_t> exif;
    // The ICC profile (the bytes of photo, which the coding keeps alive); empty: none.
    std::span<const uint8_t> icc;
    SharedPhotoData photo;
    // Whole marker segments after those (a stereo descriptor).
    std::vector<std::vector<uint8_t>> segments;
    // A restart marker where the strips of a coding in strips would meet (WriteOptions::inStrips).
    bool restartsAtStrips = false;
};

// The coding WriteJpeg and EncodeJpeg use for a height × width image with these options.
JpegCoding CodingOf(int32_t height, int32_t width, const WriteOptions& options);

// WriteJpeg and EncodeJpeg with the coding given and the rows from rowAt.
bool WriteJpegCoded(const std::string& path, int32_t height, int32_t width, const JpegRowSource& rowAt,
                    const JpegCoding& coding, ErrorSink& errors);
bool EncodeJpegCoded(int32_t height, int32_t width, const JpegRowSource& rowAt, const JpegCoding& coding,
                     EncodedImage& out);

// Test hook: every coding by EncodeJpeg from now on is abandoned once it has asked for rows rows,
// as when the job stops its coding worker there; 0 turns it off.
void AbandonJpegCodingAfterRowsForTest(int64_t rows);

// Writes coded bytes to path the way WriteJpeg writes the file, with its messages.
bool WriteEncodedJpeg(const std::string& path, const EncodedImage& encoded, ErrorSink& errors);

// Coding in strips (see StripCoder): each strip is a picture of its own rows coded as EncodeJpeg
// codes the image (the first strip carries the photo data), and the joined file is the baseline
// JFIF file that one coding with a restart marker after every strip gives, byte for byte: the
// first strip's head with the whole height and the restart interval (DRI), then each strip's
// entropy-coded data with RST0..RST7 in turn between them. A strip is the fewest whole MCU rows
// that give the image at most kJpegStrips strips; an image of fewer than two MCU rows, or whose
// strip would hold more than 65535 MCUs (the most a restart interval counts), is not coded in
// strips (JpegStripRows 0) and has no restart markers. The strips depend on the image's size
// and sampling alone, never on the threads that code them.
inline constexpr int kJpegStrips = 16;
int32_t JpegStripRows(int32_t height, int32_t width, const WriteOptions& options);
bool EncodeJpegStrip(int32_t height, int32_t width, int32_t top, int32_t rows, const RowSource& rowAt,
                     const WriteOptions& options, EncodedImage& out);
bool JoinJpegStrips(int32_t height, int32_t width, int32_t stripRows, std::span<const EncodedImage> strips,
                    EncodedImage& out);
extern const StripCoder kJpegStripCoder;

// Test hook: from now on every coding of a whole picture (WriteJpeg, EncodeJpeg and those of the
// stereo files) is coded as if asked for in strips, so that jobs that choose that by their thread
// budget code the same bytes at every budget; false turns it off.
void CodeJpegWithStripRestartsForTest(bool on);

}  // namespace vx::image
