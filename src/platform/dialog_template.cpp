#include "platform/dialog_template.h"

#include <cmath>

namespace vx::platform {

int DialogUnitsToPixelsX(int units) { return static_cast<int>(std::lround(units * 1.5)); }
int DialogUnitsToPixelsY(int units) { return static_cast<int>(std::lround(units * 1.625)); }

Rect ControlPixels(const ControlTemplate& c) {
    return {DialogUnitsToPixelsX(c.x), DialogUnitsToPixelsY(c.y), DialogUnitsToPixelsX(c.x + c.width),
            DialogUnitsToPixelsY(c.y + c.height)};
}

int ControlAtPoint(const DialogTemplate& t, Point client) {
    for (size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        const Rect r = ControlPixels(c);
        if (client.x < r.left || client.x >= r.right || client.y < r.top || client.y >= r.bottom) continue;
        return (c.id < 0 || c.kind == ControlKind::GroupBox) ? 0 : c.id;
    }
    return 0;
}

int ControlWithRole(const DialogTemplate& t, ControlRole role) {
    for (size_t i = 0; i < t.controlCount; ++i)
        if (t.controls[i].role == role) return t.controls[i].id;
    return -1;
}

}  // namespace vx::platform
