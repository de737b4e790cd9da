#include "support/reads.h"

#include "platform/error_box.h"

namespace vx::test {

ReadResult ReadRecorded(image::ImageReader reader, const std::string& path, int showErrors) {
    platform::ErrorRecorder recorder;
    ReadResult r;
    r.image.height = r.image.width = r.image.planes = r.image.bitsPerPixel = -1;
    r.ok = reader(path, r.image, showErrors);
    r.messages = recorder.messages;
    return r;
}

ReadResult ReadBytesRecorded(image::ImageReader reader, const std::string& path, const Bytes& bytes, int showErrors) {
    WriteFile(path, bytes);
    return ReadRecorded(reader, path, showErrors);
}

}  // namespace vx::test
