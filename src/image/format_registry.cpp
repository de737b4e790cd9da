#include "image/format_registry.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/format_text.h"
#include "image/row_feed.h"
#include "platform/ascii.h"
#include "platform/fs.h"

namespace vx::image {

bool ReadImage(const std::string& path, ImageBuffer& image, ErrorSink& errors, const ImageFormat** chosen) {
    const ImageFormat* format = ProbeFormat(path, errors);
    if (chosen) *chosen = format;
    const bool read = format && RunFormat([&] { return format->read(path, image, errors); });
    if (RowFeed* feed = RowFeed::Current()) {
        if (read)
            feed->Finish(image.pixels.data(), image.height, image.width, image.photo);
        else
            feed->Fail();
    }
    return read;
}

bool ReadImageInfo(const std::string& path, ImageSize& size, ErrorSink& errors, const ImageFormat** chosen) {
    const ImageFormat* format = ProbeFormat(path, errors);
    if (chosen) *chosen = format;
    return format && RunFormat([&] { return format->info(path, size, errors); });
}

bool WriteImage(std::string& path, const ImageBuffer& image, ErrorSink& errors, const ImageFormat** chosen,
                const WriteOptions& options) {
    platform::UpperAsciiInPlace(path);
    const ImageFormat* format = FormatForWriting(path);
    if (chosen) *chosen = format;
    return format && RunFormat([&] {
               WriteOptions carried = options;
               if (!carried.photo) carried.photo = image.photo;
               return format->write(path, image.height, image.width, image.pixels.data(), errors, carried);
           });
}

bool WritesFromRows(const std::string& path) {
    const ImageFormat* format = FormatForWriting(platform::UpperAscii(path));
    return format && format->writeRows;
}

bool WriteImageRows(std::string& path, int32_t height, int32_t width, const RowSource& rowAt, ErrorSink& errors,
                    const WriteOptions& options) {
    platform::UpperAsciiInPlace(path);
    const ImageFormat* format = FormatForWriting(path);
    return format && format->writeRows &&
           RunFormat([&] { return format->writeRows(path, height, width, rowAt, errors, options); });
}

const ImageFormat* FormatForWriting(const std::string& upperPath) {
    const ImageFormat* chosen = nullptr;
    for (const ImageFormat& format : ImageFormats())
        if (format.WritesName(upperPath)) chosen = &format;
    return chosen;
}

const ImageFormat* ProbeFormat(const std::string& path, ErrorSink& errors) {
    FILE* file = platform::OpenForRead(path);
    if (!file) {
        const int error = errno;
        std::string text = platform::OpenFailureMessage("Error opening ", path, "", error);
        if (error != platform::kNotRegularFile) text += '\n';  // the probe's own text ends its line
        errors.Report(text);
        return nullptr;
    }
    const int first = std::fgetc(file);
    if (first == EOF) {
        errors.Report("JERR_INPUT_EMPTY");
        std::fclose(file);
        return nullptr;
    }
    if (std::ungetc(first, file) == EOF) {
        errors.Report("JERR_UNGETC_FAILED");
        std::fclose(file);
        return nullptr;
    }
    // What the file starts with: for the signature tests, and for the message when no format takes it.
    unsigned char head[ImageFormat::kProbeBytes];
    const size_t headSize = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    const std::string lower = platform::LowerAscii(path);
    for (const ImageFormat& format : ImageFormats())
        if (format.ReadsName(lower)) return &format;
    for (const ImageFormat& format : ImageFormats())
        if (format.ReadsStart(std::string_view(reinterpret_cast<const char*>(head), headSize))) return &format;
    std::string bytes;
    for (size_t i = 0; i < headSize; ++i) bytes += FormatText(i ? " %02X" : "%02X", head[i]);
    errors.Report("JERR_UNKNOWN_FORMAT for input file '" + path + "' (it starts with " + bytes + ")");
    return nullptr;
}

bool HasSupportedExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = path.substr(dot);
    for (const ImageFormat& format : ImageFormats())
        if (ext == format.writeName || (format.writeAlias && ext == format.writeAlias)) return true;
    return false;
}

}  // namespace vx::image
