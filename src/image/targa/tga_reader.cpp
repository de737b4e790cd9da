// The Targa reader.
#include "image/targa/tga_format.h"

#include <cerrno>
#include <cstring>

#include "image/format_text.h"
#include "image/image_buffer.h"
#include "image/targa/tga_decode.h"
#include "image/targa/tga_file.h"
#include "platform/fs.h"

namespace vx::image {

using namespace tga;

namespace {
constexpr const char* kBadParms = "JERR_TGA_BADPARMS";
constexpr const char* kBadMap = "JERR_TGA_BADCMAP";
constexpr const char* kNoMemory = "memory allocation error";

// One read: the byte reader, the decoding state and the strategy objects over it. Made per call,
// so reads share nothing.
class TgaReader {
public:
    explicit TgaReader(ErrorSink& errors) : m_errors(errors) {}
    TgaReader(const TgaReader&) = delete;
    TgaReader& operator=(const TgaReader&) = delete;

    bool ReadFile(const std::string& path, ImageBuffer& image);

private:
    ErrorSink& m_errors;
    TgaReadState m_state;
    CTgaRawPixelSource m_rawSource{m_state};
    CTgaRlePixelSource m_rleSource{m_state};
    CTgaMappedRowDecoder m_mappedDecoder{m_state};
    CTga16RowDecoder m_16Decoder{m_state};
    CTga24RowDecoder m_24Decoder{m_state};
    CTgaGrayRowDecoder m_grayDecoder{m_state};
    CTgaRowDecoder* m_decoder = nullptr;
};

}  // namespace

bool ReadTga(const std::string& path, ImageBuffer& image, ErrorSink& errors) {
    return TgaReader(errors).ReadFile(path, image);
}

bool TgaReader::ReadFile(const std::string& path, ImageBuffer& image) {
    TgaReadState& s = m_state;
    FILE* file = platform::OpenForRead(path);
    if (!file) {
        m_errors.Report(platform::OpenFailureMessage("couldn't open ", path, "", errno));
        return false;
    }
    if (!s.reader.Open(file)) {
        m_errors.Report(kNoMemory);
        return false;
    }

    uint8_t raw[kHeaderSize];
    if (s.reader.Read(raw, kHeaderSize) < kHeaderSize) {
        m_errors.Report("JERR_INPUT_EOF while reading TGA header");
        return false;
    }
    const TgaHeader header = ParseHeader(raw);
    const int pixelBits = header.pixelBits == 15 ? 16 : header.pixelBits;
    const int bytesPerPixel = pixelBits / 8;
    if (header.colourMapType > 1 || bytesPerPixel < 1 || bytesPerPixel > 4 || pixelBits % 8 != 0 ||
        (header.descriptor & kDescriptorReserved) != 0) {
        m_errors.Report(kBadParms);
        return false;
    }

    int type = header.imageType;
    if (type > kTypeRleFlag) {
        s.source = &m_rleSource;
        type -= kTypeRleFlag;
    } else {
        s.source = &m_rawSource;
    }
    m_decoder = nullptr;
    if (type == kTypeMapped && bytesPerPixel == 1 && header.colourMapType == 1)
        m_decoder = &m_mappedDecoder;
    else if (type == kTypeTrueColour && bytesPerPixel == 2)
        m_decoder = &m_16Decoder;
    else if (type == kTypeTrueColour && (bytesPerPixel == 3 || bytesPerPixel == 4))
        m_decoder = &m_24Decoder;
    else if (type == kTypeGray && bytesPerPixel == 1)
        m_decoder = &m_grayDecoder;
    if (!m_decoder) {
        m_errors.Report(kBadParms);
        return false;
    }

    // A file that ends in the image ID or the colour map has no pixel data: its pixels all
    // repeat the initial zero pixel, as for any file whose data ends early.
    s.reader.Skip(header.idLength);

    if (header.mapLength == 0) {
        if (header.colourMapType == 1) {
            m_errors.Report(kBadParms);
            return false;
        }
    } else {
        if (header.mapLength > kMaxMapLength || header.firstMapEntry != 0 || header.mapEntryBits != 24) {
            m_errors.Report(kBadMap);
            return false;
        }
        // Read for every image type; true-colour and grey images just pass over it. A map cut
        // short by the end of the file keeps black for the bytes that are missing.
        uint8_t map[kMaxMapLength * 3] = {};
        s.reader.Read(map, size_t{3} * header.mapLength);
        s.palette = Palette(map, header.mapLength, 3);
    }

    int64_t bytes = 0;
    if (!PixelBlockBytes(header.width, header.height, bytes)) {
        m_errors.Report(FormatText("'%s' is too large: %u x %u pixels", path.c_str(), unsigned{header.width},
                          unsigned{header.height}));
        return false;
    }
    if (std::string message; !WithinPixelLimit(path, header.width, header.height, message)) {
        m_errors.Report(message);
        return false;
    }
    platform::PixelBlock block = platform::PixelBlock::Allocate(bytes);
    if (!block) {
        m_errors.Report(AllocationFailureMessage("'" + path + "'", header.width, header.height));
        return false;
    }

    // Rows go straight into the final block; once the data has ended, every pixel left is the
    // same, so one decoded row is copied over the rest.
    s.width = header.width;
    s.bytesPerPixel = bytesPerPixel;
    const int32_t rows = header.height;
    const bool topDown = (header.descriptor & kDescriptorTopDown) != 0;
    const int64_t stride = RowStride(s.width);
    const size_t padding = static_cast<size_t>(stride - int64_t{3} * s.width);
    auto rowAt = [&](int32_t i) { return block.data() + stride * (topDown ? i : rows - 1 - i); };
    for (int32_t i = 0; i < rows; ++i) {
        uint8_t* row = rowAt(i);
        m_decoder->DecodeRow(row);
        std::memset(row + 3 * int64_t{s.width}, 0, padding);
        if (s.ended && i + 1 < rows) {
            uint8_t* fill = rowAt(++i);
            m_decoder->DecodeRow(fill);
            std::memset(fill + 3 * int64_t{s.width}, 0, padding);
            while (++i < rows) std::memcpy(rowAt(i), fill, static_cast<size_t>(stride));
        }
    }

    // Still a successful read, as the format has it, but the user learns the picture is not whole.
    if (s.ended)
        m_errors.Report(FormatText("'%s' ends before its pixels do (the missing pixels repeat the last one)", path.c_str()));

    return HandOver(header.height, header.width, std::move(block), image);
}

}  // namespace vx::image
