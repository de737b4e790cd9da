// BMP reader: headers and colour map through stdio, the pixel area through bmp::DecodePixels.
#include <array>
#include <cerrno>
#include <cstring>

#include "image/bmp/bmp_decode.h"
#include "image/bmp/bmp_file.h"
#include "image/bmp/bmp_format.h"
#include "image/format_text.h"
#include "image/image_buffer.h"
#include "platform/file_handle.h"
#include "platform/fs.h"

namespace vx::image {

namespace {

// One read: the headers and colour map of one file. Made per call, so reads share nothing.
class BmpReader {
public:
    explicit BmpReader(ErrorSink& errors) : m_errors(errors) {}
    bool Read(const std::string& path, ImageBuffer& image);

private:
    // Steps of the read; each reports its own failure and returns false.
    bool ReadHeaders(FILE* file);
    bool ParseInfoHeader(const std::string& path);
    bool ReadColourMapAndGap(FILE* file);

    ErrorSink& m_errors;
    std::array<uint8_t, 14> m_fileHeader{};
    int32_t m_headerSize = 0;
    std::array<uint8_t, bmp::kMaxHeaderSize> m_infoHeader{};  // from the size field on
    int32_t m_dataOffset = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_compression = 0;
    int32_t m_coloursUsed = 0;
    int m_mapEntrySize = 0;
    int64_t m_gap = 0;
    Palette m_palette;
    bmp::PixelFormat m_format;
};

}  // namespace

std::string BmpSizeMessage(int64_t width, int64_t height) {
    return FormatText("BMP image size %lld x %lld not supported", static_cast<long long>(width),
                      static_cast<long long>(height));
}

bool ReadBmp(const std::string& path, ImageBuffer& image, ErrorSink& errors) {
    return BmpReader(errors).Read(path, image);
}

bool BmpReader::Read(const std::string& path, ImageBuffer& image) {
    const platform::UniqueFile opened(platform::OpenForRead(path));
    FILE* file = opened.get();
    if (!file) {
        m_errors.Report(platform::OpenFailureMessage("couldn't open ", path, "", errno));
        return false;
    }
    if (!ReadHeaders(file) || !ParseInfoHeader(path)) return false;

    // Refused before anything is allocated: negative sizes (a height of INT32_MIN, which has no
    // top-down counterpart, among them) and blocks whose byte count does not fit a signed 32-bit integer. The
    // output block is the larger of the two blocks, so its check covers the file's pixel area.
    int64_t outputBytes = 0;
    if (!PixelBlockBytes(m_width, m_height, outputBytes)) {
        m_errors.Report(BmpSizeMessage(m_width, m_height));
        return false;
    }
    if (std::string message; !WithinPixelLimit(path, m_width, m_height, message)) {
        m_errors.Report(message);
        return false;
    }
    if (!ReadColourMapAndGap(file)) return false;

    bmp::PixelArea area;
    area.file = file;
    area.width = m_width;
    area.height = m_height;
    area.palette = m_palette;
    area.format = m_format;
    bool endedEarly = false;
    platform::PixelBlock block = bmp::DecodePixels(area, m_errors, endedEarly);
    if (!block) return false;
    if (endedEarly)
        m_errors.Report(FormatText("'%s' ends before its pixels do (the missing pixels take the colour of index 0)", path.c_str()));

    return HandOver(m_height, m_width, std::move(block), image);
}

bool BmpReader::ReadHeaders(FILE* file) {
    if (std::fread(m_fileHeader.data(), 1, m_fileHeader.size(), file) != m_fileHeader.size()) {
        m_errors.Report("JERR_INPUT_EOF while reading BMP header");
        return false;
    }
    if (m_fileHeader[bmp::kSignatureOffset] != 'B' || m_fileHeader[bmp::kSignatureOffset + 1] != 'M') {
        m_errors.Report("JERR_BMP_NOT");
        return false;
    }
    m_dataOffset = Le32Signed(&m_fileHeader[bmp::kDataOffsetOffset]);

    if (std::fread(m_infoHeader.data(), 1, 4, file) != 4) {
        m_errors.Report("JERR_INPUT_EOF");
        return false;
    }
    m_headerSize = Le32Signed(m_infoHeader.data());
    if (m_headerSize < bmp::kCoreHeaderSize || m_headerSize > bmp::kMaxHeaderSize) {
        m_errors.Report("JERR_BMP_BADHEADER");
        return false;
    }
    const size_t rest = static_cast<size_t>(m_headerSize) - 4;
    if (std::fread(m_infoHeader.data() + 4, 1, rest, file) != rest) {
        m_errors.Report("JERR_INPUT_EOF");
        return false;
    }
    return true;
}

bool BmpReader::ParseInfoHeader(const std::string& path) {
    const uint8_t* h = m_infoHeader.data();
    unsigned planes = 0;
    unsigned bits = 0;
    if (m_headerSize == bmp::kCoreHeaderSize) {
        m_width = Le16(h + bmp::core::kWidth);
        m_height = Le16(h + bmp::core::kHeight);
        planes = Le16(h + bmp::core::kPlanes);
        bits = Le16(h + bmp::core::kBitsPerPixel);
        m_compression = 0;
    } else if (m_headerSize == bmp::kInfoHeaderSize || m_headerSize == bmp::kOs2InfoHeaderSize ||
               m_headerSize == bmp::kV4HeaderSize || m_headerSize == bmp::kV5HeaderSize) {
        m_width = Le32Signed(h + bmp::info::kWidth);
        m_height = Le32Signed(h + bmp::info::kHeight);
        planes = Le16(h + bmp::info::kPlanes);
        bits = Le16(h + bmp::info::kBitsPerPixel);
        m_compression = Le32(h + bmp::info::kCompression);
        m_coloursUsed = Le32Signed(h + bmp::info::kColoursUsed);
    } else {
        m_errors.Report("JERR_BMP_BADHEADER");
        return false;
    }
    // Depth first, then planes, then compression: a file with several faults names the first.
    if (const char* fault = bmp::CheckPixelFormat(m_headerSize, bits, planes, m_compression)) {
        m_errors.Report(FormatText("%s: '%s' has %u bits per pixel, %u planes, compression %u", fault, path.c_str(), bits,
                            planes, static_cast<unsigned>(m_compression)));
        return false;
    }
    m_format = bmp::PixelFormat{bits, m_compression, {}, false};
    if (m_height < 0 && m_height != INT32_MIN) {  // rows stored top-down
        m_height = -m_height;
        m_format.topDown = true;
    }
    m_mapEntrySize = bits > 8 ? 0 : m_headerSize == bmp::kCoreHeaderSize ? bmp::kCoreMapEntrySize : bmp::kInfoMapEntrySize;
    if (m_headerSize == bmp::kCoreHeaderSize && m_mapEntrySize) m_coloursUsed = 1 << bits;  // always the whole map
    return true;
}

bool BmpReader::ReadColourMapAndGap(FILE* file) {
    m_gap = int64_t{m_dataOffset} - m_headerSize - bmp::kFileHeaderSize;
    if (!bmp::ReadMasks(file, m_headerSize, m_infoHeader.data(), m_format, m_gap, m_errors))
        return false;
    if (m_mapEntrySize) {
        if (m_coloursUsed <= 0) m_coloursUsed = 1 << m_format.bits;
        if (m_coloursUsed > bmp::kMaxColours) {
            m_errors.Report("JERR_BMP_BADCMAP");
            return false;
        }
        // Stored blue, green, red (, unused), as the palette takes them.
        uint8_t entries[bmp::kMaxColours * bmp::kInfoMapEntrySize];
        const size_t mapBytes = static_cast<size_t>(m_coloursUsed) * static_cast<size_t>(m_mapEntrySize);
        if (std::fread(entries, 1, mapBytes, file) != mapBytes) {
            m_errors.Report("JERR_INPUT_EOF");
            return false;
        }
        m_palette = Palette(entries, m_coloursUsed, m_mapEntrySize);
        m_gap -= int64_t{m_coloursUsed} * m_mapEntrySize;
    }
    if (m_gap < 0) {
        m_errors.Report("JERR_BMP_BADHEADER");
        return false;
    }
    for (int64_t i = 0; i < m_gap; ++i) {
        if (std::getc(file) == EOF) {
            m_errors.Report("JERR_INPUT_EOF");
            return false;
        }
    }
    return true;
}

}  // namespace vx::image
