#pragma once
// One file format: a row of the format table (format_registry.h). A format keeps no state: every
// read and write has its working state in the call, so any number of them may run at once on
// different threads. Height comes before width in both operations.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "image/error_sink.h"
#include "image/image_buffer.h"
#include "platform/fs.h"

namespace vx::image {

// Reads a file. True on success: image holds the size, bits per pixel (24), a new pixel block
// in the ImageBuffer layout and the photo data the file holds (a JPEG's Exif and ICC profile, a
// PNG's eXIf and iCCP), the pixels turned upright by the EXIF orientation. False on failure:
// image is left as it was, and the reason has been reported to errors.
using ImageReader = bool (*)(const std::string& path, ImageBuffer& image, ErrorSink& errors);

// The size of the image that a read of a file gives (upright), and the EXIF orientation the read
// applies to get it (1: none).
struct ImageSize {
    int32_t width = 0;
    int32_t height = 0;
    int orientation = 1;
};

// Reads a file's headers alone, as the format's reader reads them, with the same checks and the
// same messages for a header it refuses (the pixel limit among them): true with the size the
// read would give, false after the report. Nothing is decoded, and no memory is taken for the
// pixels; a file whose header is fine may still fail to read.
using ImageInfoReader = bool (*)(const std::string& path, ImageSize& size, ErrorSink& errors);

// How a lossy format samples colour: one colour sample for every 2 x 2 pixels (the JPEG library's
// default), for 2 pixels of one row (2 x 1), for 2 pixels of one column (1 x 2), or for every pixel.
enum class ChromaSampling { k2x2, k2x1, k1x2, k1x1 };

// What the caller knows about the image it writes. A Composite holds the pixels of two frames side
// by side in a pattern, so a lossy format must not let one colour sample cover pixels of both; a
// lossless one may ignore this.
// photo: the photo data the output carries, as far as its format holds it: a JPEG file its Exif
// (made true of the output: orientation 1, no thumbnail, its pixel size) and its ICC profile, a
// PNG file its ICC profile, BMP and Targa nothing. nullptr: WriteImage takes the image's own.
// inStrips: a format that codes in strips (StripCoder) codes the file as its strips, so that its
// strips may be coded at once on several threads: a JPEG file gets a restart marker where two
// strips meet, and its bytes differ from those of the file coded whole. The same options give
// the same bytes however many threads code them.
struct WriteOptions {
    ChromaSampling chroma = ChromaSampling::k2x2;
    SharedPhotoData photo = nullptr;
    bool inStrips = false;
};

// Writes a file from the caller's block (neither changed nor taken over). True when the file is
// written; false after reporting the failure to errors.
using ImageWriter = bool (*)(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels,
                             ErrorSink& errors, const WriteOptions& options);

// Gives row r of an image being written (in the ImageBuffer layout), for a write that takes its
// rows one at a time instead of from one block; nullptr abandons the write. A row given stays
// valid until kRowsHeld more rows have been asked for; rows may be asked for in any order.
using RowSource = std::function<const uint8_t*(int64_t r)>;
inline constexpr int kRowsHeld = 64;

// Writes a file as the format's ImageWriter does, the same bytes and the same reports, with the
// rows from rowAt: the caller needs no block of the whole image.
using ImageRowWriter = bool (*)(const std::string& path, int32_t height, int32_t width, const RowSource& rowAt,
                                ErrorSink& errors, const WriteOptions& options);

// A file coded in memory, to be written once the job may write it.
struct EncodedImage {
    EncodedImage() = default;
    ~EncodedImage() { reset(); }
    EncodedImage(const EncodedImage&) = delete;
    EncodedImage& operator=(const EncodedImage&) = delete;
    EncodedImage(EncodedImage&& other) noexcept : data(other.data), size(other.size) {
        other.data = nullptr;
        other.size = 0;
    }
    void reset() {
        std::free(data);
        data = nullptr;
        size = 0;
    }

