#pragma once
// The body shared by the reader targets: the input becomes a file named for one row of the format
// table, is read through the registry as the jobs read it, and a small image read is written back
// under the same format and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_common.h"
#include "image/format_registry.h"
#include "platform/ascii.h"

namespace vx::fuzz {

// formatName: a row's name ("BMP", "TGA", "JPEG"). The input is in.<ext>, the copy out.<ext>.
inline int ReadThroughRegistry(const uint8_t* data, size_t size, const std::string& formatName) {
    static const image::ImageFormat* const format = [&] {
        for (const image::ImageFormat& f : image::ImageFormats())
            if (formatName == f.name) return &f;
        Require(false, "no such format in the table");
        return static_cast<const image::ImageFormat*>(nullptr);
    }();
    QuietErrorBoxes();
    const std::string ext = platform::LowerAscii(format->writeName);  // ".bmp"
    const std::string path = WriteInput("in" + ext, data, size);
    image::ImageBuffer image;
    image::ImageSize header;
    const bool infoOk = ReadImageInfo(path, header, image::ErrorSink::Shown());
    const bool ok = ReadImage(path, image, image::ErrorSink::Shown());
    CheckReadResult(ok, image);
    CheckInfoAgreesWithRead(infoOk, header, ok, image);
    if (ok && int64_t{image.width} * image.height <= kRoundTripPixels && image.width > 0 && image.height > 0)
        CheckRoundTrip(image, "out" + ext, format->lossless);
    return 0;
}

}  // namespace vx::fuzz
