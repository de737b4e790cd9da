#pragma once
// The interface of the three file formats. Height comes before width in both operations.
#include <cstdint>
#include <string>

#include "platform/pixel_block.h"

namespace vx {

class CImageFormat {
public:
    // Reads a file. Non-zero on success: height, width, planes (1), bits per pixel (24) and a
    // new pixel block in the ImageBuffer layout. 0 on failure: no block is handed over, and the
    // reason has been reported (while showErrors is set). showErrors is stored first of all.
    virtual int Read(const std::string& path, int32_t& height, int32_t& width, int32_t& planes,
                     int32_t& bitsPerPixel, PixelBlock& pixels, int showErrors);
    // Writes a file from the caller's block (neither changed nor taken over). The formats
    // return 0 on success and 1 on failure; the failure has been reported.
    virtual int Write(const std::string& path, int32_t height, int32_t width, const uint8_t* pixels,
                      int32_t bitsPerPixel, int showErrors);

protected:
    CImageFormat() = default;
    ~CImageFormat() = default;

    // Reports text in the error box while the show-errors flag is set. Messages are held whole.
    void Report(const std::string& text) const;

    // Hands a successful read over to Read's out-arguments (1 plane, 24 bits) and answers 1.
    static int HandOver(int32_t imageHeight, int32_t imageWidth, PixelBlock&& block, int32_t& height,
                        int32_t& width, int32_t& planes, int32_t& bitsPerPixel, PixelBlock& pixels);

    std::string m_message;
    int m_showErrors = 0;
};

// printf-style formatting into a std::string of any length.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vx
