#pragma once
// The body shared by the reader targets: the input becomes a file with the format's name, is read
// through the registry as the jobs read it, and a small image read is written back and read again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_common.h"
#include "image/format_registry.h"

namespace vx::fuzz {

inline constexpr int64_t kRoundTripPixels = int64_t{1} << 16;

inline int ReadThroughRegistry(const uint8_t* data, size_t size, const std::string& name,
                               const std::string& writeName, bool lossless) {
    QuietErrorBoxes();
    const std::string path = WriteInput(name, data, size);
    ImageBuffer image;
    const int ok = FormatRegistry().ReadImage(path, image, 1);
    CheckReadResult(ok, image);
    if (ok && int64_t{image.width} * image.height <= kRoundTripPixels && image.width > 0 && image.height > 0)
        CheckRoundTrip(image, writeName, lossless);
    return 0;
}

}  // namespace vx::fuzz
