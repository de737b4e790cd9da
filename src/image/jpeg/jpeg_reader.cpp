#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "image/exif/exif_reader.h"
#include "image/format_text.h"
#include "image/image_buffer.h"
#include "image/jpeg/jpeg_error.h"
#include "image/jpeg/jpeg_file.h"
#include "image/jpeg/jpeg_format.h"
#include "image/orientation.h"
#include "image/read_threads.h"
#include "image/row_feed.h"
#include "platform/file_handle.h"
#include "platform/fs.h"

namespace vx::image {
namespace {

class Decompressor {
public:
    Decompressor() { jpeg::Install(err); cinfo.err = &err.pub; }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }  // also abandons an unfinished decode
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    jpeg_decompress_struct cinfo = {};
    jpeg::ErrorManager err;
    jpeg::ScanLimit scans;
};

// Most rows one jpeg_read_scanlines call hands out; the library never asks for more than a few.
constexpr int kRowsPerCall = 16;

// The photo data of a picture's head, gathered while the library walks its markers: the first
// APP1 segment that holds Exif, and the chunks of an ICC profile, which APP2 segments carry
// numbered (a profile larger than a segment is cut into up to 255 of them). No more than
// kMaxIccProfileBytes of chunks are kept: a file of many large APP2 segments costs nothing.
struct HeadData {
    std::vector<uint8_t> exif;
    bool haveExif = false;
    struct IccChunk {
        uint8_t number = 0, count = 0;
        std::vector<uint8_t> bytes;
    };
    std::vector<IccChunk> icc;
    size_t iccBytes = 0;
    bool iccDropped = false;

