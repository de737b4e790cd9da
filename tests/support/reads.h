#pragma once
// One read of a file by a format's reader, with what it reported: the fixture of the format tests.
#include <string>
#include <vector>

#include "image/image_format.h"
#include "support/files.h"

namespace vx::test {

struct ReadResult {
    bool ok = false;
    image::ImageBuffer image;
    std::vector<std::string> messages;  // every report, shown or not
};

// Reads path with reader (ReadBmp, ReadTga, ReadJpeg). The image's size and depth are -1
// before the read, so that what the reader sets, or leaves alone after a failure, shows.
ReadResult ReadRecorded(image::ImageReader reader, const std::string& path, bool shown = true);

// Writes bytes to path, then reads it as above.
ReadResult ReadBytesRecorded(image::ImageReader reader, const std::string& path, const Bytes& bytes, bool shown = true);

}  // namespace vx::test
