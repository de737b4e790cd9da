#include "support/reads.h"

#include "platform/error_box.h"

namespace vx::test {

ReadResult ReadRecorded(image::ImageReader reader, const std::string& path, bool shown) {
    platform::ErrorRecorder recorder;
    ReadResult r;
    r.image.height = r.image.width = r.image.bitsPerPixel = -1;
    r.ok = reader(path, r.image, image::ErrorSink::Of(shown));
    r.messages = recorder.messages;
    return r;
}

ReadResult ReadBytesRecorded(image::ImageReader reader, const std::string& path, const Bytes& bytes, bool shown) {
    WriteFile(path, bytes);
    return ReadRecorded(reader, path, shown);
}

}  // namespace vx::test
