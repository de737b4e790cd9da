#pragma once
// PNG files through libspng. Reading takes every colour type and bit depth, interlaced or not:
// alpha and tRNS are dropped (the colour as stored), 16-bit samples are scaled to 8 bits with
// rounding, grey is repeated into blue, green and red, and no gamma or colour profile is applied.
// Writing produces 8-bit RGB, not interlaced, with the settings below.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/image_format.h"

namespace vx::image {

// Info: see ImageInfoReader. Read: see ImageReader. Write: see ImageWriter; an image without rows
// or columns is refused (a PNG file cannot hold one).
bool InfoPng(const std::string& path, ImageSize& size, ErrorSink& errors);
bool ReadPng(const std::string& path, ImageBuffer& image, ErrorSink& errors);
bool WritePng(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels,
              ErrorSink& errors, const WriteOptions& options = {});

// Decodes a PNG file held in memory (size bytes at data) exactly as ReadPng decodes a file;
// name stands for the file in the messages. The bytes are only read, and only during the call.
bool DecodePng(const uint8_t* data, size_t size, const std::string& name, ImageBuffer& image, ErrorSink& errors);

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

// The writer's core, for the writer and the benchmark: codes the height × width block (rows in
// the ImageBuffer layout) into file as 8-bit RGB with settings. 0 on success, else the library's
// error code (SPNG_IO_ERROR for a failed write, with errno kept).
int EncodeToFile(FILE* file, int32_t height, int32_t width, const uint8_t* pixels, const PngWriteSettings& settings);

}  // namespace png

}  // namespace vx::image
