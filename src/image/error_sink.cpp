#include "image/error_sink.h"

#include "platform/error_box.h"

namespace vx::image {

ErrorSink& ErrorSink::Shown() {
    static ErrorSink sink(true, false);
    return sink;
}

ErrorSink& ErrorSink::Hidden() {
    static ErrorSink sink(false, false);
    return sink;
}

void ErrorSink::Report(const std::string& text) {
    if (m_keep)
        m_kept.push_back(text);
    else
        platform::ReportError(m_show, text);
}

void ErrorSink::Replay() {
    for (const std::string& text : m_kept) platform::ReportError(m_show, text);
    m_kept.clear();
}

}  // namespace vx::image
