// The PNG reader: libspng decodes each scanline in the file's own sample format, and the
// scanline is turned into blue-green-red pixels straight in the pixel block, so no second copy
// of the image is made. Interlaced scanlines are spread over their rows here as they come.
#include <sys/stat.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "image/exif/exif_reader.h"
#include "image/format_text.h"
#include "image/image_buffer.h"
#include "image/orientation.h"
#include "image/png/png_file.h"
#include "image/png/png_format.h"
#include "image/row_feed.h"
#include "platform/file_handle.h"
#include "platform/fs.h"

namespace vx::image {
namespace png {
namespace {

// The library ran out of data: the file ends inside the part being read.
bool IsEndOfData(int error) { return error == SPNG_IO_EOF || error == SPNG_EOF || error == SPNG_EIDAT_TOO_SHORT; }

// The bytes of a PNG file handed to the library as a stream, from a file or from memory. A file
// cut inside an IDAT chunk would lose the rows of that chunk's last piece (the library takes the
// data in pieces of some kilobytes, and a piece cut short is no data at all): its length is told
// as the bytes that are there, with their checksum, so the library decodes every row the data
// holds and then meets the end of the file.
// The reader applies no ancillary chunk (text, profiles, gamma and the like), so after the first
// chunk they are passed over unread: however many there are, and whatever they would inflate
// to, they cost neither memory nor a refusal, before the pixels or after them. Only the photo
// data before the image data is kept (an iCCP and an eXIf chunk of bounded size, whose CRC is
// checked here): it travels with the image, and the eXIf orientation is applied.
class Source {
public:
    explicit Source(FILE* file);                // the file's size is known for a regular file only
    Source(const uint8_t* data, size_t size);
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    static int Read(spng_ctx* ctx, void* user, void* dest, size_t length);  // spng_rw_fn
    bool ReachedImageData() const { return m_sawImageData; }
    // The photo data of the chunks passed over so far (once the library has read up to the
    // image data: all there is).
    PhotoData TakePhotoData();
    // The type of the file's first chunk, once it has been read ("" before).
    std::string FirstChunkType() const { return m_firstType; }

private:
    int Deliver(uint8_t* dest, size_t length);
    size_t Fetch(uint8_t* dest, size_t length);  // the next bytes from the file or memory
    bool Checksum(const uint8_t type[4], uint64_t at, uint64_t length, uint32_t& crc);
    void NextChunk();                            // the header at m_at: kept in m_pending
    void PassOver(uint64_t to);                  // moves on to byte to (at most the end)
    // Passes over the ancillary chunk whose header was just fetched, keeping it when it is photo
    // data that is wanted.
    void PassOverAncillary(const uint8_t type[4], uint32_t length);

