#pragma once
// Screen rectangles: left and top inclusive, right and bottom exclusive as the platform reports
// outer rectangles and the work area.
namespace vx::platform {

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

}  // namespace vx::platform
