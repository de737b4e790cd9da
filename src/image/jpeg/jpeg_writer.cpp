#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "image/exif/exif_editor.h"
#include "image/format_text.h"
#include "image/image_buffer.h"
#include "image/jpeg/jpeg_error.h"
#include "image/jpeg/jpeg_file.h"
#include "image/jpeg/jpeg_format.h"
#include "image/temporary_write.h"
#include "platform/safe_file_writer.h"

namespace vx::image {
namespace {

class Compressor {
public:
    Compressor() { jpeg::Install(err); cinfo.err = &err.pub; }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    jpeg_compress_struct cinfo = {};
    jpeg::ErrorManager err;
};

constexpr int kRowsPerCall = kJpegRowsHeld;

// Sets up the image and the coding parameters, starts the coding and writes the segments of the
// photo data; the destination is the caller's. Called under Guarded: plain data only.
// restartMcuRows: a restart marker after every that many MCU rows (0: none).
void StartCoding(j_compress_ptr cinfo, JDIMENSION width, JDIMENSION height, const JpegCoding& coding,
                 int restartMcuRows = 0) {
    cinfo->image_width = width;
    cinfo->image_height = height;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_EXT_BGR;
    // The defaults: quality 75, YCbCr, baseline, JFIF marker, chroma sampled 2 x 2.
    jpeg_set_defaults(cinfo);
    cinfo->comp_info[0].h_samp_factor = coding.lumaH;
    cinfo->comp_info[0].v_samp_factor = coding.lumaV;
    cinfo->restart_in_rows = restartMcuRows;
    // An Exif file starts with its APP1 segment; it has no JFIF header.
    if (!coding.exif.empty()) cinfo->write_JFIF_header = FALSE;
    jpeg_start_compress(cinfo, TRUE);
    if (!coding.exif.empty())
        jpeg_write_marker(cinfo, JPEG_APP0 + 1, coding.exif.data(), static_cast<unsigned>(coding.exif.size()));
    if (!coding.icc.empty()) jpeg_write_icc_profile(cinfo, coding.icc.data(), static_cast<unsigned>(coding.icc.size()));
    for (const std::vector<uint8_t>& segment : coding.segments)
        jpeg_write_marker(cinfo, segment[1], segment.data() + 4, static_cast<unsigned>(segment.size() - 4));
}

// Hands the library every row that rowAt gives, then finishes; false when rowAt gave nullptr
// (the coding is then left unfinished). The library reads blue-green-red rows in place and never
// writes to them; the padding after the 3 × width bytes of a row is not read. Called under
// Guarded: rowAt must not leave an object with a destructor alive across the library's calls.
template <class RowAt>
bool CodeRows(j_compress_ptr cinfo, const RowAt& rowAt) {
    JSAMPROW rows[kRowsPerCall];
    while (cinfo->next_scanline < cinfo->image_height) {
        const int n = static_cast<int>(std::min<JDIMENSION>(kRowsPerCall, cinfo->image_height - cinfo->next_scanline));
        for (int i = 0; i < n; ++i) {
            const uint8_t* row = rowAt(int64_t{cinfo->next_scanline} + i);
            if (!row) return false;
            rows[i] = const_cast<JSAMPROW>(row);
        }
        jpeg_write_scanlines(cinfo, rows, n);
    }
    // Flushes the destination and raises an error when a write failed.
    jpeg_finish_compress(cinfo);
    return true;
}

// The library's own text for a failed write to its file destination, for bytes coded in memory
// and written afterwards.
std::string FileWriteErrorText() {
    jpeg_error_mgr err;
    jpeg_compress_struct cinfo = {};
    cinfo.err = jpeg_std_error(&err);
    err.msg_code = JERR_FILE_WRITE;
    char text[JMSG_LENGTH_MAX] = {};
    (*err.format_message)(reinterpret_cast<j_common_ptr>(&cinfo), text);
    return text;
}

// A destination in memory that the coding owns. The library's own memory destination frees its
// buffer when it grows it and hands back the new one only when the coding finishes, so an
// abandoned coding would leave the caller a freed pointer; here the current buffer is always
// known, and the caller frees it whether or not the coding finished.
struct GrowingDestination {
    jpeg_destination_mgr pub;  // first member: the library's pointer to it leads back to the whole
    unsigned char* data = nullptr;  // from malloc
    size_t capacity = 0;
    size_t size = 0;  // bytes complete, set when the coding finishes

    static constexpr size_t kFirstCapacity = 64 * 1024;