    FILE* m_file = nullptr;
    const uint8_t* m_data = nullptr;
    uint64_t m_size = UINT64_MAX;  // UINT64_MAX: unknown, the bytes pass unchanged
    uint64_t m_at = 0;             // where the next byte of the file or memory is
    uint64_t m_nextChunk = kSignature.size();  // where the next chunk's header starts
    uint64_t m_cutEnd = 0;         // with m_cut: where the cut chunk's data ends
    uint32_t m_cutCrc = 0;
    uint8_t m_pending[kChunkHeaderBytes] = {};  // a header or checksum to give before the file's bytes
    size_t m_pendingSize = 0, m_pendingAt = 0;
    bool m_cut = false, m_ended = false, m_sawImageData = false;
    std::string m_firstType;
    std::vector<uint8_t> m_iccp, m_exif;  // the chunks' data, as stored
};

// The largest eXIf chunk kept: an Exif that an output could carry is far smaller.
constexpr uint32_t kMaxExifChunk = uint32_t{1} << 20;
// A compressed profile is smaller than the profile.
constexpr uint32_t kMaxIccpChunk = static_cast<uint32_t>(kMaxIccProfileBytes);
constexpr char kIccpType[] = "iCCP";
constexpr char kExifType[] = "eXIf";

// The profile an iCCP chunk holds: a name of 1 to 79 bytes, a zero byte, the compression method
// (0, zlib) and the compressed profile. Empty when the chunk is damaged or the profile would be
// larger than kMaxIccProfileBytes.
std::vector<uint8_t> InflateProfile(const std::vector<uint8_t>& chunk) {
    const auto nameEnd = chunk.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(chunk.size(), 80));
    const auto nul = std::find(chunk.begin(), nameEnd, 0);
    if (nul == chunk.begin() || nul == nameEnd || chunk.end() - nul < 2 || nul[1] != 0) return {};
    z_stream z = {};
    if (inflateInit(&z) != Z_OK) return {};
    std::vector<uint8_t> profile;
    const size_t dataAt = static_cast<size_t>(nul - chunk.begin()) + 2;
    z.next_in = const_cast<Bytef*>(chunk.data() + dataAt);
    z.avail_in = static_cast<uInt>(chunk.size() - dataAt);
    // Room for one byte more than kept: a stream that fills it holds a profile too large.
    constexpr size_t kRoom = kMaxIccProfileBytes + 1;
    int status = Z_OK;
    try {
        while (status == Z_OK && profile.size() < kRoom) {
            const size_t have = profile.size();
            profile.resize(std::min(kRoom, std::max<size_t>(2 * have, 64 << 10)));
            z.next_out = profile.data() + have;
            z.avail_out = static_cast<uInt>(profile.size() - have);
            status = inflate(&z, Z_NO_FLUSH);
            profile.resize(have + (profile.size() - have - z.avail_out));
        }
    } catch (const std::bad_alloc&) {
        status = Z_MEM_ERROR;
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END || profile.size() > kMaxIccProfileBytes) return {};
    return profile;
}

// The file's sample format and its palette: enough to turn a scanline into pixels.
struct SampleFormat {
    int colourType = 0;
    int depth = 8;
    const spng_plte* palette = nullptr;  // indexed images only

    int Channels() const;
    // Bytes of a scanline of count pixels in the library's SPNG_FMT_PNG layout.
    uint64_t ScanlineBytes(uint64_t count) const { return (count * Channels() * depth + 7) / 8; }
};

int SampleFormat::Channels() const {
    switch (colourType) {
        case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
        default: return 1;  // grey, indexed
    }
}

std::string RefusalText(const std::string& name, int error) {
    const char* n = name.c_str();
    switch (error) {
        case SPNG_ESIGNATURE: return FormatText("'%s' is not a PNG file (its first bytes are not the PNG signature)", n);
        case SPNG_ECHUNK_CRC: return FormatText("'%s' is damaged: a chunk's checksum (CRC) is wrong", n);
        case SPNG_EZLIB:
        case SPNG_EIDAT_STREAM:
        case SPNG_EFILTER: return FormatText("'%s' is damaged: its compressed pixel data is invalid (%s)", n, spng_strerror(error));
        case SPNG_ECHUNK_LIMITS:
            return FormatText("'%s' has more chunk data than the reader keeps (%zu MiB a chunk, %zu MiB in all)", n,
                              kPngMaxChunkBytes >> 20, kPngMaxChunkCache >> 20);
        case SPNG_EMEM: return "memory allocation error";
        case SPNG_ENOPLTE: return FormatText("'%s' is damaged: it has no palette for its colour indexes", n);
        default:
            if (IsEndOfData(error)) return FormatText("'%s' ends before its image data begins", n);
            return FormatText("'%s' is not a readable PNG file: %s", n, spng_strerror(error));
    }
}

Source::Source(FILE* file) : m_file(file) {
    struct stat st;
    if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) m_size = static_cast<uint64_t>(st.st_size);
}

Source::Source(const uint8_t* data, size_t size) : m_data(data), m_size(data ? size : 0) {}

int Source::Read(spng_ctx*, void* user, void* dest, size_t length) {
    return static_cast<Source*>(user)->Deliver(static_cast<uint8_t*>(dest), length);
}

size_t Source::Fetch(uint8_t* dest, size_t length) {
    size_t got = 0;
    if (m_file) {
        got = std::fread(dest, 1, length, m_file);
    } else {
        got = static_cast<size_t>(std::min<uint64_t>(length, m_size - m_at));
        std::memcpy(dest, m_data + m_at, got);
    }
    m_at += got;
    return got;
}

bool Source::Checksum(const uint8_t type[4], uint64_t at, uint64_t length, uint32_t& crc) {
    uLong sum = crc32(crc32(0, nullptr, 0), type, kTypeBytes);
    if (!m_file) {
        for (uint64_t done = 0; done < length;) {
            const uInt n = static_cast<uInt>(std::min<uint64_t>(length - done, 1u << 30));
            sum = crc32(sum, m_data + at + done, n);
            done += n;
        }
        crc = static_cast<uint32_t>(sum);
        return true;
    }
    const off_t back = ftello(m_file);
    if (back < 0 || fseeko(m_file, static_cast<off_t>(at), SEEK_SET) != 0) return false;
    uint8_t buffer[1 << 15];
    bool ok = true;
    for (uint64_t done = 0; done < length && ok;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, sizeof buffer));
        ok = std::fread(buffer, 1, n, m_file) == n;
        sum = crc32(sum, buffer, static_cast<uInt>(n));
        done += n;
    }
    crc = static_cast<uint32_t>(sum);
    return fseeko(m_file, back, SEEK_SET) == 0 && ok;
}

