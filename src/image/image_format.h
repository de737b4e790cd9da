#pragma once
// One file format: a row of the format table (format_registry.h). A format keeps no state: every
// read and write has its working state in the call, so any number of them may run at once on
// different threads. Height comes before width in both operations.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "image/image_buffer.h"
#include "platform/fs.h"

namespace vx::image {

// Reads a file. True on success: image holds the size, planes (1), bits per pixel (24) and a new
// pixel block in the ImageBuffer layout. False on failure: image is left as it was, and the reason
// has been reported (shown while showErrors is set).
using ImageReader = bool (*)(const std::string& path, ImageBuffer& image, int showErrors);

// How a lossy format samples colour: one colour sample for every 2 x 2 pixels (the JPEG library's
// default), for 2 pixels of one row (2 x 1), for 2 pixels of one column (1 x 2), or for every pixel.
enum class ChromaSampling { k2x2, k2x1, k1x2, k1x1 };

// What the caller knows about the image it writes. A Composite holds the pixels of two frames side
// by side in a pattern, so a lossy format must not let one colour sample cover pixels of both; a
// lossless one may ignore this.
struct WriteOptions {
    ChromaSampling chroma = ChromaSampling::k2x2;
};

// Writes a file from the caller's block (neither changed nor taken over). True when the file is
// written; false after reporting the failure (shown while showErrors is set).
using ImageWriter = bool (*)(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels,
                             int32_t bitsPerPixel, int showErrors, const WriteOptions& options);

struct ImageFormat {
    const char* name;       // "TGA", "JPEG", "BMP", "PNG"
    const char* readName;   // chosen for reading when the lower-cased file name holds this; nullptr: never
    const char* writeName;  // chosen for writing when the upper-cased file name holds this
    int firstByte;          // chosen for reading when the file starts with this byte; -1: never
    bool lossless;          // a file written reads back with the same pixels
    ImageReader read;
    ImageWriter write;
    const char* readAlias = nullptr;   // a second readName (".jpeg"), nullptr: none
    const char* writeAlias = nullptr;  // a second writeName (".JPEG"), a supported extension too
    std::string_view signature{};      // chosen for reading when the file starts with these bytes

    // Abilities, for the jobs and the dialog.
    bool readsOnWorker = false;      // a read decodes, so it gains from a thread of its own
    bool codesAhead = false;         // codes an image in memory ahead of its write (EncodeJpeg)
    bool takesJpegPictures = false;  // a coded JPEG picture is a file of this format as it is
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

// How a read or write reports why it failed: counted always, shown in the error box while
// showErrors is set.
struct ErrorReport {
    int showErrors;
    void operator()(const std::string& text) const;
};

// While one is alive on a thread, the reports of that thread's reads and writes are kept here in
// place of being made: a worker thread reads or codes for a job, and the job's own thread makes
// the reports later, at the point where it would have read or written itself.
class ReportCapture {
public:
    ReportCapture();
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    struct Report {
        int showErrors;
        std::string text;
    };
    // Makes the kept reports, in order, and forgets them. Call on the thread that may report.
    static void Replay(std::vector<Report>& reports);

    std::vector<Report> reports;

private:
    ReportCapture* m_previous;
};

// Writes path through a temporary file that replaces an old file of that name only once it is
// complete. write puts the bytes into the open file and answers "" or why it failed. False after
// the report: "couldn't open '%s' for writing: ..." or "Error writing '%s': ...".
bool WriteThroughTemporary(const std::string& path, const ErrorReport& report,
                           const std::function<std::string(FILE* file)>& write);

// Fills a reader's image after a successful read (1 plane, 24 bits) and answers true.
bool HandOver(int32_t height, int32_t width, platform::PixelBlock&& block, ImageBuffer& image);

// printf-style formatting into a std::string of any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The report after platform::OpenForRead failed on path, from errno: the refusal of what is not
// a regular file, else format ("... '%s': %s") with the path and the system's text.
std::string OpenFailureText(const char* format, const std::string& path);

}  // namespace vx::image
