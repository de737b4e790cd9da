/*
 * Builds the program's dialog templates and string table by including the same resource lists
 * under different macro definitions. One pass collects each list's controls into an array, a later
 * pass turns the headers into constants, and WithControls joins the two on first use. The
 * accessors return references to static data, so the pointers that ProgramTemplates gathers stay
 * valid.
 */
#include "ui/dialog_templates.h"

#include <cstddef>

namespace vx::ui {
namespace {
using platform::ControlKind;
using platform::ControlTemplate;
using platform::DialogTemplate;
using namespace platform::control_flags;

// Empty in this pass, so the header entry in each list vanishes and only control rows remain
// inside the array braces.
#define VX_DIALOG(id, caption, w, h)
#define VX_CONTROL(id, kind, text, x, y, w, h, flags, ...) \
    {id, ControlKind::kind, text, x, y, w, h, flags, platform::RoleOr(__VA_OPT__(platform::ControlRole::__VA_ARGS__))},
const ControlTemplate kMainControls[] = {
#include "res/dialog102.def"
};
const ControlTemplate kAboutControls[] = {
#include "res/dialog100.def"
};
#undef VX_DIALOG
#undef VX_CONTROL

#define VX_CONTROL(id, kind, text, x, y, w, h, flags, ...)
// Headers start with null controls and a count of 0; FrameDisplayTemplate returns its header in
// that state.
#define VX_DIALOG(id, caption, w, h) const DialogTemplate kDialog##id = {id, caption, w, h, nullptr, 0};
#include "res/dialog102.def"
#include "res/dialog129.def"
#include "res/dialog100.def"
#undef VX_DIALOG
#undef VX_CONTROL

// A dialog's header with its controls.
template <size_t N>
DialogTemplate WithControls(DialogTemplate dialog, const ControlTemplate (&controls)[N]) {
    dialog.controls = controls;
    dialog.controlCount = N;
    return dialog;
}

}  // namespace

const DialogTemplate& MainDialogTemplate() {
    static const DialogTemplate t = WithControls(kDialog102, kMainControls);
    return t;
}

const DialogTemplate& FrameDisplayTemplate() { return kDialog129; }

const DialogTemplate& AboutBoxTemplate() {
    static const DialogTemplate t = WithControls(kDialog100, kAboutControls);
    return t;
}

platform::DialogTemplates ProgramTemplates() {
    return {&MainDialogTemplate(), &FrameDisplayTemplate(), &AboutBoxTemplate()};
}

const char* ProgramString(int id) {
    struct Entry {
        int id;
        const char* text;
    };
#define VX_STRING(id, text) {id, text},
    static constexpr Entry kStrings[] = {
#include "res/strings.def"
    };
#undef VX_STRING
    for (const Entry& e : kStrings)
        if (e.id == id) return e.text;
    // An unknown id gives an empty string rather than null, so the result can go straight into a
    // std::string.
    return "";
}

}  // namespace vx::ui