void Source::PassOver(uint64_t to) {
    to = std::min(to, m_size);
    if (m_file && fseeko(m_file, static_cast<off_t>(to), SEEK_SET) != 0) to = m_size;  // taken as the end
    m_at = to;
}

void Source::NextChunk() {
    size_t got = Fetch(m_pending, kChunkHeaderBytes);
    uint32_t length = Big32(m_pending);
    const uint8_t* type = m_pending + kLengthBytes;
    if (got == kChunkHeaderBytes && m_firstType.empty()) {
        m_firstType.assign(reinterpret_cast<const char*>(type), kTypeBytes);
    } else {
        while (got == kChunkHeaderBytes && IsAncillary(type) && length <= kMaxChunkLength) {
            PassOverAncillary(type, length);
            got = Fetch(m_pending, kChunkHeaderBytes);
            length = Big32(m_pending);
        }
    }
    m_pendingSize = got;
    m_pendingAt = 0;
    if (got < kChunkHeaderBytes) {
        m_ended = true;
        return;
    }
    const bool imageData = ChunkTypeIs(type, kImageDataType);
    m_sawImageData = m_sawImageData || imageData;
    if (imageData && m_at + length + kCrcBytes > m_size) {
        const uint64_t have = std::min<uint64_t>(length, m_size - m_at);
        uint32_t crc = 0;
        if (Checksum(type, m_at, have, crc)) {
            m_cut = true;
            m_cutEnd = m_at + have;
            m_cutCrc = crc;
            PutBig32(m_pending, static_cast<uint32_t>(have));
            return;
        }
    }
    m_nextChunk = m_at + length + kCrcBytes;
}

void Source::PassOverAncillary(const uint8_t type[4], uint32_t length) {
    std::vector<uint8_t>* keep = nullptr;
    if (!m_sawImageData) {
        if (ChunkTypeIs(type, kIccpType) && length <= kMaxIccpChunk) keep = &m_iccp;
        if (ChunkTypeIs(type, kExifType) && length <= kMaxExifChunk) keep = &m_exif;
    }
    if (!keep || !keep->empty()) {
        PassOver(m_at + length + kCrcBytes);
        return;
    }
    // Called from the library's read callback: nothing may throw through it.
    try {
        keep->resize(length + kCrcBytes);
    } catch (const std::bad_alloc&) {
        keep->clear();
        PassOver(m_at + length + kCrcBytes);
        return;
    }
    const size_t got = Fetch(keep->data(), keep->size());
    const uLong crc = crc32(crc32(crc32(0, nullptr, 0), type, kTypeBytes), keep->data(), static_cast<uInt>(length));
    if (got != keep->size() || crc != Big32(keep->data() + length))
        keep->clear();
    else
        keep->resize(length);
}

