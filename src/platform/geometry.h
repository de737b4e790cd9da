#pragma once
// Screen points and rectangles. Rectangles: left and top inclusive, right and bottom exclusive as the platform reports
// outer rectangles and the work area.
namespace vx::platform {

// A point in pixels: of a window's client area or of the screen, as the operation says.
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// What a window's frame adds on each side, in pixels.
struct Margins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const Margins&) const = default;
};

// The frame allowances: a window's outer rectangle is its client rectangle grown by these.
inline constexpr Margins kFrameAllowance{4, 23, 4, 4};

// The outer rectangle around a client rectangle, and the outer size for a client size.
constexpr Rect OuterFromClient(const Rect& client, const Margins& frame) {
    return {client.left - frame.left, client.top - frame.top, client.right + frame.right, client.bottom + frame.bottom};
}
constexpr Size OuterFromClient(Size client, const Margins& frame) {
    return {client.width + frame.left + frame.right, client.height + frame.top + frame.bottom};
}

// The client size inside an outer rectangle or an outer size (negative where the outer one is
// smaller than the frame).
constexpr Size ClientSizeOf(Size outer, const Margins& frame) {
    return {outer.width - frame.left - frame.right, outer.height - frame.top - frame.bottom};
}
constexpr Size ClientSizeOf(const Rect& outer, const Margins& frame) {
    return ClientSizeOf(Size{outer.width(), outer.height()}, frame);
}

// The client area's top-left corner for an outer one.
constexpr Point ClientOriginOf(Point outerCorner, const Margins& frame) {
    return {outerCorner.x + frame.left, outerCorner.y + frame.top};
}

}  // namespace vx::platform
