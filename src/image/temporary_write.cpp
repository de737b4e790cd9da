#include "image/temporary_write.h"

#include "image/format_text.h"
#include "platform/fs.h"
#include "platform/safe_file_writer.h"

namespace vx::image {

bool WriteThroughTemporary(const std::string& path, ErrorSink& errors,
                           const std::function<std::string(FILE* file)>& write) {
    platform::SafeFileWriter writer;
    if (!writer.Open(path)) {
        errors.Report(platform::OpenFailureMessage("couldn't open ", path, " for writing", writer.Error()));
        return false;
    }
    const std::string failure = write(writer.File());
    if (!failure.empty()) {
        writer.Abandon();
        errors.Report(FormatText("Error writing '%s': %s", path.c_str(), failure.c_str()));
        return false;
    }
    if (!writer.Commit()) {
        errors.Report(FormatText("Error writing '%s': %s", path.c_str(), writer.Reason()));
        return false;
    }
    return true;
}

}  // namespace vx::image
