#pragma once
// Keeping a Composite's rows on screen rows of one parity, for line-interleaved 3D monitors whose
// even screen rows go to one eye and odd rows to the other (and its columns on screen columns, its
// checkerboard on screen pixels, for the displays of those patterns), and the centred place of a
// picture on a whole screen. Rows and columns are device pixels counted from the top and the left
// of the screen (monitor) the window is on, so a screen whose top edge lies on an odd desktop row
// is counted from its own top.
#include <cstdint>

#include "platform/geometry.h"

namespace vx::platform {

// Where Image 1's rows (the Composite's even rows) go; for columns its even columns, for a
// checkerboard its pixels whose x + y is even.
enum class RowParity { Anywhere, Even, Odd };

// How the picture's two eyes alternate, where a parity can keep them on their eye's screen pixels.
enum class Interleave { None, Rows, Columns, Checkerboard };

// Where a display window's picture area lies, in desktop device pixels, as the backend reports it.
struct ScreenPlace {
    Rect screen;          // the screen (monitor) the window is on
    int pictureTop = 0;   // the picture area's top row
    int pictureLeft = 0;  // and its left column
    bool operator==(const ScreenPlace&) const = default;
};

// The device row of a logical coordinate on a screen scaled by `scale`, as the toolkit maps it: the
// screen's origin is not scaled, the distance from it is. For backends that report only logical
// positions; a shift by one logical pixel at a scale above 1 moves more than one device row.
int DeviceRow(int logical, int screenTop, double scale);

// How many device rows (0 or 1) the picture is drawn lower so that the Composite's even rows land
// on screen rows of the parity. rowOnScreen: the screen row (from the screen's top) where the
// picture's row 0 would be drawn without the shift; scrollPos: the vertical scroll position
// (from 1), that is the image row drawn there. Anywhere: 0.
int ParityShift(RowParity parity, int rowOnScreen, int32_t scrollPos);

// The picture's shift (0 or 1 device pixel on one axis) that puts the Composite's first eye on
// the screen pixels of the parity: rows move down for the rows; columns, and for a checkerboard
// whole rows of pixels, move right. onScreen: the picture area's top-left corner counted from the
// screen's left and top; scrollX, scrollY: the scroll positions (from 1).
struct PictureShift {
    int dx = 0;
    int dy = 0;
    bool operator==(const PictureShift&) const = default;
};
PictureShift InterleaveShift(Interleave interleave, RowParity parity, Point onScreen, int32_t scrollX,
                             int32_t scrollY);

// The Composite on a whole screen, one image pixel per device pixel, centred: per axis, a bar
// (of `bar` pixels) only where the picture is larger than the screen's extent left for it.
struct FullScreenLayout {
    int viewWidth = 0;  // the picture area: the screen less the bars shown
    int viewHeight = 0;
    bool hBar = false;
    bool vBar = false;
    int left = 0;  // the picture's place in the area where it is smaller than it (else 0)
    int top = 0;
    bool operator==(const FullScreenLayout&) const = default;
};
FullScreenLayout LayOutFullScreen(int screenWidth, int screenHeight, int32_t pictureWidth, int32_t pictureHeight,
                                  int bar);

}  // namespace vx::platform
