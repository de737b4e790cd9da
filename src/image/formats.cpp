// The format table. Adding a format is one row here.
#include "image/bmp/bmp_format.h"
#include "image/format_registry.h"
#include "image/jpeg/jpeg_format.h"
#include "image/png/png_format.h"
#include "image/tga/tga_format.h"

namespace vx::image {
namespace {

// A JPEG file from rows: the coding WriteJpeg gives the block's rows.
bool WriteJpegRows(const std::string& path, int32_t height, int32_t width, const RowSource& rowAt, ErrorSink& errors,
                   const WriteOptions& options) {
    return WriteJpegCoded(path, height, width, rowAt, CodingOf(height, width, options), errors);
}

// Probe order: the name tests of all rows come first, then the first-byte and signature tests.
constexpr ImageFormat kFormats[] = {
    {.name = "TGA", .readName = ".tga", .writeName = ".TGA", .firstByte = -1, .lossless = true, .info = InfoTga, .read = ReadTga,
     .write = WriteTga, .writeRows = WriteTgaRows, .filterText = "Targa (tga)", .filterPatterns = "*.tga", .filterPlace = 4},
    {.name = "JPEG", .readName = ".jpg", .writeName = ".JPG", .firstByte = -1, .lossless = false, .info = InfoJpeg, .read = ReadJpeg,
     .write = WriteJpeg, .readAlias = ".jpeg", .writeAlias = ".JPEG", .readsOnWorker = true, .encode = EncodeJpeg,
     .writeEncoded = WriteEncodedJpeg, .strips = &kJpegStripCoder, .takesJpegPictures = true, .writeRows = WriteJpegRows,
     .filterText = "Jpg (jpg)", .filterPatterns = "*.jpg;*.jpeg", .filterPlace = 2},
    {.name = "BMP", .readName = nullptr, .writeName = ".BMP", .firstByte = 'B', .lossless = true, .info = InfoBmp, .read = ReadBmp,
     .write = WriteBmp, .writeRows = WriteBmpRows, .filterText = "Bmp (bmp)", .filterPatterns = "*.bmp", .filterPlace = 3},
    {.name = "PNG", .readName = ".png", .writeName = ".PNG", .firstByte = -1, .lossless = true, .info = InfoPng, .read = ReadPng,
     .write = WritePng, .signature = {"\x89PNG\r\n\x1a\n", 8}, .readsOnWorker = true, .encode = EncodePng,
     .writeEncoded = WriteEncodedPng, .filterText = "Png (png)",
     .filterPatterns = "*.png", .filterPlace = 7},
};

}  // namespace

std::span<const ImageFormat> ImageFormats() { return kFormats; }

}  // namespace vx::image