    unsigned char* data = nullptr;  // from malloc
    unsigned long size = 0;
};

// Codes a height × width image into out exactly as the format's writer codes it into a file, from
// the rows rowAt gives (waiting for each while it is still being made): the same bytes, photo data
// included. Reports nothing and touches no file, so it may run on any
// thread. False when the library refused the image, memory ran out, or rowAt abandoned it; out is
// then empty, and the writer on the same image reports what went wrong.
using ImageEncoder = bool (*)(int32_t height, int32_t width, const RowSource& rowAt, const WriteOptions& options,
                              EncodedImage& out);
// Writes coded bytes to path the way the format's writer writes the file, with its messages.
using EncodedWriter = bool (*)(const std::string& path, const EncodedImage& encoded, ErrorSink& errors);

// A format whose file can be coded as horizontal strips, each on its own thread, and joined: the
// joined file is a file of the format (it differs in its bytes from the writer's file).
struct StripCoder {
    // The rows of each strip (the last may have fewer) for a height × width image; 0 when the
    // image is not coded in strips.
    int32_t (*stripRows)(int32_t height, int32_t width, const WriteOptions& options);
    // Codes rows [top, top + rows) of the image as strip top / stripRows, as the encoder does.
    bool (*encodeStrip)(int32_t height, int32_t width, int32_t top, int32_t rows, const RowSource& rowAt,
                        const WriteOptions& options, EncodedImage& out);
    // Joins the coded strips, in order, into the file of the whole image; false when they are not
    // strips of one coding.
    bool (*join)(int32_t height, int32_t width, int32_t stripRows, std::span<const EncodedImage> strips,
                 EncodedImage& out);
};

struct ImageFormat {
    const char* name;       // "TGA", "JPEG", "BMP", "PNG"
    const char* readName;   // chosen for reading when the lower-cased file name holds this; nullptr: never
    const char* writeName;  // chosen for writing when the upper-cased file name holds this
    int firstByte;          // chosen for reading when the file starts with this byte; -1: never
    bool lossless;          // a file written reads back with the same pixels
    ImageInfoReader info;
    ImageReader read;
    ImageWriter write;
    const char* readAlias = nullptr;   // a second readName (".jpeg"), nullptr: none
    const char* writeAlias = nullptr;  // a second writeName (".JPEG"), a supported extension too
    std::string_view signature{};      // chosen for reading when the file starts with these bytes

    // Abilities, for the jobs and the dialog.
    bool readsOnWorker = false;      // a read decodes, so it gains from a thread of its own
    ImageEncoder encode = nullptr;        // codes an image in memory ahead of its write; nullptr: none
    EncodedWriter writeEncoded = nullptr; // writes what encode coded; set with encode
    const StripCoder* strips = nullptr;   // codes an image in strips on several threads; nullptr: none
    bool takesJpegPictures = false;  // a coded JPEG picture is a file of this format as it is
    ImageRowWriter writeRows = nullptr;  // the write from rows; nullptr: the format needs the block
    // The open-file dialog's filter: the text shown, the patterns, and its place in the Composite's
    // list of filters (1 is "All Files"); 0: none.
    const char* filterText = nullptr;
    const char* filterPatterns = nullptr;
    int filterPlace = 0;

    // The name tests look at the path's last component only: the folders a file lies in never
    // choose its format, so shots.bmp.d/out.jpg is JPEG and album.jpg.d/a.bmp is BMP.
    bool ReadsName(std::string_view lowerPath) const {
        return Holds(FileName(lowerPath), readName) || Holds(FileName(lowerPath), readAlias);
    }
    bool WritesName(std::string_view upperPath) const {
        return Holds(FileName(upperPath), writeName) || Holds(FileName(upperPath), writeAlias);
    }
    static std::string_view FileName(std::string_view path) { return platform::FileNameOf(path); }
    static bool Holds(std::string_view name, const char* text) {
        return text && name.find(text) != std::string_view::npos;
    }
    // head: the file's first bytes (as many as it has, up to kProbeBytes).
    bool ReadsStart(std::string_view head) const {
        return (firstByte >= 0 && !head.empty() && static_cast<uint8_t>(head[0]) == firstByte) ||
               (!signature.empty() && head.substr(0, signature.size()) == signature);
    }
    static constexpr size_t kProbeBytes = 8;
};

// The one exception policy of the formats: a reader or writer reports each failure it meets and
// answers false, and catches nothing. The only exception that can leave one is std::bad_alloc (a
// message or a name that could not be made; pixel blocks report their own allocation failures);
// the calls that run a format (ReadImage, WriteImage, the job's coded JPEG write) run it through
// RunFormat, which turns that into a failed read or write, so that a run goes on with its next job.
template <class Call>
bool RunFormat(const Call& call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace vx::image
