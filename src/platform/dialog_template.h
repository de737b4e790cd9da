#pragma once
// The shape of a dialog template: the program keeps its templates as data (res/*.def) and hands
// them to the backend, so that every backend builds the same controls from them.
#include <cstddef>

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

struct ControlTemplate {
    int id;  // -1: no number
    ControlKind kind;
    const char* text;
    int x, y, width, height;  // dialog units
    unsigned flags;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width, height;  // dialog units
    const ControlTemplate* controls;
    size_t controlCount;
};

// What a backend builds its windows from: the main dialog (102) and the frame display (129).
struct DialogTemplates {
    const DialogTemplate* main;
    const DialogTemplate* display;
};

// Dialog units to pixels for the 8-point dialog font at 96 dpi.
int DialogUnitsToPixelsX(int units);
int DialogUnitsToPixelsY(int units);

// Outer rectangle = client rectangle grown by these allowances.
inline constexpr int kFrameLeft = 4;
inline constexpr int kFrameRight = 4;
inline constexpr int kFrameTop = 23;
inline constexpr int kFrameBottom = 4;

}  // namespace vx::platform
