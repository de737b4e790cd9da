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
    BmpReader(const std::string& path, ErrorSink& errors) : m_path(path), m_errors(errors) {}

    // Steps of the read; each reports its own failure and returns false.
    // Opens the file and reads both headers; every size is checked before anything is allocated.
    bool ReadHeaders();
    // The colour map, the gap and the pixel area, once the headers are read.
    bool ReadPixels(ImageBuffer& image);
    ImageSize Size() const { return {m_width, m_height}; }

private:
    bool ParseInfoHeader();
    bool ReadColourMapAndGap();
    // Reports the file ending inside a part the headers promise.
    bool CutShort(const char* words, const std::string& where) {
        bmp::ReportCutShort(m_errors, m_file.get(), m_path, words, where);
        return false;
    }
    bool Refuse(const std::string& text) {
        m_errors.Report(text);
        return false;
    }

    const std::string& m_path;
    ErrorSink& m_errors;
    platform::UniqueFile m_file;
    std::array<uint8_t, bmp::kFileHeaderSize> m_fileHeader{};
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

bool BmpReader::ReadHeaders() {
    m_file.Reset(platform::OpenForRead(m_path));
    FILE* file = m_file.get();
    if (!file) return Refuse(platform::OpenFailureMessage("couldn't open ", m_path, "", errno));

    if (std::fread(m_fileHeader.data(), 1, m_fileHeader.size(), file) != m_fileHeader.size())
        return CutShort("JERR_INPUT_EOF while reading BMP header", "inside its header");
    if (m_fileHeader[bmp::kSignatureOffset] != 'B' || m_fileHeader[bmp::kSignatureOffset + 1] != 'M')
        return Refuse("JERR_BMP_NOT");
    m_dataOffset = Le32Signed(&m_fileHeader[bmp::kDataOffsetOffset]);

    if (std::fread(m_infoHeader.data(), 1, 4, file) != 4) return CutShort("JERR_INPUT_EOF", "inside its header");
    m_headerSize = Le32Signed(m_infoHeader.data());
    if (m_headerSize < bmp::kCoreHeaderSize || m_headerSize > bmp::kMaxHeaderSize) return Refuse("JERR_BMP_BADHEADER");
    const size_t rest = static_cast<size_t>(m_headerSize) - 4;
    if (std::fread(m_infoHeader.data() + 4, 1, rest, file) != rest)
        return CutShort("JERR_INPUT_EOF", "inside its header");
    if (!ParseInfoHeader()) return false;

    // Refused before anything is allocated: negative sizes (a height of INT32_MIN, which has no
    // top-down counterpart, among them) and blocks whose byte count does not fit a signed 32-bit integer. The
    // output block is the larger of the two blocks, so its check covers the file's pixel area.
    int64_t outputBytes = 0;
    if (!PixelBlockBytes(m_width, m_height, outputBytes)) return Refuse(BmpSizeMessage(m_width, m_height));
    if (std::string message; !WithinPixelLimit(m_path, m_width, m_height, message)) return Refuse(message);
    return true;
}

bool BmpReader::ParseInfoHeader() {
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
        return Refuse("JERR_BMP_BADHEADER");
    }
    // Depth first, then planes, then compression: a file with several faults names the first.
    if (const char* fault = bmp::CheckPixelFormat(m_headerSize, bits, planes, m_compression))
        return Refuse(FormatText("%s: '%s' has %u bits per pixel, %u planes, compression %u", fault, m_path.c_str(),
                                 bits, planes, static_cast<unsigned>(m_compression)));
    m_format = bmp::PixelFormat{bits, m_compression, {}, false};
    if (m_height < 0 && m_height != INT32_MIN) {  // rows stored top-down
        m_height = -m_height;
        m_format.topDown = true;
    }
    m_mapEntrySize = bits > 8 ? 0 : m_headerSize == bmp::kCoreHeaderSize ? bmp::kCoreMapEntrySize : bmp::kInfoMapEntrySize;
    if (m_headerSize == bmp::kCoreHeaderSize && m_mapEntrySize) m_coloursUsed = 1 << bits;  // always the whole map
    return true;
}

bool BmpReader::ReadColourMapAndGap() {
    FILE* file = m_file.get();
    m_gap = int64_t{m_dataOffset} - m_headerSize - bmp::kFileHeaderSize;
    if (!bmp::ReadMasks(file, m_path, m_headerSize, m_infoHeader.data(), m_format, m_gap, m_errors)) return false;
    if (m_mapEntrySize) {
        if (m_coloursUsed <= 0) m_coloursUsed = 1 << m_format.bits;
        if (m_coloursUsed > bmp::kMaxColours) return Refuse("JERR_BMP_BADCMAP");
        // Stored blue, green, red (, unused), as the palette takes them.
        uint8_t entries[bmp::kMaxColours * bmp::kInfoMapEntrySize];
        const size_t mapBytes = static_cast<size_t>(m_coloursUsed) * static_cast<size_t>(m_mapEntrySize);
        if (std::fread(entries, 1, mapBytes, file) != mapBytes)
            return CutShort("JERR_INPUT_EOF", "inside its colour map");
        m_palette = Palette(entries, m_coloursUsed, m_mapEntrySize);
        m_gap -= int64_t{m_coloursUsed} * m_mapEntrySize;
    }
    if (m_gap < 0) return Refuse("JERR_BMP_BADHEADER");
    for (int64_t i = 0; i < m_gap; ++i) {
        if (std::getc(file) == EOF)
            return CutShort("JERR_INPUT_EOF", FormatText("before its pixel data at byte %d", m_dataOffset));
    }
    return true;
}

bool BmpReader::ReadPixels(ImageBuffer& image) {
    if (!ReadColourMapAndGap()) return false;
    bmp::PixelArea area;
    area.file = m_file.get();
    area.name = &m_path;
    area.width = m_width;
    area.height = m_height;
    area.palette = m_palette;
    area.format = m_format;
    bool endedEarly = false;
    platform::PixelBlock block = bmp::DecodePixels(area, m_errors, endedEarly);
    if (!block) return false;
    if (endedEarly)
        m_errors.Report(FormatText("'%s' ends before its pixels do (the missing pixels take the colour of index 0)",
                                   m_path.c_str()));
    return HandOver(m_height, m_width, std::move(block), image);
}

}  // namespace

std::string BmpSizeMessage(int64_t width, int64_t height) {
    return FormatText("BMP image size %lld x %lld not supported", static_cast<long long>(width),
                      static_cast<long long>(height));
}

bool InfoBmp(const std::string& path, ImageSize& size, ErrorSink& errors) {
    BmpReader reader(path, errors);
    if (!reader.ReadHeaders()) return false;
    size = reader.Size();
    return true;
}

bool ReadBmp(const std::string& path, ImageBuffer& image, ErrorSink& errors) {
    BmpReader reader(path, errors);
    return reader.ReadHeaders() && reader.ReadPixels(image);
}

}  // namespace vx::image