    GrowingDestination() {
        pub.init_destination = Init;
        pub.empty_output_buffer = Grow;
        pub.term_destination = Term;
        pub.next_output_byte = nullptr;
        pub.free_in_buffer = 0;
    }
    ~GrowingDestination() { std::free(data); }
    GrowingDestination(const GrowingDestination&) = delete;
    GrowingDestination& operator=(const GrowingDestination&) = delete;

    static GrowingDestination& Of(j_compress_ptr cinfo) { return *reinterpret_cast<GrowingDestination*>(cinfo->dest); }

    static void Init(j_compress_ptr cinfo) {
        GrowingDestination& d = Of(cinfo);
        if (!d.data) {
            d.data = static_cast<unsigned char*>(std::malloc(kFirstCapacity));
            if (!d.data) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
            d.capacity = kFirstCapacity;
        }
        d.size = 0;
        d.pub.next_output_byte = d.data;
        d.pub.free_in_buffer = d.capacity;
    }

    // Called when the buffer is full: the whole buffer holds data.
    static boolean Grow(j_compress_ptr cinfo) {
        GrowingDestination& d = Of(cinfo);
        const size_t used = d.capacity;
        void* grown = used <= SIZE_MAX / 2 ? std::realloc(d.data, used * 2) : nullptr;
        if (!grown) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
        d.data = static_cast<unsigned char*>(grown);
        d.capacity = used * 2;
        d.pub.next_output_byte = d.data + used;
        d.pub.free_in_buffer = d.capacity - used;
        return TRUE;
    }

    static void Term(j_compress_ptr cinfo) {
        GrowingDestination& d = Of(cinfo);
        d.size = d.capacity - d.pub.free_in_buffer;
    }
};

// Test hook: the coding of EncodeJpeg is abandoned once it has asked for this many rows (0: off).
std::atomic<int64_t> g_abandonAfterRows{0};
// Test hook: every coding of a whole picture puts restart markers where its strips would meet.
std::atomic<bool> g_stripRestarts{false};

// The MCU rows of a strip for a height × width picture with these luma sampling factors; 0: the
// picture is not coded in strips.
int64_t StripMcuRows(int32_t height, int32_t width, int lumaH, int lumaV) {
    if (height <= 0 || width <= 0) return 0;
    const int64_t mcuRows = (int64_t{height} + 8 * lumaV - 1) / (8 * lumaV);
    const int64_t mcusPerRow = (int64_t{width} + 8 * lumaH - 1) / (8 * lumaH);
    if (mcuRows < 2) return 0;
    const int64_t stripMcuRows = (mcuRows + kJpegStrips - 1) / kJpegStrips;
    // The restart interval is a 16-bit count of MCUs.
    return stripMcuRows * mcusPerRow <= 0xFFFF ? stripMcuRows : 0;
}

// The restart markers of a whole picture's coding, in MCU rows (0: none).
int RestartMcuRows(int32_t height, int32_t width, const JpegCoding& coding) {
    return coding.restartsAtStrips || g_stripRestarts.load()
               ? static_cast<int>(StripMcuRows(height, width, coding.lumaH, coding.lumaV))
               : 0;
}

}  // namespace

void AbandonJpegCodingAfterRowsForTest(int64_t rows) { g_abandonAfterRows = rows; }
void CodeJpegWithStripRestartsForTest(bool on) { g_stripRestarts = on; }

namespace {

// Writes the file from the rows rowAt gives (it must give every row).
template <class RowAt>
bool WriteRowsCoded(const std::string& path, int32_t height, int32_t width, const RowAt& rowAt,
                    const JpegCoding& coding, ErrorSink& errors) {
    // The data goes to a temporary file that replaces the old one only once it is complete.
    return WriteThroughTemporary(path, errors, [&](FILE* file) -> std::string {
        Compressor c;
        if (jpeg::Guarded(c.err, [&] {
                jpeg_create_compress(&c.cinfo);
                jpeg_stdio_dest(&c.cinfo, file);
                StartCoding(&c.cinfo, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), coding,
                            RestartMcuRows(height, width, coding));
                CodeRows(&c.cinfo, rowAt);
            }))
            return "";
        return c.err.text;
    });
}

bool NoImageToWrite(const std::string& path, int32_t height, int32_t width, ErrorSink& errors) {
    errors.Report(FormatText("Error writing '%s': no image of %d x %d pixels to write", path.c_str(), width, height));
    return false;
}

}  // namespace

