/*
 * Read only stores showErrors and answers 0; Write ignores its arguments and answers 1.
 */
#include "image/jpeg/jpeg_format.h"

namespace vx {

int CJpegFormat::Read(const std::string&, int32_t&, int32_t&, int32_t&, int32_t&, PixelBlock&, int showErrors) {
    m_showErrors = showErrors;
    return 0;
}

int CJpegFormat::Write(const std::string&, int32_t, int32_t, const uint8_t*, int32_t, int) { return 1; }

}  // namespace vx
