#pragma once
// Where a display window lies on its screen, in device pixels, and its context menu. On X11 the
// window's place is asked of the X server itself: at a device pixel ratio above 1 Qt's logical
// positions cannot tell neighbouring device rows apart.
#include <QPoint>
#include <QRect>

#include "platform/dialog.h"

class QWidget;

namespace vx::platform::qt {

// False on display servers that do not tell a window its position (Wayland).
bool DisplayTellsPositions();

// The place of a top-level window whose client area the backend keeps at `client` (device
// pixels): the screen it is on, and the client area's top row, asked of the X server where the
// window is mapped there.
ScreenPlace PlaceOf(QWidget* window, const QRect& client);

// The client area's top-left corner on the screen in device pixels, as the X server has it now;
// false where it cannot be asked (not X11, not mapped, the server held).
bool ServerClientOrigin(QWidget* window, QPoint& origin);

// The handler's context menu at a global (logical) point, run modally; the chosen item is
// delivered to the handler.
void RunContextMenu(QWidget* parent, DisplayWindowHandler& handler, QPoint global);

}  // namespace vx::platform::qt
