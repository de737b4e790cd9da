// The Targa writer: 24-bit true colour, uncompressed, top row first.
#include "image/image_buffer.h"
#include "image/row_io.h"
#include "image/targa/tga_format.h"
#include "image/targa/tga_header.h"
#include "platform/fs.h"

namespace vx {

using namespace tga;

int CTgaFormat::Write(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels, int32_t,
                      int showErrors) {
    m_showErrors = showErrors;
    try {
        if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension) {
            Report(FormatText("Can't write '%s': a TGA image holds at most 65535 x 65535 pixels, not %d x %d",
                              path.c_str(), width, height));
            return 1;
        }
        platform::SafeFileWriter out;
        if (!out.Open(path)) {
            Report(FormatText("while Creating '%s'", path.c_str()));
            return 1;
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
        const RowLayout rows{pixels, RowStride(width), int64_t{3} * width, height, false};
        if (!WriteHeaderAndRows(out, raw, kHeaderSize, rows)) {
            Report(FormatText("Error writing '%s'", path.c_str()));
            return 1;
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

}  // namespace vx
