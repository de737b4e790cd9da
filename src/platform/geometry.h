#pragma once
// Screen points and rectangles. Rectangles: left and top inclusive, right and bottom exclusive as the platform reports
// outer rectangles and the work area.
namespace vx::platform {

// A point in pixels: of a window's client area or of the screen, as the operation says.
struct Point {
    int x = 0;
    int y = 0;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// What a window's frame adds on each side, in pixels.
struct Margins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

}  // namespace vx::platform
