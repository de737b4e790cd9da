#pragma once
// Targa files: reads colour-mapped, true-colour and grey images, uncompressed or run-length
// encoded (types 1, 2, 3, 9, 10, 11; 8, 15, 16, 24 or 32 bits per pixel, either row order);
// writes uncompressed 24-bit true colour, top row first.
#include <cstdint>
#include <string>

#include "image/image_format.h"

namespace vx::image {

// Info: see ImageInfoReader. Read: see ImageReader. Write: see ImageWriter; images wider or
// taller than 65535 are refused.
bool InfoTga(const std::string& path, ImageSize& size, ErrorSink& errors);
bool ReadTga(const std::string& path, ImageBuffer& image, ErrorSink& errors);
bool WriteTga(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels,
              ErrorSink& errors, const WriteOptions& options = {});
// The same file from rows (see ImageRowWriter).
bool WriteTgaRows(const std::string& path, int32_t height, int32_t width, const RowSource& rowAt, ErrorSink& errors,
                  const WriteOptions& options = {});

}  // namespace vx::image
