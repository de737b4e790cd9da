#include "platform/dialog.h"

#include <algorithm>
#include <cstdint>

namespace vx::platform {

ScrollInfo ClampScrollInfo(ScrollInfo info) {
    info.max = std::max(info.max, info.min);
    // In 64 bits: the extent of a range near the int limits does not fit 32.
    const int64_t extent = int64_t{info.max} - info.min + 1;
    info.page = static_cast<int>(std::clamp<int64_t>(info.page, 0, extent));
    const int64_t last = int64_t{info.max} - std::max(info.page - 1, 0);
    info.pos = static_cast<int>(std::clamp<int64_t>(info.pos, info.min, last));
    return info;
}

}  // namespace vx::platform
