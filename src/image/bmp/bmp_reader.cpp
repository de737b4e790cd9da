// BMP reader: headers and colour map through stdio, the pixel area through a row converter.
#include <cstring>

#include "image/bmp/bmp_decode.h"
#include "image/bmp/bmp_format.h"
#include "image/bmp/bmp_structs.h"
#include "image/image_buffer.h"
#include "platform/fs.h"

namespace vx {
namespace {

class FileCloser {
public:
    explicit FileCloser(FILE* file) : m_file(file) {}
    ~FileCloser() { std::fclose(m_file); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    FILE* m_file;
};

}  // namespace

std::string BmpSizeMessage(int64_t width, int64_t height) {
    return FormatText("BMP image size %lld x %lld not supported", static_cast<long long>(width),
                      static_cast<long long>(height));
}

int CBmpFormat::Read(const std::string& path, int32_t& height, int32_t& width, int32_t& planes,
                     int32_t& bitsPerPixel, PixelBlock& pixels, int showErrors) {
    m_showErrors = showErrors;
    m_coloursUsed = 0;
    m_mapEntrySize = 0;
    m_converter = nullptr;

    FILE* file = platform::OpenForRead(path);
    if (!file) {
        Report(FormatText("couldn't open '%s'", path.c_str()));
        return 0;
    }
    FileCloser closer(file);
    if (!ReadHeaders(file) || !ParseInfoHeader()) return 0;

    // Refused before anything is allocated: negative sizes (including the top-down form with a
    // negative height) and blocks whose byte count does not fit a signed 32-bit integer. The
    // output block is the larger of the two blocks, so its check covers the file's pixel area.
    int64_t outputBytes = 0;
    if (!PixelBlockBytes(m_width, m_height, outputBytes)) {
        Report(BmpSizeMessage(m_width, m_height));
        return 0;
    }
    if (!ReadColourMapAndGap(file)) return 0;

    BmpPixelArea area;
    area.file = file;
    area.width = m_width;
    area.height = m_height;
    area.colourMap = m_colourMap.data();
    area.colours = m_mapEntrySize ? m_coloursUsed : 0;
    area.format = m_format;
    const BmpReport report = [this](const std::string& text) { Report(text); };
    bool endedEarly = false;
    PixelBlock block = m_converter ? m_converter->ConvertRows(area, report) : bmp::DecodePixels(area, report, endedEarly);
    if (!block) return 0;
    if (endedEarly)
        Report(FormatText("'%s' ends before its pixels do (the missing pixels take the colour of index 0)", path.c_str()));

    return HandOver(m_height, m_width, std::move(block), height, width, planes, bitsPerPixel, pixels);
}

bool CBmpFormat::ReadHeaders(FILE* file) {
    if (std::fread(m_fileHeader.data(), 1, m_fileHeader.size(), file) != m_fileHeader.size()) {
        Report("JERR_INPUT_EOF while reading BMP header");
        return false;
    }
    if (m_fileHeader[bmp::kSignatureOffset] != 'B' || m_fileHeader[bmp::kSignatureOffset + 1] != 'M') {
        Report("JERR_BMP_NOT");
        return false;
    }
    m_dataOffset = bmp::Le32Signed(&m_fileHeader[bmp::kDataOffsetOffset]);

    if (std::fread(m_infoHeader.data(), 1, 4, file) != 4) {
        Report("JERR_INPUT_EOF");
        return false;
    }
    m_headerSize = bmp::Le32Signed(m_infoHeader.data());
    if (m_headerSize < bmp::kCoreHeaderSize || m_headerSize > bmp::kMaxHeaderSize) {
        Report("JERR_BMP_BADHEADER");
        return false;
    }
    const size_t rest = static_cast<size_t>(m_headerSize) - 4;
    if (std::fread(m_infoHeader.data() + 4, 1, rest, file) != rest) {
        Report("JERR_INPUT_EOF");
        return false;
    }
    return true;
}

bool CBmpFormat::ParseInfoHeader() {
    const uint8_t* h = m_infoHeader.data();
    unsigned planes = 0;
    unsigned bits = 0;
    if (m_headerSize == bmp::kCoreHeaderSize) {
        m_width = bmp::Le16(h + bmp::core::kWidth);
        m_height = bmp::Le16(h + bmp::core::kHeight);
        planes = bmp::Le16(h + bmp::core::kPlanes);
        bits = bmp::Le16(h + bmp::core::kBitsPerPixel);
        m_compression = 0;
    } else if (m_headerSize == bmp::kInfoHeaderSize || m_headerSize == bmp::kOs2InfoHeaderSize ||
               m_headerSize == bmp::kV4HeaderSize || m_headerSize == bmp::kV5HeaderSize) {
        m_width = bmp::Le32Signed(h + bmp::info::kWidth);
        m_height = bmp::Le32Signed(h + bmp::info::kHeight);
        planes = bmp::Le16(h + bmp::info::kPlanes);
        bits = bmp::Le16(h + bmp::info::kBitsPerPixel);
        m_compression = bmp::Le32(h + bmp::info::kCompression);
        m_coloursUsed = bmp::Le32Signed(h + bmp::info::kColoursUsed);
    } else {
        Report("JERR_BMP_BADHEADER");
        return false;
    }
    // Depth first, then planes, then compression: a file with several faults names the first.
    if (const char* fault = bmp::CheckPixelFormat(m_headerSize, bits, planes, m_compression)) {
        Report(fault);
        return false;
    }
    m_format = BmpPixelFormat{bits, m_compression, {}, false};
    if (m_height < 0 && m_height != INT32_MIN) {  // rows stored top-down
        m_height = -m_height;
        m_format.topDown = true;
    }
    m_mapEntrySize = bits > 8 ? 0 : m_headerSize == bmp::kCoreHeaderSize ? bmp::kCoreMapEntrySize : bmp::kInfoMapEntrySize;
    if (m_headerSize == bmp::kCoreHeaderSize && m_mapEntrySize) m_coloursUsed = 1 << bits;  // always the whole map
    m_converter = nullptr;
    if (m_compression == bmp::kRgb && bits == 24) m_converter = &m_bmp24;
    if (m_compression == bmp::kRgb && bits == 8) m_converter = &m_bmp8;
    return true;
}

bool CBmpFormat::ReadColourMapAndGap(FILE* file) {
    m_gap = int64_t{m_dataOffset} - m_headerSize - bmp::kFileHeaderSize;
    if (!bmp::ReadMasks(file, m_headerSize, m_infoHeader.data(), m_format, m_gap,
                        [this](const std::string& text) { Report(text); }))
        return false;
    if (m_mapEntrySize) {
        if (m_coloursUsed <= 0) m_coloursUsed = 1 << m_format.bits;
        if (m_coloursUsed > bmp::kMaxColours) {
            Report("JERR_BMP_BADCMAP");
            return false;
        }
        uint8_t entry[bmp::kInfoMapEntrySize];
        for (int i = 0; i < m_coloursUsed; ++i) {
            if (std::fread(entry, 1, static_cast<size_t>(m_mapEntrySize), file) != static_cast<size_t>(m_mapEntrySize)) {
                Report("JERR_INPUT_EOF");
                return false;
            }
            // Stored blue, green, red (, unused); kept red, green, blue.
            m_colourMap[3 * i] = entry[2];
            m_colourMap[3 * i + 1] = entry[1];
            m_colourMap[3 * i + 2] = entry[0];
        }
        m_gap -= int64_t{m_coloursUsed} * m_mapEntrySize;
    }
    if (m_gap < 0) {
        Report("JERR_BMP_BADHEADER");
        return false;
    }
    for (int64_t i = 0; i < m_gap; ++i) {
        if (std::getc(file) == EOF) {
            Report("JERR_INPUT_EOF");
            return false;
        }
    }
    return true;
}

}  // namespace vx
