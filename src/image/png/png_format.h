#pragma once
// PNG files through libspng. Reading takes every colour type and bit depth, interlaced or not:
// alpha and tRNS are dropped (the colour as stored), 16-bit samples are scaled to 8 bits with
// rounding, grey is repeated into blue, green and red, and no gamma or colour profile is applied.
// Writing produces 8-bit RGB, not interlaced, with the settings below.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "image/image_format.h"

namespace vx::image {

// Info: see ImageInfoReader. Read: see ImageReader (the photo data: an iCCP and an eXIf chunk
// before the image data). Write: see ImageWriter; an image without rows or columns is refused (a
// PNG file cannot hold one). Of the options' photo data it carries the ICC profile (iCCP).
bool InfoPng(const std::string& path, ImageSize& size, ErrorSink& errors);
bool ReadPng(const std::string& path, ImageBuffer& image, ErrorSink& errors);
bool WritePng(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels,
              ErrorSink& errors, const WriteOptions& options = {});

// Decodes a PNG file held in memory (size bytes at data) exactly as ReadPng decodes a file;
// name stands for the file in the messages. The bytes are only read, and only during the call.
bool DecodePng(const uint8_t* data, size_t size, const std::string& name, ImageBuffer& image, ErrorSink& errors);

// Encode: see ImageEncoder (the bytes WritePng writes). WriteEncodedPng: see EncodedWriter.
bool EncodePng(int32_t height, int32_t width, const RowSource& rowAt, const WriteOptions& options, EncodedImage& out);
bool WriteEncodedPng(const std::string& path, const EncodedImage& encoded, ErrorSink& errors);

// The writer's compression, chosen by measurement (see the benchmark results): zlib level,
// libspng filter choice (SPNG_FILTER_CHOICE_* bits) and zlib strategy.
struct PngWriteSettings {
    int level;
    int filters;
    int strategy;
};
extern const PngWriteSettings kPngWriteSettings;

// Limits for untrusted files, apart from the pixel block's (libspng's chunk limits): the largest
// ancillary chunk the library keeps, and the most memory all kept chunks may take. The reader
// hands the library no ancillary chunk but a first one, so text and profiles never reach them.
inline constexpr size_t kPngMaxChunkBytes = size_t{16} << 20;
inline constexpr size_t kPngMaxChunkCache = size_t{64} << 20;

namespace png {

// What a file holds besides its pixels: an ICC profile (an iCCP chunk) and a chunk of another
// kind before the image data (whole: length, type, data, CRC; the stereo sTER chunk).
struct PngExtras {
    std::span<const uint8_t> icc;
    std::span<const uint8_t> chunk;
};

// Fills rgb with row r of the picture: 3 × width bytes, red, green, blue. Rows are asked for in
// order. False abandons the coding (the encoder then answers kPngRowMissing).
using PngRowSource = std::function<bool(int64_t r, uint8_t* rgb)>;
inline constexpr int kPngRowMissing = -1;

// The extras that the writer puts into a file written with these options.
PngExtras ExtrasOf(const WriteOptions& options);

// The writer's core, for the writers and the benchmark: codes a height × width picture into file
// as 8-bit RGB with settings, from the rows row gives. 0 on success, else the library's error
// code (SPNG_IO_ERROR for a failed write, with errno kept).
int EncodeRowsToFile(FILE* file, int32_t height, int32_t width, const PngRowSource& row,
                     const PngWriteSettings& settings, const PngExtras& extras = {});
// The same from a height × width block (rows in the ImageBuffer layout).
int EncodeToFile(FILE* file, int32_t height, int32_t width, const uint8_t* pixels, const PngWriteSettings& settings,
                 const PngExtras& extras = {});
// The message of a failed EncodeRowsToFile.
std::string EncodeErrorText(int error);

}  // namespace png

}  // namespace vx::image