    // The profile, its chunks joined in their numbered order; empty unless the chunks are all
    // there, each once, and agree on their count.
    std::vector<uint8_t> Profile() const {
        if (iccDropped || icc.empty() || icc.size() != icc.front().count) return {};
        std::vector<const IccChunk*> byNumber(icc.size(), nullptr);
        for (const IccChunk& c : icc) {
            if (c.count != icc.front().count || c.number < 1 || c.number > c.count || byNumber[c.number - 1]) return {};
            byNumber[c.number - 1] = &c;
        }
        std::vector<uint8_t> profile;
        profile.reserve(iccBytes);
        for (const IccChunk* c : byNumber) profile.insert(profile.end(), c->bytes.begin(), c->bytes.end());
        return profile;
    }
};

constexpr std::string_view kIccId{"ICC_PROFILE\0", 12};
constexpr size_t kIccChunkHeader = kIccId.size() + 2;  // the identifier, the chunk's number and the count

// Reads the next n bytes of a marker segment into out, or passes over them (out nullptr). The
// sources here never suspend: past the end of the data they give an end marker, as the library
// expects a source to.
void SegmentBytes(j_decompress_ptr cinfo, uint8_t* out, size_t n) {
    jpeg_source_mgr* src = cinfo->src;
    while (n > 0) {
        if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(cinfo);
        const size_t k = std::min(n, src->bytes_in_buffer);
        if (out) {
            std::memcpy(out, src->next_input_byte, k);
            out += k;
        }
        src->next_input_byte += k;
        src->bytes_in_buffer -= k;
        n -= k;
    }
}

// The payload bytes of the segment whose marker the library has just read (a length below 2,
// as the library takes it, has none).
size_t PayloadLength(j_decompress_ptr cinfo) {
    uint8_t length[2];
    SegmentBytes(cinfo, length, 2);
    const size_t total = size_t{length[0]} << 8 | length[1];
    return total < 2 ? 0 : total - 2;
}

bool Resized(std::vector<uint8_t>& bytes, size_t n) noexcept {
    try {
        bytes.resize(n);
        return true;
    } catch (...) {
        return false;
    }
}

// The marker processors of APP1 and APP2 (the library passes over other APPn segments itself).
// They are called by the library, under Guarded: nothing here may throw.
boolean TakeApp1(j_decompress_ptr cinfo) {
    HeadData& head = *static_cast<HeadData*>(cinfo->client_data);
    size_t left = PayloadLength(cinfo);
    const size_t idBytes = exif::kExifId.size();
    if (!head.haveExif && left >= idBytes) {
        uint8_t id[exif::kExifId.size()];
        SegmentBytes(cinfo, id, idBytes);
        left -= idBytes;
        if (std::memcmp(id, exif::kExifId.data(), idBytes) == 0 && Resized(head.exif, idBytes + left)) {
            std::memcpy(head.exif.data(), id, idBytes);
            SegmentBytes(cinfo, head.exif.data() + idBytes, left);
            left = 0;
            head.haveExif = true;
        }
    }
    SegmentBytes(cinfo, nullptr, left);
    return TRUE;
}

boolean TakeApp2(j_decompress_ptr cinfo) {
    HeadData& head = *static_cast<HeadData*>(cinfo->client_data);
    size_t left = PayloadLength(cinfo);
    if (left >= kIccChunkHeader && !head.iccDropped) {
        uint8_t id[kIccChunkHeader];
        SegmentBytes(cinfo, id, kIccChunkHeader);
        left -= kIccChunkHeader;
        if (std::memcmp(id, kIccId.data(), kIccId.size()) == 0) {
            bool kept = head.iccBytes + left <= kMaxIccProfileBytes && head.icc.size() < 255;
            if (kept) {
                try {
                    head.icc.push_back({id[kIccId.size()], id[kIccId.size() + 1], {}});
                } catch (...) {
                    kept = false;
                }
            }
            if (kept && Resized(head.icc.back().bytes, left)) {
                SegmentBytes(cinfo, head.icc.back().bytes.data(), left);
                head.iccBytes += left;
                left = 0;
            } else {
                head.iccDropped = true;
            }
        }
    }
    SegmentBytes(cinfo, nullptr, left);
    return TRUE;
}

// What the head read gives: the photo data and the orientation its Exif states.
PhotoData PhotoDataOf(HeadData& head) {
    PhotoData photo;
    photo.icc = head.Profile();
    if (head.haveExif) {
        exif::ExifInfo info;
        if (exif::ReadExif(head.exif, info) && info.orientation >= kTopLeft && info.orientation <= kLeftBottom)
            photo.orientation = info.orientation;
        photo.exif = std::move(head.exif);
    }
    return photo;
}

// A short file may claim a huge image: once the data has ended, a single-scan Huffman file
// decodes to zero blocks, so after a few iMCU rows every further row is the same. Rather than
// run the library over hundreds of millions of such rows, the last one is repeated when a whole
// iMCU row of output has come out identical.
class EndedData {
public:
    explicit EndedData(j_decompress_ptr cinfo)
        : m_err(reinterpret_cast<const jpeg::ErrorManager*>(cinfo->err)),
          m_zeroAfterEnd(!cinfo->progressive_mode && !cinfo->arith_code &&
                         cinfo->comps_in_scan == cinfo->num_components),
          m_iMcuRows(static_cast<JDIMENSION>(cinfo->max_v_samp_factor * DCTSIZE)) {}

