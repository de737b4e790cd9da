#pragma once
// Fixtures made of bytes, read by a format's reader: the shared body of the format tests.
#include <string>

#include "image/image_buffer.h"
#include "support/reads.h"

namespace vx::test {

// Writes bytes as a file called name in a temporary folder of its own and reads it with reader
// (as ReadRecorded does). The folder is taken out of the messages, so that they name the file
// as name alone.
ReadResult ReadBytesAs(image::ImageReader reader, const std::string& name, const Bytes& bytes, bool shown = true);

// Every byte of an image's block, padding included.
Bytes BlockOf(const image::ImageBuffer& image);

}  // namespace vx::test
