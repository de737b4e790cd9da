#include "image/format_registry.h"

#include <cstdio>
#include <string_view>

#include "platform/fs.h"

namespace vx {
namespace {

// The file's own name: the kind of a file is never taken from the folders it lies in, so that
// shots.bmp.d/out.jpg is written as JPEG and album.jpg.d/a.bmp read as BMP.
std::string_view FileNamePart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

int CFormatRegistry::ReadImage(const std::string& path, int32_t& height, int32_t& width, int32_t& planes,
                               int32_t& bitsPerPixel, PixelBlock& pixels, int showErrors) {
    m_showErrors = showErrors;
    m_chosen = ProbeFormat(path);
    if (!m_chosen) return 0;
    return m_chosen->Read(path, height, width, planes, bitsPerPixel, pixels, showErrors);
}

int CFormatRegistry::ReadImage(const std::string& path, ImageBuffer& image, int showErrors) {
    return ReadImage(path, image.height, image.width, image.planes, image.bitsPerPixel, image.pixels, showErrors);
}

int CFormatRegistry::WriteImage(std::string& path, int32_t height, int32_t width, const uint8_t* pixels,
                                int32_t bitsPerPixel, int showErrors) {
    platform::UpperAsciiInPlace(path);
    m_chosen = nullptr;
    const std::string_view name = FileNamePart(path);
    if (name.find(".TGA") != std::string_view::npos) m_chosen = &m_tga;
    if (name.find(".JPG") != std::string_view::npos) m_chosen = &m_jpeg;
    if (name.find(".BMP") != std::string_view::npos) m_chosen = &m_bmp;
    if (!m_chosen) return 0;
    return m_chosen->Write(path, height, width, pixels, bitsPerPixel, showErrors);
}

int CFormatRegistry::WriteImage(std::string& path, const ImageBuffer& image, int showErrors) {
    return WriteImage(path, image.height, image.width, image.pixels.data(), image.bitsPerPixel, showErrors);
}

CImageFormat* CFormatRegistry::ProbeFormat(const std::string& path) {
    FILE* file = platform::OpenForRead(path);
    if (!file) {
        Report(FormatText("Error opening '%s'\n", path.c_str()));
        return nullptr;
    }
    const int first = std::fgetc(file);
    if (first == EOF) {
        Report("JERR_INPUT_EMPTY");
        std::fclose(file);
        return nullptr;
    }
    if (std::ungetc(first, file) == EOF) {
        Report("JERR_UNGETC_FAILED");
        std::fclose(file);
        return nullptr;
    }
    std::fclose(file);
    const std::string lower = platform::LowerAscii(FileNamePart(path));
    if (lower.find(".tga") != std::string::npos) return &m_tga;
    if (lower.find(".jpg") != std::string::npos) return &m_jpeg;
    if (first == 'B') return &m_bmp;
    Report("JERR_UNKNOWN_FORMAT for input file");
    return nullptr;
}

int CFormatRegistry::HasSupportedExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return 0;
    const std::string ext = path.substr(dot + 1);
    return (ext == "TGA" || ext == "BMP" || ext == "JPG") ? 1 : 0;
}

}  // namespace vx