    // Rows [0, done) of a block of total rows are decoded: true when the rest has been filled
    // with the last of them.
    bool Filled(uint8_t* block, int64_t stride, size_t rowBytes, JDIMENSION done, JDIMENSION total) {
        if (!m_zeroAfterEnd || !m_err->dataEnded) return false;
        if (!m_ended) {
            m_ended = true;
            m_endedAt = done;
        }
        if (done < m_endedAt + 3 * m_iMcuRows || done >= total || done < m_iMcuRows) return false;
        const uint8_t* last = block + (done - 1) * stride;
        for (JDIMENSION r = done - m_iMcuRows; r + 1 < done; ++r)
            if (std::memcmp(block + r * stride, last, rowBytes) != 0) return false;
        for (JDIMENSION r = done; r < total; ++r) std::memcpy(block + r * stride, last, static_cast<size_t>(stride));
        return true;
    }

private:
    const jpeg::ErrorManager* m_err;
    bool m_zeroAfterEnd;
    JDIMENSION m_iMcuRows;
    JDIMENSION m_endedAt = 0;
    bool m_ended = false;
};

// Decodes every scanline into the block, first scanline to row 0; the rows above kept (already
// final, and published: another thread may be reading them) go to scratch instead, which holds
// kRowsPerCall rows of stride bytes. Called under Guarded: plain data only.
void DecodeRows(j_decompress_ptr cinfo, uint8_t* block, int64_t stride, RowFeed* feed, JDIMENSION kept = 0,
                uint8_t* scratch = nullptr) {
    JSAMPROW rows[kRowsPerCall];
    // The library converts to blue-green-red itself and writes each row in place.
    const int batch = std::clamp(cinfo->rec_outbuf_height, 1, kRowsPerCall);
    const size_t rowBytes = size_t{3} * cinfo->output_width;
    const size_t padding = static_cast<size_t>(stride) - rowBytes;
    EndedData ended(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        const int n = static_cast<int>(std::min<JDIMENSION>(batch, cinfo->output_height - cinfo->output_scanline));
        for (int i = 0; i < n; ++i) {
            const JDIMENSION r = cinfo->output_scanline + static_cast<JDIMENSION>(i);
            rows[i] = r < kept ? scratch + i * stride : block + r * stride;
        }
        const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, n);
        if (got == 0) break;  // only a suspending source returns 0
        // The library writes the pixels only; the padding is cleared while the rows are in cache.
        if (padding)
            for (JDIMENSION i = 0; i < got; ++i) std::memset(rows[i] + rowBytes, 0, padding);
        if (feed) feed->Rows(cinfo->output_scanline);
        if (ended.Filled(block, stride, rowBytes, cinfo->output_scanline, cinfo->output_height)) {
            if (feed) feed->Rows(cinfo->output_height);
            jpeg_abort_decompress(cinfo);
            return;
        }
    }
    jpeg_finish_decompress(cinfo);
}

// The stdio source of the library, but for length bytes from the file's current position: one
// picture of a file that holds several. Past the end it ends the data as the library's own
// source does (a warning, then an end marker).
struct RangeSource {
    jpeg_source_mgr pub;  // first member
    FILE* file = nullptr;
    uint64_t left = 0;
    JOCTET buffer[4096];
};

void RangeInit(j_decompress_ptr) {}
void RangeTerm(j_decompress_ptr) {}

boolean RangeFill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<RangeSource*>(cinfo->src);
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof src->buffer, src->left));
    size_t got = want ? std::fread(src->buffer, 1, want, src->file) : 0;
    src->left -= got;
    if (got == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        got = 2;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    return TRUE;
}

void RangeSkip(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<RangeSource*>(cinfo->src);
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        RangeFill(cinfo);
    }
    if (count > 0) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= static_cast<size_t>(count);
    }
}

void InstallRangeSource(j_decompress_ptr cinfo, RangeSource& src, FILE* file, uint64_t length) {
    src.pub = {};
    src.pub.init_source = RangeInit;
    src.pub.fill_input_buffer = RangeFill;
    src.pub.skip_input_data = RangeSkip;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = RangeTerm;
    src.file = file;
    src.left = length;
    cinfo->src = &src.pub;
}

// The columns and rows of the part that is read, in the library's units.
struct Window {
    JDIMENSION x = 0, y = 0, width = 0, height = 0;
};

Window WindowOf(ImageHalf half, JDIMENSION width, JDIMENSION height) {
    const HalfWindow w = image::WindowOf(half, width, height);
    return {static_cast<JDIMENSION>(w.x), static_cast<JDIMENSION>(w.y), static_cast<JDIMENSION>(w.width),
            static_cast<JDIMENSION>(w.height)};
}

