#pragma once
// A display window's place and size in device pixels on X11. At a fractional device pixel ratio
// the toolkit asks for whole logical pixels (at 1.5, 200 device pixels become 134 logical, asked
// for as 201; x 22 becomes 15, asked for as 23), and in WM_NORMAL_HINTS it advertises a resize
// increment of one logical pixel (two device pixels) over a base of -2, so a window manager that
// honours increments rounds an odd device size down: a 63-pixel-wide image got a 62-pixel
// window, and with it scroll bars.
#include <QRect>
#include <functional>

class QWidget;

namespace vx::platform::qt {

// Runs `request`, something that makes the toolkit write the window's size hints and ask for a
// size (a geometry request, a show), then writes the hints again with an increment of one device
// pixel and a base of 0 (everything else as the toolkit wrote it) and asks once for `client`
// (the client area in device pixels, on the screen) as it is then.
// The X server serves this program alone meanwhile, so the window manager reads only these hints
// for both requests. On other platforms, at a ratio of 1, or for a window that has no native
// window after `request`, just `request`.
void RequestDeviceGeometry(QWidget* window, const QRect& client, const std::function<void()>& request);

// True while RequestDeviceGeometry holds the X server: an answer asked of it on another connection,
// or one that waits for the window manager, would not come until the request is done.
bool HoldingServer();

}  // namespace vx::platform::qt
