// The Targa writer: 24-bit true colour, uncompressed, top row first.
#include "image/format_text.h"
#include "image/image_buffer.h"
#include "image/row_io.h"
#include "image/tga/tga_format.h"
#include "image/tga/tga_file.h"
#include "platform/fs.h"
#include "platform/safe_file_writer.h"

namespace vx::image {

using namespace tga;

namespace {

// The file of either write: the rows from the block, or from source when it is given.
bool WriteTgaFile(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels,
                  const RowSource* source, ErrorSink& errors) {
    if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension) {
        errors.Report(FormatText("Can't write '%s': a TGA image holds at most 65535 x 65535 pixels, not %d x %d",
                                 path.c_str(), width, height));
        return false;
    }
    platform::SafeFileWriter out;
    if (!out.Open(path)) {
        errors.Report(platform::OpenFailureMessage("while Creating ", path, "", out.Error()));
        return false;
    }
    TgaHeader header;
    header.imageType = kTypeTrueColour;
    header.width = static_cast<uint16_t>(width);
    header.height = static_cast<uint16_t>(height);
    header.pixelBits = 24;
    header.descriptor = kDescriptorTopDown;
    uint8_t raw[kHeaderSize];
    SerializeHeader(header, raw);

    // The pixel bytes of each row, top row first, without the block's padding.
    const RowLayout rows{pixels, RowStride(width), int64_t{3} * width, height, false, source};
    if (!WriteHeaderAndRows(out, raw, kHeaderSize, rows)) {
        errors.Report(FormatText("Error writing '%s': %s", path.c_str(), out.Reason()));
        return false;
    }
    return true;
}

}  // namespace

bool WriteTga(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, ErrorSink& errors,
              const WriteOptions&) {
    return WriteTgaFile(path, height, width, pixels, nullptr, errors);
}

bool WriteTgaRows(const std::string& path, int32_t height, int32_t width, const RowSource& rowAt, ErrorSink& errors,
                  const WriteOptions&) {
    return WriteTgaFile(path, height, width, nullptr, &rowAt, errors);
}

}  // namespace vx::image
