/*
 * Holds what the formats share: reporting failures, writing through a temporary file, handing over
 * a decoded block and formatting text. A report goes to the innermost ReportCapture alive on its
 * thread, or straight to platform::ReportError when there is none.
 */
#include "image/image_format.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/error_box.h"
#include "platform/safe_file_writer.h"

namespace vx::image {

namespace {
thread_local ReportCapture* t_capture = nullptr;
}  // namespace

void ErrorReport::operator()(const std::string& text) const {
    if (t_capture)
        t_capture->reports.push_back({showErrors, text});
    else
        platform::ReportError(showErrors, text);
}

// Captures nest: each remembers the one it displaced and its destructor puts that back, so they
// must end in reverse order, on the thread that made them.
ReportCapture::ReportCapture() : m_previous(t_capture) { t_capture = this; }
ReportCapture::~ReportCapture() { t_capture = m_previous; }

// Reports pass through ErrorReport again, so a capture alive on this thread keeps them. That
// capture's own list must not be passed in, as the loop would append to the list it is walking.
void ReportCapture::Replay(std::vector<Report>& reports) {
    for (const Report& report : reports) ErrorReport{report.showErrors}(report.text);
    reports.clear();
}

bool WriteThroughTemporary(const std::string& path, const ErrorReport& report,
                           const std::function<std::string(FILE* file)>& write) {
    platform::SafeFileWriter writer;
    if (!writer.Open(path)) {
        report(FormatText("couldn't open '%s' for writing: %s", path.c_str(), writer.Reason()));
        return false;
    }
    const std::string failure = write(writer.File());
    if (!failure.empty()) {
        writer.Abandon();
        report(FormatText("Error writing '%s': %s", path.c_str(), failure.c_str()));
        return false;
    }
    if (!writer.Commit()) {
        report(FormatText("Error writing '%s': %s", path.c_str(), writer.Reason()));
        return false;
    }
    return true;
}

bool HandOver(int32_t height, int32_t width, platform::PixelBlock&& block, ImageBuffer& image) {
    image.height = height;
    image.width = width;
    image.planes = 1;
    image.bitsPerPixel = 24;
    image.pixels = std::move(block);
    return true;
}

std::string OpenFailureText(const char* format, const std::string& path) {
    if (errno == platform::kNotRegularFile) return platform::NotRegularFileMessage(path);
    return FormatText(format, path.c_str(), std::strerror(errno));
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring call uses up its argument list, so it gets a copy and args stays fresh for the
    // second call.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<size_t>(n));
        std::vsnprintf(out.data(), out.size() + 1, format, args);
    }
    va_end(args);
    return out;
}

}  // namespace vx::image
