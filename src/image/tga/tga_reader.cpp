// The Targa reader: the header and colour map through the byte reader, then the pixel data
// through tga::DecodeImage straight into the pixel block.
#include <cerrno>
#include <cstring>

#include "image/format_text.h"
#include "image/image_buffer.h"
#include "image/tga/tga_decode.h"
#include "image/tga/tga_file.h"
#include "image/tga/tga_format.h"
#include "platform/fs.h"

namespace vx::image {
namespace {

using namespace tga;

constexpr const char* kBadParms = "JERR_TGA_BADPARMS";
constexpr const char* kBadMap = "JERR_TGA_BADCMAP";
constexpr const char* kNoMemory = "memory allocation error";

// One read: the file, its header and colour map, the kind of its pixels. Made per call, so reads
// share nothing.
class TgaReader {
public:
    TgaReader(const std::string& path, ErrorSink& errors) : m_path(path), m_errors(errors) {}
    TgaReader(const TgaReader&) = delete;
    TgaReader& operator=(const TgaReader&) = delete;

    // Steps of the read; each reports its own failure and returns false.
    // Opens the file and reads it up to its pixel data, checking every size on the way.
    bool ReadHeaders();
    // Decodes the pixel data into a new block, once the headers are read.
    bool ReadPixels(ImageBuffer& image);
    ImageSize Size() const { return {m_header.width, m_header.height}; }

private:
    bool Refuse(const std::string& text) {
        m_errors.Report(text);
        return false;
    }

    const std::string& m_path;
    ErrorSink& m_errors;
    ByteReader m_reader;
    TgaHeader m_header;
    int m_bytesPerPixel = 0;
    bool m_runLength = false;
    PixelKind m_kind = PixelKind::Bytes24;
    Palette m_palette;  // of a colour-mapped file
};

bool TgaReader::ReadHeaders() {
    FILE* file = platform::OpenForRead(m_path);
    if (!file) return Refuse(platform::OpenFailureMessage("couldn't open ", m_path, "", errno));
    if (!m_reader.Open(file)) return Refuse(kNoMemory);

    uint8_t raw[kHeaderSize];
    if (m_reader.Read(raw, kHeaderSize) < kHeaderSize) return Refuse("JERR_INPUT_EOF while reading TGA header");
    m_header = ParseHeader(raw);
    const TgaHeader& header = m_header;
    const int pixelBits = header.pixelBits == 15 ? 16 : header.pixelBits;
    m_bytesPerPixel = pixelBits / 8;
    if (header.colourMapType > 1 || m_bytesPerPixel < 1 || m_bytesPerPixel > 4 || pixelBits % 8 != 0 ||
        (header.descriptor & kDescriptorReserved) != 0)
        return Refuse(kBadParms);

    int type = header.imageType;
    m_runLength = type > kTypeRleFlag;
    if (m_runLength) type -= kTypeRleFlag;
    if (type == kTypeMapped && m_bytesPerPixel == 1 && header.colourMapType == 1)
        m_kind = PixelKind::Mapped;
    else if (type == kTypeTrueColour && m_bytesPerPixel == 2)
        m_kind = PixelKind::Word16;
    else if (type == kTypeTrueColour && m_bytesPerPixel == 3)
        m_kind = PixelKind::Bytes24;
    else if (type == kTypeTrueColour && m_bytesPerPixel == 4)
        m_kind = PixelKind::Bytes32;
    else if (type == kTypeGray && m_bytesPerPixel == 1)
        m_kind = PixelKind::Grey;
    else
        return Refuse(kBadParms);

    // A file that ends in the image ID or the colour map has no pixel data: its pixels all
    // repeat the initial zero pixel, as for any file whose data ends early.
    m_reader.Skip(header.idLength);

    if (header.mapLength == 0) {
        if (header.colourMapType == 1) return Refuse(kBadParms);
    } else {
        if (header.mapLength > kMaxMapLength || header.firstMapEntry != 0 || header.mapEntryBits != 24)
            return Refuse(kBadMap);
        // Read for every image type; true-colour and grey images just pass over it. A map cut
        // short by the end of the file keeps black for the bytes that are missing.
        uint8_t map[kMaxMapLength * 3] = {};
        m_reader.Read(map, size_t{3} * header.mapLength);
        m_palette = Palette(map, header.mapLength, 3);
    }

    int64_t bytes = 0;
    if (!PixelBlockBytes(header.width, header.height, bytes))
        return Refuse(FormatText("'%s' is too large: %u x %u pixels", m_path.c_str(), unsigned{header.width},
                                 unsigned{header.height}));
    if (std::string message; !WithinPixelLimit(m_path, header.width, header.height, message)) return Refuse(message);
    return true;
}

bool TgaReader::ReadPixels(ImageBuffer& image) {
    const TgaHeader& header = m_header;
    int64_t bytes = 0;
    PixelBlockBytes(header.width, header.height, bytes);
    platform::PixelBlock block = platform::PixelBlock::Allocate(bytes);
    if (!block) return Refuse(AllocationFailureMessage("'" + m_path + "'", header.width, header.height));

    PixelSource source(m_reader, m_bytesPerPixel, m_runLength);
    const bool topDown = (header.descriptor & kDescriptorTopDown) != 0;
    // Still a successful read, as the format has it, but the user learns the picture is not whole.
    if (DecodeImage(source, m_kind, m_palette, header.width, header.height, topDown, block.data()))
        m_errors.Report(
            FormatText("'%s' ends before its pixels do (the missing pixels repeat the last one)", m_path.c_str()));

    return HandOver(header.height, header.width, std::move(block), image);
}

}  // namespace

bool InfoTga(const std::string& path, ImageSize& size, ErrorSink& errors) {
    TgaReader reader(path, errors);
    if (!reader.ReadHeaders()) return false;
    size = reader.Size();
    return true;
}

bool ReadTga(const std::string& path, ImageBuffer& image, ErrorSink& errors) {
    TgaReader reader(path, errors);
    return reader.ReadHeaders() && reader.ReadPixels(image);
}

}  // namespace vx::image
