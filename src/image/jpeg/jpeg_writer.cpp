#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "image/exif/exif_editor.h"
#include "image/format_text.h"
#include "image/image_buffer.h"
#include "image/jpeg/jpeg_error.h"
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
void StartCoding(j_compress_ptr cinfo, JDIMENSION width, JDIMENSION height, const JpegCoding& coding) {
    cinfo->image_width = width;
    cinfo->image_height = height;
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_EXT_BGR;
    // The defaults: quality 75, YCbCr, baseline, JFIF marker, chroma sampled 2 x 2.
    jpeg_set_defaults(cinfo);
    cinfo->comp_info[0].h_samp_factor = coding.lumaH;
    cinfo->comp_info[0].v_samp_factor = coding.lumaV;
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

}  // namespace

void AbandonJpegCodingAfterRowsForTest(int64_t rows) { g_abandonAfterRows = rows; }

void EncodedImage::reset() {
    std::free(data);
    data = nullptr;
    size = 0;
}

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
                StartCoding(&c.cinfo, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), coding);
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

bool EncodeJpegCoded(int32_t height, int32_t width, const JpegRowSource& rowAt, const JpegCoding& coding,
                     EncodedImage& out) {
    out.reset();
    int64_t bytes = 0;
    if (!PixelBlockBytes(width, height, bytes)) return false;
    Compressor c;
    GrowingDestination destination;
    const int64_t abandonAfter = g_abandonAfterRows.load();
    const auto rowOrStop = [&](int64_t r) -> const uint8_t* {
        return abandonAfter > 0 && r >= abandonAfter ? nullptr : rowAt(r);
    };
    bool complete = false;
    const bool ran = jpeg::Guarded(c.err, [&] {
        jpeg_create_compress(&c.cinfo);
        c.cinfo.dest = &destination.pub;
        StartCoding(&c.cinfo, static_cast<JDIMENSION>(width), static_cast<JDIMENSION>(height), coding);
        complete = CodeRows(&c.cinfo, rowOrStop);
    });
    if (!ran || !complete) return false;
    out.data = std::exchange(destination.data, nullptr);
    out.size = destination.size;
    return true;
}

bool WriteEncodedJpeg(const std::string& path, const EncodedImage& encoded, ErrorSink& errors) {
    return WriteThroughTemporary(path, errors, [&](FILE* file) -> std::string {
        if (std::fwrite(encoded.data, 1, encoded.size, file) != encoded.size || std::fflush(file) != 0 ||
            std::ferror(file))
            return FileWriteErrorText();
        return "";
    });
}

}  // namespace vx::image
