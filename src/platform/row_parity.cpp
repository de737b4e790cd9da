#include "platform/row_parity.h"

#include <cmath>

namespace vx::platform {

int DeviceRow(int logical, int screenTop, double scale) {
    return screenTop + static_cast<int>(std::lround((static_cast<double>(logical) - screenTop) * scale));
}

namespace {

// The shift that puts a pixel of place `at` (where the image's first one would be) on the parity.
int ShiftToParity(RowParity parity, int64_t at) {
    if (parity == RowParity::Anywhere) return 0;
    const int want = parity == RowParity::Even ? 0 : 1;
    return static_cast<int>(((want - at) % 2 + 2) % 2);
}

}  // namespace

int ParityShift(RowParity parity, int rowOnScreen, int32_t scrollPos) {
    // Image row scrollPos − 1 is drawn on rowOnScreen: image row 0 would be on rowOnScreen − scrollPos + 1.
    return ShiftToParity(parity, int64_t{rowOnScreen} - scrollPos + 1);
}

PictureShift InterleaveShift(Interleave interleave, RowParity parity, Point onScreen, int32_t scrollX,
                             int32_t scrollY) {
    // Where the image's pixel (0, 0) would be drawn without the shift.
    const int64_t column = int64_t{onScreen.x} - scrollX + 1;
    const int64_t row = int64_t{onScreen.y} - scrollY + 1;
    switch (interleave) {
        case Interleave::Rows: return {0, ShiftToParity(parity, row)};
        case Interleave::Columns: return {ShiftToParity(parity, column), 0};
        // Pixel (x, y) is the first eye's where x + y is even: one column more or less turns them all.
        case Interleave::Checkerboard: return {ShiftToParity(parity, column + row), 0};
        case Interleave::None: break;
    }
    return {};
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
