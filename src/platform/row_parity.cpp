#include "platform/row_parity.h"

#include <cmath>

namespace vx::platform {

int DeviceRow(int logical, int screenTop, double scale) {
    return screenTop + static_cast<int>(std::lround((static_cast<double>(logical) - screenTop) * scale));
}

int ParityShift(RowParity parity, int rowOnScreen, int32_t scrollPos) {
    if (parity == RowParity::Anywhere) return 0;
    // Image row scrollPos − 1 is drawn on rowOnScreen: image row 0 would be on rowOnScreen − scrollPos + 1.
    const int64_t rowOfImageTop = int64_t{rowOnScreen} - scrollPos + 1;
    const int want = parity == RowParity::Even ? 0 : 1;
    return static_cast<int>(((want - rowOfImageTop) % 2 + 2) % 2);
}

FullScreenLayout LayOutFullScreen(int screenWidth, int screenHeight, int32_t pictureWidth, int32_t pictureHeight,
                                  int bar) {
    FullScreenLayout l;
    // A bar across takes height from the area and may so call for the bar down, and the other way.
    l.hBar = pictureWidth > screenWidth;
    l.vBar = pictureHeight > screenHeight - (l.hBar ? bar : 0);
    if (!l.hBar && l.vBar) l.hBar = pictureWidth > screenWidth - bar;
    l.viewWidth = screenWidth - (l.vBar ? bar : 0);
    l.viewHeight = screenHeight - (l.hBar ? bar : 0);
    if (l.viewWidth < 0) l.viewWidth = 0;
    if (l.viewHeight < 0) l.viewHeight = 0;
    if (!l.hBar) l.left = static_cast<int>((int64_t{l.viewWidth} - pictureWidth) / 2);
    if (!l.vBar) l.top = static_cast<int>((int64_t{l.viewHeight} - pictureHeight) / 2);
    return l;
}

}  // namespace vx::platform
