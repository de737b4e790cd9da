// The format table. Adding a format is one row here.
#include "image/bmp/bmp_format.h"
#include "image/format_registry.h"
#include "image/jpeg/jpeg_format.h"
#include "image/png/png_format.h"
#include "image/tga/tga_format.h"

namespace vx::image {
namespace {

// Probe order: the name tests of all rows come first, then the first-byte and signature tests.
constexpr ImageFormat kFormats[] = {
    {"TGA", ".tga", ".TGA", -1, true, InfoTga, ReadTga, WriteTga},
    {"JPEG", ".jpg", ".JPG", -1, false, InfoJpeg, ReadJpeg, WriteJpeg, ".jpeg", ".JPEG"},
    {"BMP", nullptr, ".BMP", 'B', true, InfoBmp, ReadBmp, WriteBmp},
    {"PNG", ".png", ".PNG", -1, true, InfoPng, ReadPng, WritePng, nullptr, nullptr, {"\x89PNG\r\n\x1a\n", 8}},
};

}  // namespace

std::span<const ImageFormat> ImageFormats() { return kFormats; }

}  // namespace vx::image