JpegCoding CodingOf(int32_t height, int32_t width, const WriteOptions& options) {
    JpegCoding coding;
    // Neighbouring rows of a Composite belong to different frames: a chroma sample spanning two
    // of them would carry the colours of one frame into the other. Chroma is halved across a row
    // only (luma 2 x 1, chroma 1 x 1), so each chroma sample stays within one row of one frame.
    // A Composite holds two frames in a pattern: a colour sample spanning pixels of both would
    // carry the colours of one frame into the other. The luma's sampling factors say how many
    // pixels one chroma sample covers (the chroma components keep 1 x 1): 2 x 1 keeps a sample
    // within one row, 1 x 2 within one column, 1 x 1 within one pixel.
    coding.lumaH = options.chroma == ChromaSampling::k2x2 || options.chroma == ChromaSampling::k2x1 ? 2 : 1;
    coding.lumaV = options.chroma == ChromaSampling::k2x2 || options.chroma == ChromaSampling::k1x2 ? 2 : 1;
    coding.restartsAtStrips = options.inStrips;
    if (const PhotoData* photo = options.photo.get()) {
        std::string why;
        if (!photo->exif.empty() && width > 0 && height > 0 &&
            !exif::EditExif(photo->exif, static_cast<uint32_t>(width), static_cast<uint32_t>(height), coding.exif, why))
            coding.exif.clear();
        coding.icc = photo->icc;
        coding.photo = options.photo;
    }
    return coding;
}

bool WriteJpeg(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels,
               ErrorSink& errors, const WriteOptions& options) {
    int64_t bytes = 0;
    if (!PixelBlockBytes(width, height, bytes) || (bytes > 0 && !pixels))
        return NoImageToWrite(path, height, width, errors);
    const int64_t stride = RowStride(width);
    return WriteRowsCoded(path, height, width, [&](int64_t r) { return pixels + r * stride; },
                          CodingOf(height, width, options), errors);
}

bool WriteJpegCoded(const std::string& path, int32_t height, int32_t width, const JpegRowSource& rowAt,
                    const JpegCoding& coding, ErrorSink& errors) {
    int64_t bytes = 0;
    if (!PixelBlockBytes(width, height, bytes)) return NoImageToWrite(path, height, width, errors);
    return WriteRowsCoded(path, height, width, rowAt, coding, errors);
}

bool EncodeJpeg(int32_t height, int32_t width, const JpegRowSource& rowAt, const WriteOptions& options,
                EncodedImage& out) {
    return EncodeJpegCoded(height, width, rowAt, CodingOf(height, width, options), out);
}

namespace {

// Codes a height × width picture into out from rows top.. of rowAt (the test hook counts those).
bool EncodeRows(int32_t height, int32_t width, int64_t top, const RowSource& rowAt, const JpegCoding& coding,
                int restartMcuRows, EncodedImage& out) {
    out.reset();
    int64_t bytes = 0;
    if (!PixelBlockBytes(width, height, bytes)) return false;
    Compressor c;
    GrowingDestination destination;
    const int64_t abandonAfter = g_abandonAfterRows.load();
    const auto rowOrStop = [&](int64_t r) -> const uint8_t* {
        return abandonAfter > 0 && top + r >= abandonAfter ? nullptr : rowAt(top + r);
    };
    bool complete = false;
    const bool ran = jpeg::Guarded(c.err, [&] {
        jpeg_create_compress(&c.cinfo);
        c.cinfo.dest = &destination.pub;
        StartCoding(&c.cinfo, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), coding, restartMcuRows);
        complete = CodeRows(&c.cinfo, rowOrStop);
    });
    if (!ran || !complete) return false;
    out.data = std::exchange(destination.data, nullptr);
    out.size = destination.size;
    return true;
}

// The places in a coded picture that the join needs: its head, and its entropy-coded data up to
// the closing EOI.
struct PictureMap {
    jpeg::ScanHead head;
    size_t dataEnd = 0;
};

bool MapPicture(const EncodedImage& picture, PictureMap& map) {
    const unsigned char* p = picture.data;
    const size_t n = picture.size;
    if (!p || n < 4 || p[n - 2] != jpeg::kMarkerPrefix || p[n - 1] != jpeg::kEoi ||
        !jpeg::FindScanHead(p, n, map.head))
        return false;
    map.dataEnd = n - 2;
    return map.head.data <= map.dataEnd;
}

}  // namespace

bool EncodeJpegCoded(int32_t height, int32_t width, const JpegRowSource& rowAt, const JpegCoding& coding,
                     EncodedImage& out) {
    return EncodeRows(height, width, 0, rowAt, coding, RestartMcuRows(height, width, coding), out);
}

int32_t JpegStripRows(int32_t height, int32_t width, const WriteOptions& options) {
    const JpegCoding sampling = CodingOf(0, 0, {.chroma = options.chroma});
    return static_cast<int32_t>(StripMcuRows(height, width, sampling.lumaH, sampling.lumaV) * 8 * sampling.lumaV);
}

