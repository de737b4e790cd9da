#pragma once
// The shape of a dialog template: the program keeps its templates as data (res/*.def) and hands
// them to the backend, so that every backend builds the same controls from them.
#include <cstddef>

#include "platform/geometry.h"

namespace vx::platform {

enum class ControlKind {
    Edit,
    PushButton,
    DefPushButton,
    PushCheck,  // a check box drawn as a push button
    Radio,
    TextLeft,
    TextRight,
    TextCenter,
    GroupBox,
    Progress,
    Icon,
    DropDown,  // a list of choices of which one shows, opened by a click (a drop-down list box)
};

namespace control_flags {
inline constexpr unsigned Border = 1u << 0;
inline constexpr unsigned TabStop = 1u << 1;
inline constexpr unsigned AutoHScroll = 1u << 2;
inline constexpr unsigned Group = 1u << 3;  // starts a group: radio buttons up to the next one are exclusive
inline constexpr unsigned Raised = 1u << 4;
inline constexpr unsigned Sunken = 1u << 5;
inline constexpr unsigned Notify = 1u << 6;   // reports mouse clicks
inline constexpr unsigned Multiline = 1u << 7;
}  // namespace control_flags

// What a control is to the backends, where they treat it apart from its kind.
enum class ControlRole {
    None,
    MessageLine,    // the line the logic writes its messages on
    ProgressBar,    // the run's progress
    DefaultButton,  // what Enter presses
    Version,        // the About box's version text
};
// The role as the templates write it: a name, or nothing for none.
constexpr ControlRole RoleOr(ControlRole role = ControlRole::None) { return role; }

struct ControlTemplate {
    int id;  // -1: no number
    ControlKind kind;
    const char* text;
    int x, y, width, height;  // dialog units
    unsigned flags;
    ControlRole role;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width, height;  // dialog units
    const ControlTemplate* controls;
    size_t controlCount;
};

// What a backend builds its windows from: the main dialog (102), the frame display (129) and the
// About box (100).
struct DialogTemplates {
    const DialogTemplate* main;
    const DialogTemplate* display;
    const DialogTemplate* about = nullptr;
};

// Dialog units to pixels for the 8-point dialog font at 96 dpi.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);
// A control's rectangle in client pixels: each edge converted on its own, so neighbours meet.
Rect ControlPixels(const ControlTemplate& c);
// The numbered control under a client point by the template's geometry: the first control in
// template order (the stacking order, first on top, so buttons inside a group box come before the
// box) whose rectangle holds the point; 0 when that is a group box or an unnumbered control, or
// when there is none.
int ControlAtPoint(const DialogTemplate& t, Point client);
// The number of the first control with the role, -1 when there is none.
int ControlWithRole(const DialogTemplate& t, ControlRole role);

}  // namespace vx::platform
