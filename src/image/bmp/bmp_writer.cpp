// BMP writer: an uncompressed bottom-up 24-bit file with the 40-byte info header, written through
// a temporary file so that a failed write leaves any earlier file of that name as it was.
#include "image/bmp/bmp_file.h"
#include "image/bmp/bmp_format.h"
#include "image/format_text.h"
#include "image/image_buffer.h"
#include "image/row_io.h"
#include "platform/fs.h"
#include "platform/safe_file_writer.h"

namespace vx::image {
namespace {

// The file of either write: the rows from the block, or from source when it is given.
bool WriteBmpFile(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels,
                  const RowSource* source, ErrorSink& errors) {
    int64_t bytes = 0;
    if (!PixelBlockBytes(width, height, bytes)) {
        errors.Report(BmpSizeMessage(width, height));
        return false;
    }
    if (!pixels && !source && bytes > 0) {  // an image without pixels (the placeholder) has nothing to write
        errors.Report(FormatText("JERR_FILE_WRITE: '%s': no pixels to write", path.c_str()));
        return false;
    }
    platform::SafeFileWriter out;
    if (!out.Open(path)) {
        errors.Report(platform::OpenFailureMessage("while Creating ", path, "", out.Error()));
        return false;
    }

    const int64_t stride = RowStride(width);
    uint8_t header[bmp::kFileHeaderSize + bmp::kInfoHeaderSize] = {};
    uint8_t* fileHeader = header;
    fileHeader[0] = 'B';
    fileHeader[1] = 'M';
    PutLe32(fileHeader + bmp::kFileSizeOffset, static_cast<uint32_t>(bmp::kWrittenDataOffset + bytes));
    PutLe32(fileHeader + bmp::kDataOffsetOffset, bmp::kWrittenDataOffset);

    uint8_t* infoHeader = header + bmp::kFileHeaderSize;
    PutLe32(infoHeader, bmp::kInfoHeaderSize);
    PutLe32(infoHeader + bmp::info::kWidth, static_cast<uint32_t>(width));
    PutLe32(infoHeader + bmp::info::kHeight, static_cast<uint32_t>(height));  // positive: bottom-up
    PutLe16(infoHeader + bmp::info::kPlanes, 1);
    PutLe16(infoHeader + bmp::info::kBitsPerPixel, 24);

    // Whole rows, padding included, from the last to the first.
    if (!WriteHeaderAndRows(out, header, sizeof header, {pixels, stride, stride, height, true, source})) {
        errors.Report(FormatText("Error writing '%s': %s", path.c_str(), out.Reason()));
        return false;
    }
    return true;
}

}  // namespace

bool WriteBmp(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, ErrorSink& errors,
              const WriteOptions&) {
    return WriteBmpFile(path, height, width, pixels, nullptr, errors);
}

bool WriteBmpRows(const std::string& path, int32_t height, int32_t width, const RowSource& rowAt, ErrorSink& errors,
                  const WriteOptions&) {
    return WriteBmpFile(path, height, width, nullptr, &rowAt, errors);
}

}  // namespace vx::image