PhotoData Source::TakePhotoData() {
    PhotoData photo;
    if (!m_iccp.empty()) photo.icc = InflateProfile(m_iccp);
    if (!m_exif.empty()) {
        // The chunk holds the TIFF structure; some writers put the APP1 identifier before it.
        const bool identified = m_exif.size() >= exif::kExifId.size() &&
                                std::memcmp(m_exif.data(), exif::kExifId.data(), exif::kExifId.size()) == 0;
        if (!identified) photo.exif.assign(exif::kExifId.begin(), exif::kExifId.end());
        photo.exif.insert(photo.exif.end(), m_exif.begin(), m_exif.end());
        exif::ExifInfo info;
        if (exif::ReadExif(photo.exif, info) && info.orientation >= kTopLeft && info.orientation <= kLeftBottom)
            photo.orientation = info.orientation;
    }
    m_iccp.clear();
    m_exif.clear();
    return photo;
}

int Source::Deliver(uint8_t* dest, size_t length) {
    const bool known = m_size != UINT64_MAX;
    while (length > 0) {
        if (m_pendingAt < m_pendingSize) {
            const size_t n = std::min(length, m_pendingSize - m_pendingAt);
            std::memcpy(dest, m_pending + m_pendingAt, n);
            m_pendingAt += n;
            dest += n;
            length -= n;
            continue;
        }
        if (m_ended) return SPNG_IO_EOF;
        if (m_cut && m_at == m_cutEnd) {  // the cut chunk's checksum, then the end
            PutBig32(m_pending, m_cutCrc);
            m_pendingSize = kCrcBytes;
            m_pendingAt = 0;
            m_ended = true;
            continue;
        }
        if (known && !m_cut && m_at == m_nextChunk) {
            NextChunk();
            continue;
        }
        size_t n = length;
        if (known) n = static_cast<size_t>(std::min<uint64_t>(n, (m_cut ? m_cutEnd : m_nextChunk) - m_at));
        const size_t got = Fetch(dest, n);
        if (got < n) return SPNG_IO_EOF;
        dest += got;
        length -= got;
    }
    return 0;
}

// A sample of depth bits as 8 bits: sub-byte grey spread over 0 to 255, 16 bits rounded.
inline uint8_t From16(uint16_t v) { return static_cast<uint8_t>((uint32_t{v} * 255 + 32767) / 65535); }

