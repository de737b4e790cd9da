#include "support/byte_reads.h"

namespace vx::test {

ReadResult ReadBytesAs(image::ImageReader reader, const std::string& name, const Bytes& bytes, bool shown) {
    TempDir dir;
    const std::string path = dir / name;
    ReadResult r = ReadBytesRecorded(reader, path, bytes, shown);
    const std::string folder = dir.path() + "/";
    for (std::string& m : r.messages)
        for (size_t at = m.find(folder); at != std::string::npos; at = m.find(folder, at)) m.erase(at, folder.size());
    return r;
}

Bytes BlockOf(const image::ImageBuffer& image) {
    if (!image.pixels) return {};
    return Bytes(image.pixels.data(), image.pixels.data() + image.stride() * image.height);
}

}  // namespace vx::test