bool EncodeJpegStrip(int32_t height, int32_t width, int32_t top, int32_t rows, const RowSource& rowAt,
                     const WriteOptions& options, EncodedImage& out) {
    // The photo data goes into the head, which is the first strip's; the others need their
    // entropy-coded data alone.
    JpegCoding coding = CodingOf(height, width, options);
    if (top > 0) {
        coding.exif.clear();
        coding.icc = {};
        coding.photo.reset();
        coding.segments.clear();
    }
    return EncodeRows(rows, width, top, rowAt, coding, 0, out);
}

bool JoinJpegStrips(int32_t pictureHeight, int32_t width, int32_t stripRows, std::span<const EncodedImage> strips,
                    EncodedImage& out) {
    out.reset();
    if (strips.empty() || stripRows <= 0 || pictureHeight <= 0 || pictureHeight > 0xFFFF) return false;
    std::vector<PictureMap> maps(strips.size());
    if (strips.size() != static_cast<size_t>((int64_t{pictureHeight} + stripRows - 1) / stripRows)) return false;
    size_t total = 0;
    for (size_t k = 0; k < strips.size(); ++k) {
        if (!MapPicture(strips[k], maps[k])) return false;
        const unsigned char* h = strips[k].data + maps[k].head.sofHeight;
        const int64_t rows = std::min<int64_t>(stripRows, pictureHeight - int64_t{stripRows} * static_cast<int64_t>(k));
        if ((h[0] << 8 | h[1]) != rows) return false;
        total += (k == 0 ? maps[k].head.data : 0) + (maps[k].dataEnd - maps[k].head.data) + 2;
    }
    // The restart interval in MCUs, the MCU's size from the luma's sampling factors in strip 0's
    // frame header, which holds after the height: width (2), components (1), then 3 bytes per
    // component, the luma's first: its id, then its sampling factors.
    const unsigned char* head = strips[0].data;
    const size_t height = maps[0].head.sofHeight;
    const unsigned components = head[height + 4];
    if (components == 0 || height + 5 + 3 * components > maps[0].head.sos) return false;
    const unsigned lumaH = head[height + 6] >> 4, lumaV = head[height + 6] & 15;
    if (lumaH == 0 || lumaV == 0 || stripRows % (8 * lumaV) != 0) return false;
    const int64_t mcusPerRow = (int64_t{width} + 8 * lumaH - 1) / (8 * lumaH);
    const int64_t interval = mcusPerRow * (stripRows / (8 * lumaV));
    if (interval > 0xFFFF) return false;
    constexpr size_t kDriBytes = jpeg::kSegmentHeaderBytes + 2;
    auto* data = static_cast<unsigned char*>(std::malloc(total + kDriBytes));
    if (!data) return false;
    unsigned char* at = data;
    const auto put = [&](const unsigned char* from, size_t n) {
        std::memcpy(at, from, n);
        at += n;
    };
    put(head, maps[0].head.sos);
    data[height] = static_cast<unsigned char>(pictureHeight >> 8);
    data[height + 1] = static_cast<unsigned char>(pictureHeight & 0xFF);
    const unsigned char dri[kDriBytes] = {jpeg::kMarkerPrefix, jpeg::kDri, 0x00, 0x04,
                                          static_cast<unsigned char>(interval >> 8),
                                          static_cast<unsigned char>(interval & 0xFF)};
    put(dri, kDriBytes);
    put(head + maps[0].head.sos, maps[0].head.data - maps[0].head.sos);
    for (size_t k = 0; k < strips.size(); ++k) {
        if (k > 0) {
            const unsigned char rst[2] = {jpeg::kMarkerPrefix, static_cast<unsigned char>(jpeg::kRst0 + (k - 1) % 8)};
            put(rst, 2);
        }
        put(strips[k].data + maps[k].head.data, maps[k].dataEnd - maps[k].head.data);
    }
    const unsigned char eoi[2] = {jpeg::kMarkerPrefix, jpeg::kEoi};
    put(eoi, 2);
    out.data = data;
    out.size = static_cast<unsigned long>(at - data);
    return true;
}

const StripCoder kJpegStripCoder = {JpegStripRows, EncodeJpegStrip, JoinJpegStrips};

bool WriteEncodedJpeg(const std::string& path, const EncodedImage& encoded, ErrorSink& errors) {
    return WriteThroughTemporary(path, errors, [&](FILE* file) -> std::string {
        if (std::fwrite(encoded.data, 1, encoded.size, file) != encoded.size || std::fflush(file) != 0 ||
            std::ferror(file))
            return FileWriteErrorText();
        return "";
    });
}

}  // namespace vx::image
