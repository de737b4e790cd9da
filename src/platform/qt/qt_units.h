#pragma once
// The unit the logic works in on the Qt backend: device (physical) pixels, so that one image pixel
// is one screen pixel at any device pixel ratio. Window sizes and positions, scroll ranges and the
// work area are all device pixels; Qt's widget geometry is logical pixels (device ÷ ratio).
#include <QRect>

#include "platform/geometry.h"

class QWidget;

namespace vx::platform::qt {

// The ratio of device to logical pixels for a widget (its screen's, before it is shown).
double PixelRatio(const QWidget* widget);

// A device length as logical pixels covering it (rounded up), at least 1.
int ToLogicalSize(int device, double ratio);
// A logical length as device pixels (rounded down, so no partial pixel is counted).
int ToDeviceSize(int logical, double ratio);
// Positions, rounded to the nearest pixel.
int ToLogicalPos(int device, double ratio);
int ToDevicePos(int logical, double ratio);

// The frame the window manager says it adds around a top-level window (_NET_FRAME_EXTENTS),
// with ask, asked for (a short wait) while the window is not yet mapped, where the manager offers
// that; false where there is no window manager, it says nothing, or the platform is not X11.
bool WindowManagerFrame(QWidget* window, Margins& frame, bool ask);

// A top-level window's size in device pixels as the X server has it now; false where the
// platform is not X11 or the window has no native window. A configure event the toolkit reports
// may be older than the size the window has since been given, and at a fractional ratio its
// logical size no longer tells the device size exactly.
bool ServerDeviceSize(const QWidget* window, int& width, int& height);

// The primary screen's available geometry in device pixels, as left, top, right = left + width,
// bottom = top + height; false without a screen.
bool QueryWorkAreaDevice(Rect& rect);

}  // namespace vx::platform::qt