// Decodes the window's scanlines into the block through one scratch row set, first window row
// to row 0; the rows after the window are not decoded. Called under Guarded: plain data only
// (scratch is the caller's).
void DecodeWindow(j_decompress_ptr cinfo, const Window& window, uint8_t* scratch, uint8_t* block, int64_t stride,
                  RowFeed* feed) {
    if (window.y > 0) jpeg_skip_scanlines(cinfo, window.y);
    JSAMPROW rows[kRowsPerCall];
    const int batch = std::clamp(cinfo->rec_outbuf_height, 1, kRowsPerCall);
    const size_t full = size_t{3} * cinfo->output_width;
    for (int i = 0; i < batch; ++i) rows[i] = scratch + i * full;
    const size_t rowBytes = size_t{3} * window.width;
    EndedData ended(cinfo);
    JDIMENSION done = 0;
    while (done < window.height) {
        const int n = static_cast<int>(std::min<JDIMENSION>(batch, window.height - done));
        const JDIMENSION got = jpeg_read_scanlines(cinfo, rows, n);
        if (got == 0) break;
        for (JDIMENSION i = 0; i < got; ++i) {
            uint8_t* out = block + (done + i) * stride;
            std::memcpy(out, rows[i] + size_t{3} * window.x, rowBytes);
            std::memset(out + rowBytes, 0, static_cast<size_t>(stride) - rowBytes);
        }
        done += got;
        if (feed) feed->Rows(static_cast<int32_t>(done));
        if (ended.Filled(block, stride, rowBytes, done, window.height)) {
            if (feed) feed->Rows(window.height);
            break;
        }
    }
    jpeg_abort_decompress(cinfo);
}

// Decoding a file's restart intervals at once. A file whose restart interval is a whole number of
// MCU rows is cut by its restart markers into strips of rows that decode on their own: each strip
// is the file's head with the strip's height, the strip's entropy-coded data and an end marker.
// Only where no component is sampled down vertically are the strips' pixels those of the whole
// decoding (the library's smoothing of vertically halved colour reads across a strip's edge).
// Anything unexpected in a strip (a warning of the library among them) leaves the file to the
// ordinary decoding, which reports what it finds as ever.
std::atomic<long> g_stripDecodes{0};

struct StripPlan {
    std::vector<uint8_t> file;
    size_t sofHeight = 0;  // the SOF segment's height field
    size_t head = 0;       // bytes up to the end of the SOS segment
    std::vector<size_t> begin, end;  // each strip's entropy-coded data
    JDIMENSION stripRows = 0;
};