inline uint16_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Pixels of 8-bit samples: colour channels at 0, 1, 2 of each pixel (grey: all at 0).
template <int kChannels, bool kGrey>
void Convert8(const uint8_t* in, uint32_t count, uint8_t* out, int64_t step) {
    for (uint32_t i = 0; i < count; ++i, in += kChannels, out += step) {
        if constexpr (kGrey) {
            out[0] = out[1] = out[2] = in[0];
        } else {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
}

template <int kChannels, bool kGrey>
void Convert16(const uint8_t* in, uint32_t count, uint8_t* out, int64_t step) {
    for (uint32_t i = 0; i < count; ++i, in += 2 * kChannels, out += step) {
        if constexpr (kGrey) {
            out[0] = out[1] = out[2] = From16(Load16(in));
        } else {
            out[0] = From16(Load16(in + 4));
            out[1] = From16(Load16(in + 2));
            out[2] = From16(Load16(in));
        }
    }
}

// Sample i of a row of depth-bit samples (depth 1, 2, 4 or 8), high bits first.
inline unsigned PackedSample(const uint8_t* in, uint32_t i, int depth) {
    if (depth == 8) return in[i];
    const uint32_t bit = i * static_cast<uint32_t>(depth);
    const unsigned shift = 8 - static_cast<unsigned>(depth) - bit % 8;
    return (in[bit / 8] >> shift) & ((1u << depth) - 1);
}

// Writes the count pixels of scanline (SPNG_FMT_PNG layout: samples packed high bits first
// below 8 bits, 16-bit samples in host order) as blue, green, red to out, step bytes apart.
// False, with *badIndex set, when a pixel's palette index lies past the palette.
bool ConvertScanline(const SampleFormat& f, const uint8_t* in, uint32_t count, uint8_t* out, int64_t step,
                     unsigned* badIndex) {
    const bool wide = f.depth == 16;
    switch (f.colourType) {
        case SPNG_COLOR_TYPE_TRUECOLOR:
            wide ? Convert16<3, false>(in, count, out, step) : Convert8<3, false>(in, count, out, step);
            return true;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            wide ? Convert16<4, false>(in, count, out, step) : Convert8<4, false>(in, count, out, step);
            return true;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            wide ? Convert16<2, true>(in, count, out, step) : Convert8<2, true>(in, count, out, step);
            return true;
        case SPNG_COLOR_TYPE_GRAYSCALE:
            if (wide) {
                Convert16<1, true>(in, count, out, step);
            } else if (f.depth == 8) {
                Convert8<1, true>(in, count, out, step);
            } else {
                const unsigned scale = 255u / ((1u << f.depth) - 1);  // 255, 85 or 17
                for (uint32_t i = 0; i < count; ++i, out += step)
                    out[0] = out[1] = out[2] = static_cast<uint8_t>(PackedSample(in, i, f.depth) * scale);
            }
            return true;
        default: {  // indexed
            const uint32_t entries = f.palette ? f.palette->n_entries : 0;
            for (uint32_t i = 0; i < count; ++i, out += step) {
                const unsigned index = PackedSample(in, i, f.depth);
                if (index >= entries) {
                    *badIndex = index;
                    return false;
                }
                const spng_plte_entry& e = f.palette->entries[index];
                out[0] = e.blue;
                out[1] = e.green;
                out[2] = e.red;
            }
            return true;
        }
    }
}

// The header of the file attached to ctx, and every check on its size, before anything is
// allocated; name stands for the file in messages.
bool DecodeHeader(spng_ctx* ctx, const Source& source, const std::string& name, spng_ihdr& ihdr, ErrorSink& errors) {
    const char* n = name.c_str();
    if (const int error = spng_get_ihdr(ctx, &ihdr)) {
        const std::string first = source.FirstChunkType();
        if (error != SPNG_ESIGNATURE && !first.empty() && first != kHeaderType) {
            const bool named = std::all_of(first.begin(), first.end(),
                                           [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
            errors.Report(named ? FormatText("'%s' is damaged: its first chunk is %s, not the header (IHDR)", n,
                                             first.c_str())
                                : FormatText("'%s' is damaged: its first chunk is not the header (IHDR)", n));
        } else {
            errors.Report(RefusalText(name, error));
        }
        return false;
    }
    // The header has been read and checked by the library; the size is known from here on.
    int64_t bytes = 0;
    if (ihdr.width > INT32_MAX || ihdr.height > INT32_MAX || !PixelBlockBytes(ihdr.width, ihdr.height, bytes)) {
        errors.Report(FormatText("'%s' is too large: %u x %u pixels", n, ihdr.width, ihdr.height));
        return false;
    }
    if (std::string message; !WithinPixelLimit(name, ihdr.width, ihdr.height, message)) {
        errors.Report(message);
        return false;
    }
    // The decoder holds rows of the file's own samples, up to 8 bytes a pixel: a row that no
    // block can hold is refused here, before the library takes memory for it.
    const uint64_t scanlineBytes = SampleFormat{ihdr.color_type, ihdr.bit_depth, nullptr}.ScanlineBytes(ihdr.width);
    if (scanlineBytes > uint64_t{platform::kMaxPixelBlockBytes}) {
        errors.Report(FormatText("'%s' is too wide: one row of its samples takes %llu bytes, more than the %lld bytes "
                                 "a block of memory may hold",
                                 n, static_cast<unsigned long long>(scanlineBytes),
                                 static_cast<long long>(platform::kMaxPixelBlockBytes)));
        return false;
    }
    return true;
}

// One decoding from source, attached to ctx; name stands for the file in messages.
bool Decode(spng_ctx* ctx, Source& source, const std::string& name, ImageBuffer& image, ErrorSink& errors) {
    const char* n = name.c_str();
    spng_ihdr ihdr = {};
    if (!DecodeHeader(ctx, source, name, ihdr, errors)) return false;
    int64_t bytes = 0;
    PixelBlockBytes(ihdr.width, ihdr.height, bytes);
    SampleFormat format{ihdr.color_type, ihdr.bit_depth, nullptr};
    const uint64_t scanlineBytes = format.ScanlineBytes(ihdr.width);
    const int32_t width = static_cast<int32_t>(ihdr.width);
    const int32_t height = static_cast<int32_t>(ihdr.height);

    spng_plte palette = {};
    if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
        if (int error = spng_get_plte(ctx, &palette)) {
            errors.Report(RefusalText(name, error == SPNG_ECHUNKAVAIL ? SPNG_ENOPLTE : error));
            return false;
        }
        format.palette = &palette;
    }
    // The library reads the first piece of the image data here: a file cut inside it has pixel
    // data, but no whole row.
    int error = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE);
    const bool started = error == 0;
    if (!started && !(IsEndOfData(error) && source.ReachedImageData())) {
        errors.Report(RefusalText(name, error));
        return false;
    }

    platform::PixelBlock block = platform::PixelBlock::Allocate(bytes);
    platform::PixelBlock scanline = platform::PixelBlock::Allocate(static_cast<int64_t>(scanlineBytes));
    if (!block || !scanline) {
        errors.Report(AllocationFailureMessage("'" + name + "'", width, height));
        return false;
    }
    // The chunks before the image data have been read: the photo data is all there.
    PhotoData taken = source.TakePhotoData();
    const int orientation = taken.orientation;
    const SharedPhotoData photo = Keep(std::move(taken));
    uint8_t* data = block.data();
    const int64_t stride = RowStride(width);
    const bool interlaced = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    // Interlaced passes fill each row a few pixels at a time, so every row starts black; plain
    // rows are written whole and only their padding needs clearing. Rows still to be turned
    // upright are not final: the turned picture is published whole.
    if (interlaced) std::memset(data, 0, static_cast<size_t>(bytes));
    RowFeed* feed = interlaced || orientation != kTopLeft ? nullptr : RowFeed::Current();
    if (feed) feed->Begin(data, height, width, photo);

    int32_t rowsDone = 0;  // plain rows decoded, from the top
    while (started) {
        spng_row_info info = {};
        error = spng_get_row_info(ctx, &info);
        if (error) break;
        if (info.pass < 0 || info.pass > 6 || info.row_num >= ihdr.height) {
            error = SPNG_EINTERNAL;  // never from the library: no row outside the block is written
            break;
        }
        error = spng_decode_scanline(ctx, scanline.data(), static_cast<size_t>(scanlineBytes));
        if (error != 0 && error != SPNG_EOI) break;
        uint32_t first = 0, stepPixels = 1;
        if (interlaced) {
            first = kPassColumnStart[info.pass];
            stepPixels = kPassColumnStep[info.pass];
        }
        const uint32_t count = first < ihdr.width ? (ihdr.width - first + stepPixels - 1) / stepPixels : 0;
        uint8_t* row = data + int64_t{info.row_num} * stride;
        unsigned badIndex = 0;
        if (!ConvertScanline(format, scanline.data(), count, row + 3 * int64_t{first}, 3 * int64_t{stepPixels},
                             &badIndex)) {
            if (feed) feed->Fail(std::move(block));
            errors.Report(FormatText("'%s' is damaged: a pixel's palette index %u lies past the %u colours of its palette",
                                     n, badIndex, palette.n_entries));
            return false;
        }
        if (!interlaced) {
            std::memset(row + 3 * int64_t{width}, 0, static_cast<size_t>(stride - 3 * int64_t{width}));
            rowsDone = static_cast<int32_t>(info.row_num) + 1;
            if (feed) feed->Rows(rowsDone);
        }
        if (error == SPNG_EOI) break;
    }
    if (error == SPNG_EOI) {
        // The last IDAT chunk's checksum comes after the data the rows needed: reading the chunks
        // that follow checks it. A file that ends there, without its end chunk, lacks no pixels.
        const int after = spng_decode_chunks(ctx);
        if (after == SPNG_ECHUNK_CRC) {
            errors.Report(RefusalText(name, after));
            return false;
        }
        return HandOver(height, width, std::move(block), image, photo);
    }
    if (!IsEndOfData(error)) {
        if (feed) feed->Fail(std::move(block));
        errors.Report(RefusalText(name, error));
        return false;
    }
    // The file ends inside its image data: the rows it has are kept, the rest stay black.
    if (!interlaced)
        std::memset(data + rowsDone * stride, 0, static_cast<size_t>((height - rowsDone) * stride));
    errors.Report(FormatText("'%s' ends before its pixels do (the missing pixels are black)", n));
    return HandOver(height, width, std::move(block), image, photo);
}

// Decodes from source with the limits every read has, into image or, with image nullptr, its
// header alone into size; name stands for the file in messages.
bool DecodeFrom(Source& source, const std::string& name, ImageBuffer* image, ImageSize* size, ErrorSink& errors) {
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    if (!ctx) {
        errors.Report("memory allocation error");
        return false;
    }
    spng_set_chunk_limits(ctx.get(), kPngMaxChunkBytes, kPngMaxChunkCache);
    // A critical chunk with a wrong checksum is refused; an ancillary one is dropped.
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_png_stream(ctx.get(), Source::Read, &source);
    if (image) {
        ImageBuffer read;
        if (!Decode(ctx.get(), source, name, read, errors) ||
            !TurnUprightForRead(read, OrientationOf(read.photo), name, errors))
            return false;
        *image = std::move(read);
        return true;
    }
    spng_ihdr ihdr = {};
    if (!DecodeHeader(ctx.get(), source, name, ihdr, errors)) return false;
    // The chunks up to the image data, for the orientation; what they lack is the read's to say.
    spng_decode_chunks(ctx.get());
    const int orientation = source.TakePhotoData().orientation;
    const bool swap = SwapsSides(orientation);
    size->width = static_cast<int32_t>(swap ? ihdr.height : ihdr.width);
    size->height = static_cast<int32_t>(swap ? ihdr.width : ihdr.height);
    size->orientation = orientation;
    return true;
}

// A file read as DecodeFrom reads.
bool DecodeFile(const std::string& path, ImageBuffer* image, ImageSize* size, ErrorSink& errors) {
    const platform::UniqueFile file(platform::OpenForRead(path));
    if (!file) {
        errors.Report(platform::OpenFailureMessage("couldn't open ", path, "", errno));
        return false;
    }
    Source source(file.get());
    return DecodeFrom(source, path, image, size, errors);
}

}  // namespace
}  // namespace png

bool InfoPng(const std::string& path, ImageSize& size, ErrorSink& errors) {
    return png::DecodeFile(path, nullptr, &size, errors);
}

bool ReadPng(const std::string& path, ImageBuffer& image, ErrorSink& errors) {
    return png::DecodeFile(path, &image, nullptr, errors);
}

bool DecodePng(const uint8_t* data, size_t size, const std::string& name, ImageBuffer& image, ErrorSink& errors) {
    png::Source source(data, size);
    return png::DecodeFrom(source, name, &image, nullptr, errors);
}

}  // namespace vx::image
