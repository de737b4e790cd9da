#include "image/stereo/stereo_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "image/exif/exif_editor.h"
#include "image/exif/jpeg_head.h"
#include "image/format_text.h"
#include "image/jpeg/jpeg_format.h"
#include "image/png/png_format.h"
#include "image/stereo/mpo_writer.h"
#include "image/stereo/stereo_descriptors.h"
#include "image/temporary_write.h"
#include "platform/ascii.h"

namespace vx::image::stereo {
namespace {

const char* KindName(StereoKind kind) {
    switch (kind) {
        case StereoKind::Mpo: return "an MPO";
        case StereoKind::Jps: return "a JPS";
        case StereoKind::Pns: return "a PNS";
        case StereoKind::None: break;
    }
    return "a stereo";
}

// The eye's Exif made true of a picture of width × height; empty when it has none that can be.
std::vector<uint8_t> ExifFor(const ImageBuffer& eye, int64_t width, int64_t height) {
    std::vector<uint8_t> edited;
    std::string why;
    if (eye.photo && !eye.photo->exif.empty() &&
        !exif::EditExif(eye.photo->exif, static_cast<uint32_t>(width), static_cast<uint32_t>(height), edited, why))
        edited.clear();
    return edited;
}

// The coding of a picture that carries the eye's ICC profile and no Exif.
JpegCoding ProfileOnly(const ImageBuffer& eye) {
    JpegCoding coding;
    if (eye.photo) {
        coding.icc = eye.photo->icc;
        coding.photo = eye.photo;
    }
    return coding;
}

// The eye's coded picture, when its read noted one that is still there and of its size; no more
// bytes than its pixels take (and a megabyte), which no picture of it comes near.
bool LoadPicture(const ImageBuffer& eye, std::vector<uint8_t>& bytes) {
    int64_t pixelBytes = 0;
    if (!eye.photo || eye.photo->coded.empty() || !PixelBlockBytes(eye.width, eye.height, pixelBytes) ||
        !LoadCodedPicture(eye.photo->coded, static_cast<uint64_t>(pixelBytes) + (uint64_t{1} << 20), bytes))
        return false;
    exif::JpegHead head;
    std::string why;
    return exif::ReadJpegHead(bytes, head, why) && head.width == static_cast<uint32_t>(eye.width) &&
           head.height == static_cast<uint32_t>(eye.height);
}

bool WriteMpo(const std::string& path, const ImageBuffer* eyes[2], const StereoWriteOptions& options,
              ErrorSink& errors) {
    EncodedImage coded[2];
    std::vector<uint8_t> copied[2];
    std::span<const uint8_t> pictures[2];
    std::vector<uint8_t> exifs[2];
    for (int k = 0; k < 2; ++k) {
        const ImageBuffer& eye = *eyes[k];
        if (options.copyCoded && LoadPicture(eye, copied[k])) pictures[k] = copied[k];
        if (pictures[k].empty()) {
            if (!EncodeJpegCoded(eye.height, eye.width, [&](int64_t r) { return eye.row(r); }, ProfileOnly(eye),
                                 coded[k])) {
                errors.Report(FormatText("Error writing '%s': the JPEG library could not code its %s picture (%d x %d "
                                         "pixels)",
                                         path.c_str(), k ? "second" : "first", eye.width, eye.height));
                return false;
            }
            pictures[k] = {coded[k].data, coded[k].size};
        }
        exifs[k] = ExifFor(eye, eye.width, eye.height);
    }
    MpoWriter writer;
    std::string message;
    if (!writer.Lay(path, {pictures[0], exifs[0]}, {pictures[1], exifs[1]}, message)) {
        errors.Report(message);
        return false;
    }
    return WriteThroughTemporary(path, errors, [&](FILE* file) -> std::string {
        const bool written = writer.WriteTo([&](std::span<const uint8_t> bytes) {
            return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        });
        return written ? "" : std::strerror(errno);
    });
}

// The eye on the left half and the one on the right.
struct SideBySide {
    const ImageBuffer* first;
    const ImageBuffer* second;
};

bool WriteJps(const std::string& path, const ImageBuffer& left, const SideBySide& eyes, bool leftFirst,
              ErrorSink& errors) {
    const int64_t eyeWidth = left.width, height = left.height;
    std::string message;
    if (!JpsFits(path, eyeWidth, height, message)) {
        errors.Report(message);
        return false;
    }
    const int64_t width = 2 * eyeWidth;
    JpegCoding coding = ProfileOnly(left);
    // The colour is halved down the columns only, as in a side-by-side Composite: a chroma sample
    // of two columns would mix the eyes where the seam falls between them (an odd eye width), and
    // a decoder's smoothing of the halved colour would reach across the seam at any width.
    coding.lumaH = 1;
    coding.exif = ExifFor(left, width, height);
    coding.segments.push_back(JpsDescriptorSegment({.overUnder = false, .leftFirst = leftFirst}));
    // The picture's rows are made from the eyes' as the coding asks for them, in a ring that
    // holds each row as long as the coding reads it.
    constexpr int64_t kRing = 2 * kJpegRowsHeld;
    const size_t eyeBytes = static_cast<size_t>(3 * eyeWidth);
    std::vector<uint8_t> ring(static_cast<size_t>(kRing) * 2 * eyeBytes);
    const auto rowAt = [&](int64_t r) -> const uint8_t* {
        uint8_t* row = ring.data() + static_cast<size_t>(r % kRing) * 2 * eyeBytes;
        std::memcpy(row, eyes.first->row(r), eyeBytes);
        std::memcpy(row + eyeBytes, eyes.second->row(r), eyeBytes);
        return row;
    };
    return WriteJpegCoded(path, static_cast<int32_t>(height), static_cast<int32_t>(width), rowAt, coding, errors);
}

bool WritePns(const std::string& path, const ImageBuffer& left, const SideBySide& eyes, bool leftFirst,
              ErrorSink& errors) {
    const PnsGeometry geometry = PnsGeometryForEyes(left.width);
    if (geometry.width > INT32_MAX) {
        errors.Report(FormatText("'%s' can't be written as a PNS file: its two eyes side by side would be %lld pixels "
                                 "wide",
                                 path.c_str(), static_cast<long long>(geometry.width)));
        return false;
    }
    const std::vector<uint8_t> ster = SterChunk(leftFirst);
    png::PngExtras extras{.icc = {}, .chunk = ster};
    if (left.photo) extras.icc = left.photo->icc;
    const size_t eyeBytes = static_cast<size_t>(3 * geometry.eyeWidth);
    const size_t secondAt = static_cast<size_t>(3 * geometry.secondStart);
    // Red, green, blue from the eyes' blue, green, red; the columns between the eyes stay black.
    const auto put = [](const uint8_t* in, size_t bytes, uint8_t* out) {
        for (size_t i = 0; i < bytes; i += 3) {
            out[i] = in[i + 2];
            out[i + 1] = in[i + 1];
            out[i + 2] = in[i];
        }
    };
    const auto row = [&](int64_t r, uint8_t* rgb) {
        put(eyes.first->row(r), eyeBytes, rgb);
        std::memset(rgb + eyeBytes, 0, secondAt - eyeBytes);
        put(eyes.second->row(r), eyeBytes, rgb + secondAt);
        return true;
    };
    return WriteThroughTemporary(path, errors, [&](FILE* file) -> std::string {
        errno = 0;
        const int error = png::EncodeRowsToFile(file, left.height, static_cast<int32_t>(geometry.width), row,
                                                kPngWriteSettings, extras);
        return error ? png::EncodeErrorText(error) : "";
    });
}

}  // namespace

StereoKind StereoKindForWriting(const std::string& upperPath) {
    const size_t dot = upperPath.rfind('.');
    if (dot == std::string::npos) return StereoKind::None;
    const std::string_view ext = std::string_view(upperPath).substr(dot);
    if (ext == ".MPO") return StereoKind::Mpo;
    if (ext == ".JPS") return StereoKind::Jps;
    if (ext == ".PNS") return StereoKind::Pns;
    return StereoKind::None;
}

bool WriteStereoFile(std::string& path, const ImageBuffer& left, const ImageBuffer& right,
                     const StereoWriteOptions& options, ErrorSink& errors) {
    platform::UpperAsciiInPlace(path);
    const StereoKind kind = StereoKindForWriting(path);
    if (kind == StereoKind::None) {
        errors.Report(FormatText("'%s' names no stereo file: its name must end in .MPO, .JPS or .PNS", path.c_str()));
        return false;
    }
    for (const ImageBuffer* eye : {&left, &right}) {
        int64_t bytes = 0;
        if (!PixelBlockBytes(eye->width, eye->height, bytes) || !eye->pixels || eye->width == 0 || eye->height == 0) {
            errors.Report(FormatText("Error writing '%s': no eye of %d x %d pixels to write", path.c_str(), eye->width,
                                     eye->height));
            return false;
        }
    }
    if (kind != StereoKind::Mpo && (left.width != right.width || left.height != right.height)) {
        errors.Report(FormatText("'%s' can't be written as %s file: its eyes are not of one size (%d x %d and %d x %d)",
                                 path.c_str(), KindName(kind), left.width, left.height, right.width, right.height));
        return false;
    }
    const bool written = RunFormat([&] {
        if (kind == StereoKind::Mpo) {
            const ImageBuffer* eyes[2] = {&left, &right};
            return WriteMpo(path, eyes, options, errors);
        }
        const SideBySide eyes = options.leftFirst ? SideBySide{&left, &right} : SideBySide{&right, &left};
        if (kind == StereoKind::Jps) return WriteJps(path, left, eyes, options.leftFirst, errors);
        return WritePns(path, left, eyes, options.leftFirst, errors);
    });
    return written;
}

}  // namespace vx::image::stereo
