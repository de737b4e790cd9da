#include "platform/dialog_template.h"

#include <cmath>
#include <iterator>

namespace vx::platform {
namespace {
using namespace control_flags;

#define VX_DIALOG(id, caption, w, h)
#define VX_CONTROL(id, kind, text, x, y, w, h, flags) {id, ControlKind::kind, text, x, y, w, h, flags},

const ControlTemplate kMainControls[] = {
#include "res/dialog102.def"
};
const ControlTemplate kAboutControls[] = {
#include "res/dialog100.def"
};
#undef VX_DIALOG
#undef VX_CONTROL

#define VX_CONTROL(id, kind, text, x, y, w, h, flags)
#define VX_DIALOG(id, caption, w, h) const DialogTemplate kDialog##id = {id, caption, w, h, nullptr, 0};
#include "res/dialog100.def"
#include "res/dialog102.def"
#include "res/dialog129.def"
#undef VX_DIALOG
#undef VX_CONTROL

struct StringResource {
    int id;
    const char* text;
};
#define VX_STRING(id, text) {id, text},
const StringResource kStrings[] = {
#include "res/strings.def"
};
#undef VX_STRING

DialogTemplate WithControls(DialogTemplate t, const ControlTemplate* controls, size_t count) {
    t.controls = controls;
    t.controlCount = count;
    return t;
}

}  // namespace

const DialogTemplate& MainDialogTemplate() {
    static const DialogTemplate t = WithControls(kDialog102, kMainControls, std::size(kMainControls));
    return t;
}

const DialogTemplate& AboutBoxTemplate() {
    static const DialogTemplate t = WithControls(kDialog100, kAboutControls, std::size(kAboutControls));
    return t;
}

const DialogTemplate& FrameDisplayTemplate() { return kDialog129; }

const char* LoadResourceString(int id) {
    for (const StringResource& s : kStrings)
        if (s.id == id) return s.text;
    return "";
}

int DialogUnitsToPixelsX(int units) { return static_cast<int>(std::lround(units * 1.5)); }
int DialogUnitsToPixelsY(int units) { return static_cast<int>(std::lround(units * 1.625)); }

}  // namespace vx::platform
