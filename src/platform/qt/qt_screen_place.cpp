#include "platform/qt/qt_screen_place.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

#include "platform/qt/qt_units.h"

#ifdef VX_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vx::platform::qt {
namespace {

#ifdef VX_HAVE_XCB
// The window's client origin on the X server's root window, as the server has it now (so also
// after a window manager moved its frame).
bool NativeOrigin(QWidget* window, QPoint& origin) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window->testAttribute(Qt::WA_WState_Created) || !window->isVisible()) return false;
    xcb_connection_t* c = x11->connection();
    if (!c) return false;
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (!geometry) return false;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr);
    if (!t) return false;
    origin = QPoint(t->dst_x, t->dst_y);
    std::free(t);
    return true;
}
#else
bool NativeOrigin(QWidget*, QPoint&) { return false; }
#endif

}  // namespace

bool DisplayTellsPositions() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

ScreenPlace PlaceOf(QWidget* window, const QRect& client) {
    ScreenPlace place;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    int top = client.y();
    QPoint origin;
    if (NativeOrigin(window, origin)) {
        top = origin.y();
        // The screen under the window's own corner (a window at a screen's edge may report another).
        if (QScreen* at = QGuiApplication::screenAt(window->geometry().topLeft())) screen = at;
    }
    if (screen) {
        // Screens keep their origin in device pixels; their size is logical.
        const QRect g = screen->geometry();
        const double r = screen->devicePixelRatio();
        place.screen = {g.left(), g.top(), g.left() + ToDeviceSize(g.width(), r), g.top() + ToDeviceSize(g.height(), r)};
    }
    place.pictureTop = top;
    return place;
}

void RunContextMenu(QWidget* parent, DisplayWindowHandler& handler, QPoint global) {
    const std::vector<MenuItem> items = handler.ContextMenu();
    if (items.empty()) return;
    QMenu menu(parent);
    menu.setObjectName(QStringLiteral("displayMenu"));
    for (const MenuItem& item : items) {
        if (item.command == 0 && item.text.empty()) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(QString::fromStdString(item.text));
        a->setCheckable(item.checkable);
        a->setChecked(item.checked);
        a->setEnabled(item.enabled);
        a->setData(item.command);
    }
    QAction* chosen = menu.exec(global);
    if (chosen && chosen->isEnabled()) handler.OnMenuCommand(chosen->data().toInt());
}

}  // namespace vx::platform::qt
