#pragma once
// The one object through which every image file is read and written.
#include <string>

#include "image/image_buffer.h"
#include "image/image_format.h"

namespace vx {

class CFormatRegistry : public CImageFormat {
public:
    CFormatRegistry(CImageFormat& tga, CImageFormat& jpeg, CImageFormat& bmp)
        : m_tga(tga), m_jpeg(jpeg), m_bmp(bmp) {}

    // Probes the file and hands it to the chosen format's Read; 0 when no format fits.
    int ReadImage(const std::string& path, int32_t& height, int32_t& width, int32_t& planes,
                  int32_t& bitsPerPixel, PixelBlock& pixels, int showErrors);
    int ReadImage(const std::string& path, ImageBuffer& image, int showErrors);

    // Upper-cases path in place, chooses the format from its last component and writes; 0 (silently) when the
    // name names none of the three formats, else the format's own result.
    int WriteImage(std::string& path, int32_t height, int32_t width, const uint8_t* pixels,
                   int32_t bitsPerPixel, int showErrors);
    int WriteImage(std::string& path, const ImageBuffer& image, int showErrors);

    // The format for reading a file: by the file's own name first (".tga", then ".jpg"; the
    // folders play no part), then 'B' as the first byte for BMP. nullptr after a report.
    CImageFormat* ProbeFormat(const std::string& path);

    // 1 when the text after the last '.' is exactly "TGA", "BMP" or "JPG".
    static int HasSupportedExtension(const std::string& path);

    CImageFormat* ChosenFormat() const { return m_chosen; }

private:
    CImageFormat& m_tga;
    CImageFormat& m_jpeg;
    CImageFormat& m_bmp;
    CImageFormat* m_chosen = nullptr;
};

// The process-wide registry over the three process-wide format objects.
CFormatRegistry& FormatRegistry();

}  // namespace vx
