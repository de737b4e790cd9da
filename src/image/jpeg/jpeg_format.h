#pragma once
// JPEG files through libjpeg. Reading decodes greyscale and colour files straight into the pixel
// block; CMYK and YCCK files are refused. Writing produces baseline JFIF at the library's
// default quality (75) and sampling, except that a Composite samples its chroma as its layout needs.
#include <cstdint>
#include <functional>
#include <string>

#include "image/image_format.h"

namespace vx::image {

// Limits for untrusted files: a progressive file may cost a full decoding pass per scan, and the
// library's own buffers (a progressive file keeps every coefficient) are bounded apart from the
// pixel block, whose limit is the one of every format.
inline constexpr int kJpegMaxScans = 500;
inline constexpr long kJpegMaxLibraryMemory = 512L << 20;

// Read: see ImageReader. Write: see ImageWriter.
bool ReadJpeg(const std::string& path, ImageBuffer& image, int showErrors);

// Part of a JPEG file to read: the picture coded in length bytes from byte offset (a file may
// hold several pictures), and of its pixels one half or all.
enum class JpegHalf { Whole, Left, Right, Top, Bottom };
struct JpegPart {
    uint64_t offset = 0;
    uint64_t length = UINT64_MAX;  // the rest of the file
    JpegHalf half = JpegHalf::Whole;
};
// Reads that part as ReadJpeg reads a file, with its messages and limits. A half is width / 2
// wide (or height / 2 high); the right or bottom one starts at the middle, so an odd size leaves
// its last column or row out.
bool ReadJpegPart(const std::string& path, const JpegPart& part, ImageBuffer& image, int showErrors);
bool WriteJpeg(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, int32_t bitsPerPixel,
               int showErrors, const WriteOptions& options = {});

// A JPEG file coded in memory, to be written once the job may write it.
struct EncodedImage {
    EncodedImage() = default;
    ~EncodedImage() { reset(); }
    EncodedImage(const EncodedImage&) = delete;
    EncodedImage& operator=(const EncodedImage&) = delete;
    void reset();

    unsigned char* data = nullptr;  // from malloc
    unsigned long size = 0;
};

// Gives row r of the image being coded (rows are asked for in order), waiting for it while it is
// still being made; nullptr abandons the coding. A row given is read until kJpegRowsHeld more
// rows have been asked for.
inline constexpr int kJpegRowsHeld = 16;
using JpegRowSource = std::function<const uint8_t*(int64_t r)>;

// Codes a height × width image into out exactly as WriteJpeg codes it into a file: the same
// bytes. Reports nothing and touches no file, so it may run on any thread. False when the library
// refused the image, memory ran out, or rowAt abandoned it; out is then empty, and WriteJpeg on
// the same image reports what went wrong.
bool EncodeJpeg(int32_t height, int32_t width, const JpegRowSource& rowAt, const WriteOptions& options,
                EncodedImage& out);

// Test hook: every coding by EncodeJpeg from now on is abandoned once it has asked for rows rows,
// as when the job stops its coding worker there; 0 turns it off.
void AbandonJpegCodingAfterRowsForTest(int64_t rows);

// Writes coded bytes to path the way WriteJpeg writes the file, with its messages.
bool WriteEncodedJpeg(const std::string& path, const EncodedImage& encoded, int showErrors);

}  // namespace vx::image
