// The Targa writer: 24-bit true colour, uncompressed, top row first.
#include <cstdio>

#include "image/image_buffer.h"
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

        FILE* f = out.File();
        bool ok = std::fwrite(raw, 1, kHeaderSize, f) == kHeaderSize;
        const size_t rowBytes = size_t{3} * static_cast<size_t>(width);
        const int64_t stride = RowStride(width);
        if (rowBytes && height && !pixels) ok = false;
        for (int32_t r = 0; ok && rowBytes && r < height; ++r)
            ok = std::fwrite(pixels + stride * r, 1, rowBytes, f) == rowBytes;
        if (ok) ok = out.Commit();
        if (!ok) {
            out.Abandon();
            Report(FormatText("Error writing '%s'", path.c_str()));
            return 1;
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

}  // namespace vx