// Whether the read after jpeg_start_decompress may decode in strips, and the plan for it.
bool PlanStrips(j_decompress_ptr cinfo, FILE* file, int threads, StripPlan& plan) {
    if (threads < 2 || cinfo->progressive_mode || cinfo->arith_code || cinfo->restart_interval == 0 ||
        cinfo->comps_in_scan != cinfo->num_components || cinfo->max_v_samp_factor != 1 ||
        cinfo->scale_num != cinfo->scale_denom || cinfo->output_width != cinfo->image_width)
        return false;
    const JDIMENSION mcuWidth = static_cast<JDIMENSION>(cinfo->max_h_samp_factor * DCTSIZE);
    const JDIMENSION mcusPerRow = (cinfo->image_width + mcuWidth - 1) / mcuWidth;
    if (mcusPerRow == 0 || cinfo->restart_interval % mcusPerRow != 0) return false;
    plan.stripRows = cinfo->restart_interval / mcusPerRow * DCTSIZE;
    const size_t strips = (cinfo->image_height + plan.stripRows - 1) / plan.stripRows;
    if (strips < 2) return false;

    // The whole file, read apart from the library's stream.
    struct stat st;
    const int fd = fileno(file);
    if (fstat(fd, &st) != 0 || st.st_size <= 4 || !S_ISREG(st.st_mode)) return false;
    plan.file.resize(static_cast<size_t>(st.st_size));
    for (size_t done = 0; done < plan.file.size();) {
        const ssize_t got = pread(fd, plan.file.data() + done, plan.file.size() - done, static_cast<off_t>(done));
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    const uint8_t* p = plan.file.data();
    const size_t n = plan.file.size();
    jpeg::ScanHead head;
    if (!jpeg::FindScanHead(p, n, head)) return false;
    plan.sofHeight = head.sofHeight;
    plan.head = head.data;
    if ((JDIMENSION{p[plan.sofHeight]} << 8 | p[plan.sofHeight + 1]) != cinfo->image_height) return false;
    // The entropy-coded data: a 0xFF byte there is followed by 0x00 (a stuffed byte), by fill
    // bytes, or by a marker: RST0..RST7 in turn between the strips, then EOI.
    size_t begin = plan.head;
    for (size_t i = plan.head; i + 1 < n; ++i) {
        if (p[i] != jpeg::kMarkerPrefix) continue;
        const uint8_t next = p[i + 1];
        if (next == jpeg::kStuffedZero || next == jpeg::kMarkerPrefix) continue;
        const bool restart = next >= jpeg::kRst0 && next <= jpeg::kRst7;
        if (!restart && next != jpeg::kEoi) return false;
        if (restart && next != jpeg::kRst0 + plan.begin.size() % 8) return false;
        plan.begin.push_back(begin);
        plan.end.push_back(i);
        if (!restart) break;
        begin = i + 2;
        ++i;
    }
    return plan.begin.size() == strips;
}

// Decodes strip k of the plan into its rows of the block; false on anything but a clean decoding.
bool DecodeStrip(const StripPlan& plan, size_t k, JDIMENSION width, JDIMENSION height, uint8_t* block,
                 int64_t stride) {
    const JDIMENSION top = static_cast<JDIMENSION>(k) * plan.stripRows;
    const JDIMENSION rows = std::min(plan.stripRows, height - top);
    std::vector<uint8_t> bytes;
    bytes.reserve(plan.head + (plan.end[k] - plan.begin[k]) + 2);
    bytes.insert(bytes.end(), plan.file.begin(), plan.file.begin() + static_cast<ptrdiff_t>(plan.head));
    bytes[plan.sofHeight] = static_cast<uint8_t>(rows >> 8);
    bytes[plan.sofHeight + 1] = static_cast<uint8_t>(rows & 0xFF);
    bytes.insert(bytes.end(), plan.file.begin() + static_cast<ptrdiff_t>(plan.begin[k]),
                 plan.file.begin() + static_cast<ptrdiff_t>(plan.end[k]));
    bytes.push_back(0xFF);
    bytes.push_back(JPEG_EOI);
    Decompressor d;
    d.err.pub.output_message = [](j_common_ptr) {};  // a warning only sends the file to the ordinary decoding
    j_decompress_ptr cinfo = &d.cinfo;
    const bool ran = jpeg::Guarded(d.err, [&] {
        jpeg_create_decompress(cinfo);
        cinfo->mem->max_memory_to_use = kJpegMaxLibraryMemory;
        jpeg_mem_src(cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(cinfo, TRUE);
        cinfo->out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(cinfo);
        if (cinfo->output_width != width || cinfo->output_height != rows) return;
        DecodeRows(cinfo, block + int64_t{top} * stride, stride, nullptr);
    });
    return ran && cinfo->output_scanline == rows && d.err.pub.num_warnings == 0 && !d.err.dataEnded;
}

// Decodes the whole picture in strips on up to threads threads, publishing to feed (when given)
// the rows of the strips decoded from the top down; false when it must be decoded the ordinary
// way, and kept then says how many rows from the top are final and published all the same.
bool DecodeInStrips(j_decompress_ptr cinfo, FILE* file, int threads, uint8_t* block, int64_t stride, RowFeed* feed,
                    JDIMENSION& kept) {
    kept = 0;
    StripPlan plan;
    if (!PlanStrips(cinfo, file, threads, plan)) return false;
    const size_t strips = plan.begin.size();
    const size_t workers = std::min(static_cast<size_t>(threads), strips);
    const JDIMENSION height = cinfo->output_height;
    std::atomic<bool> failed{false};
    std::mutex mutex;  // guards done and top
    std::vector<char> done(strips, 0);
    size_t top = 0;  // the strips above are decoded
    const auto share = [&](size_t t) {
        for (size_t k = t; k < strips && !failed.load(std::memory_order_relaxed); k += workers) {
            if (!DecodeStrip(plan, k, cinfo->output_width, height, block, stride)) {
                failed = true;
                return;
            }
            const std::lock_guard lock(mutex);
            done[k] = 1;
            const size_t before = top;
            while (top < strips && done[top]) ++top;
            if (feed && top > before) feed->Rows(std::min<int64_t>(int64_t{height}, int64_t{plan.stripRows} * top));
        }
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(workers - 1);
        try {
            for (size_t t = 1; t < workers; ++t) helpers.emplace_back(share, t);
        } catch (const std::system_error&) {
            failed = true;  // no thread to be had: the ordinary decoding
        }
        share(0);
    }
    kept = static_cast<JDIMENSION>(std::min<int64_t>(int64_t{height}, int64_t{plan.stripRows} * top));
    if (failed) return false;
    g_stripDecodes.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Reads the part: into image, or, with image nullptr, its headers alone into size.
bool ReadPart(const std::string& path, const JpegPart& part, ImageBuffer* image, ImageSize* size, ErrorSink& errors) {
    const platform::UniqueFile opened(platform::OpenForRead(path));
    FILE* file = opened.get();
    if (!file) {
        errors.Report(platform::OpenFailureMessage("couldn't open ", path, "", errno));
        return false;
    }
    const bool ranged = part.offset != 0 || part.length != UINT64_MAX;
    if (ranged && (part.offset > INT64_MAX || std::fseek(file, static_cast<long>(part.offset), SEEK_SET) != 0)) {
        errors.Report(FormatText("couldn't read '%s': %s", path.c_str(), std::strerror(errno)));
        return false;
    }
    Decompressor d;
    j_decompress_ptr cinfo = &d.cinfo;
    RangeSource range;
    HeadData head;

    const auto reportStop = [&] {
        if (d.err.stop == jpeg::Stop::TooManyScans)
            errors.Report(FormatText("'%s' has more than %d progressive scans", path.c_str(), kJpegMaxScans));
        else if (d.err.pub.msg_code == JERR_NO_BACKING_STORE)
            errors.Report(FormatText("'%s' needs more than %ld MiB of decoder memory", path.c_str(),
                                     kJpegMaxLibraryMemory >> 20));
        else if (ranged || part.half != ImageHalf::Whole)  // a picture inside a file of another kind
            errors.Report(FormatText("'%s': %s%s%s", path.c_str(), part.picture ? part.picture : "",
                                     part.picture ? ": " : "", d.err.text));
        else
            errors.Report(d.err.text);
        return false;
    };

    // The header alone: no large buffer exists before the size is checked.
    if (!jpeg::Guarded(d.err, [&] {
            jpeg_create_decompress(cinfo);
            cinfo->mem->max_memory_to_use = kJpegMaxLibraryMemory;
            cinfo->client_data = &head;
            jpeg_set_marker_processor(cinfo, JPEG_APP0 + 1, TakeApp1);
            jpeg_set_marker_processor(cinfo, JPEG_APP0 + 2, TakeApp2);
            jpeg::Install(d.scans, cinfo, kJpegMaxScans);
            if (ranged)
                InstallRangeSource(cinfo, range, file, part.length);
            else
                jpeg_stdio_src(cinfo, file);
            jpeg_read_header(cinfo, TRUE);
        }))
        return reportStop();

    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
        errors.Report(FormatText("'%s' is a CMYK JPEG file, which is not supported", path.c_str()));
        return false;
    }
    cinfo->out_color_space = JCS_EXT_BGR;  // greyscale files too: the library repeats the sample
    if (!jpeg::Guarded(d.err, [&] { jpeg_calc_output_dimensions(cinfo); })) return reportStop();

    const Window window = WindowOf(part.half, cinfo->output_width, cinfo->output_height);
    int64_t bytes = 0;
    if (!PixelBlockBytes(window.width, window.height, bytes)) {
        errors.Report(FormatText("'%s' is too large: %u x %u pixels", path.c_str(), window.width, window.height));
        return false;
    }
    if (window.width == 0 || window.height == 0) {
        errors.Report(FormatText("'%s' is too small to hold two eyes: %u x %u pixels", path.c_str(),
                                 cinfo->output_width, cinfo->output_height));
        return false;
    }
    if (std::string message; !WithinPixelLimit(path, cinfo->output_width, cinfo->output_height, message)) {
        errors.Report(message);
        return false;
    }
    PhotoData photo = PhotoDataOf(head);
    const int orientation = photo.orientation;
    if (!image) {
        const bool swap = SwapsSides(orientation);
        size->width = static_cast<int32_t>(swap ? window.height : window.width);
        size->height = static_cast<int32_t>(swap ? window.width : window.height);
        size->orientation = orientation;
        return true;
    }
    // A half is decoded through a scratch row set of the whole width.
    std::vector<uint8_t> scratch;
    if (part.half != ImageHalf::Whole) scratch.resize(size_t{3} * cinfo->output_width * kRowsPerCall);
    if (!jpeg::Guarded(d.err, [&] { jpeg_start_decompress(cinfo); })) return reportStop();

    platform::PixelBlock block = platform::PixelBlock::Allocate(bytes);
    if (!block) {
        errors.Report(AllocationFailureMessage("'" + path + "'", cinfo->output_width, cinfo->output_height));
        return false;
    }
    const int64_t stride = RowStride(window.width);
    uint8_t* data = block.data();
    // Another thread may take the rows as they come; a failed decoding leaves it the block. Rows
    // that are still to be turned upright are not final: the turned picture is published whole.
    RowFeed* feed = orientation == kTopLeft ? RowFeed::Current() : nullptr;
    SharedPhotoData shared = Keep(std::move(photo));
    if (feed) feed->Begin(data, static_cast<int32_t>(window.height), static_cast<int32_t>(window.width), shared);
    uint8_t* rows = scratch.data();
    // A whole file with threads to spare may decode its strips at once; a decoding that could not
    // be done so decodes again the rows that were not published yet.
    JDIMENSION kept = 0;
    const bool inStrips = !rows && !ranged && RunFormat([&] {
        return DecodeInStrips(cinfo, file, ReadThreads::Current(), data, stride, feed, kept);
    });
    std::vector<uint8_t> keptScratch;
    if (kept > 0 && !inStrips) keptScratch.resize(static_cast<size_t>(stride) * kRowsPerCall);
    uint8_t* scratchRows = keptScratch.data();
    if (inStrips) {
        if (feed) feed->Rows(window.height);
    } else if (!jpeg::Guarded(d.err, [&] {
            if (rows)
                DecodeWindow(cinfo, window, rows, data, stride, feed);
            else
                DecodeRows(cinfo, data, stride, feed, kept, scratchRows);
        })) {
        if (feed) feed->Fail(std::move(block));
        return reportStop();
    }
    if (d.err.fileEnded)
        errors.Report(
            FormatText("'%s' ends before its pixels do (the JPEG library fills in the missing part)", path.c_str()));

    ImageBuffer read;
    HandOver(static_cast<int32_t>(window.height), static_cast<int32_t>(window.width), std::move(block), read,
             std::move(shared));
    if (!TurnUprightForRead(read, orientation, path, errors)) return false;
    *image = std::move(read);
    return true;
}

}  // namespace

long JpegStripDecodesForTest() { return g_stripDecodes.load(); }

bool InfoJpeg(const std::string& path, ImageSize& size, ErrorSink& errors) {
    return ReadPart(path, {}, nullptr, &size, errors);
}

bool ReadJpeg(const std::string& path, ImageBuffer& image, ErrorSink& errors) {
    return ReadPart(path, {}, &image, nullptr, errors);
}

bool ReadJpegPart(const std::string& path, const JpegPart& part, ImageBuffer& image, ErrorSink& errors) {
    return ReadPart(path, part, &image, nullptr, errors);
}

bool ReadJpegPartInfo(const std::string& path, const JpegPart& part, ImageSize& size, ErrorSink& errors) {
    return ReadPart(path, part, nullptr, &size, errors);
}

}  // namespace vx::image
