#include "platform/qt/qt_screen_place.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

#include "platform/qt/qt_size_hints.h"
#include "platform/qt/qt_units.h"

#ifdef VX_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vx::platform::qt {
namespace {

#ifdef VX_HAVE_XCB
// A connection of this module's own to the X server, so that asking where a window is neither
// flushes nor waits on the toolkit's connection, whose requests keep their own timing. Null when
// it cannot be made.
xcb_connection_t* OwnConnection(xcb_window_t& root) {
    static xcb_connection_t* connection = nullptr;
    static xcb_window_t rootWindow = 0;
    static bool tried = false;
    if (!tried) {
        tried = true;
        int screen = 0;
        xcb_connection_t* c = xcb_connect(nullptr, &screen);
        if (c && !xcb_connection_has_error(c)) {
            xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
            for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
            if (it.rem) {
                connection = c;
                rootWindow = it.data->root;
            }
        }
        if (!connection && c) xcb_disconnect(c);
    }
    root = rootWindow;
    return connection;
}

// The window's client origin on the X server's root window, as the server has it now (so also
// after a window manager moved its frame).
bool NativeOrigin(QWidget* window, QPoint& origin) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    if (!window->testAttribute(Qt::WA_WState_Created) || !window->isVisible()) return false;
    if (HoldingServer()) return false;  // this connection would wait for the hold to end
    xcb_window_t root = 0;
    xcb_connection_t* c = OwnConnection(root);
    if (!c) return false;
    // The window's own handle, read without QWidget::winId, which would make the widget native.
    QWindow* handle = window->windowHandle();
    if (!handle || !handle->handle()) return false;
    const auto id = static_cast<xcb_window_t>(handle->winId());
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

// The items in order; an item with items of its own becomes a submenu, whose chosen entry is
// delivered like any other.
void AddMenuItems(QMenu& menu, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        if (item.command == 0 && item.text.empty() && item.items.empty()) {
            menu.addSeparator();
            continue;
        }
        if (!item.items.empty()) {
            QMenu* sub = menu.addMenu(QString::fromStdString(item.text));
            sub->setEnabled(item.enabled);
            AddMenuItems(*sub, item.items);
            continue;
        }
        QAction* a = menu.addAction(QString::fromStdString(item.text));
        a->setCheckable(item.checkable);
        a->setChecked(item.checked);
        a->setEnabled(item.enabled);
        a->setData(item.command);
    }
}

}  // namespace

bool ServerClientOrigin(QWidget* window, QPoint& origin) { return NativeOrigin(window, origin); }

bool DisplayTellsPositions() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

ScreenPlace PlaceOf(QWidget* window, const QRect& client) {
    ScreenPlace place;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    QPoint origin = client.topLeft();
    NativeOrigin(window, origin);
    // The screen under the picture's own corner: the toolkit's idea of a window's screen may lag
    // behind a move. Where windows are not told their place, the corner means nothing, and the
    // screen the display server put the window on is the one.
    if (DisplayTellsPositions())
        if (QScreen* at = QGuiApplication::screenAt(window->geometry().topLeft())) screen = at;
    if (screen) {
        // Screens keep their origin in device pixels; their size is logical.
        const QRect g = screen->geometry();
        const double r = screen->devicePixelRatio();
        place.screen = {g.left(), g.top(), g.left() + ToDeviceSize(g.width(), r), g.top() + ToDeviceSize(g.height(), r)};
    }
    place.pictureTop = origin.y();
    place.pictureLeft = origin.x();
    return place;
}

void RunContextMenu(QWidget* parent, DisplayWindowHandler& handler, QPoint global) {
    const std::vector<MenuItem> items = handler.ContextMenu();
    if (items.empty()) return;
    QMenu menu(parent);
    menu.setObjectName(QStringLiteral("displayMenu"));
    AddMenuItems(menu, items);
    // The menu opens just beside the pointer, not under it: a menu mapped under the pointer takes
    // it from the window, and window managers whose focus follows the mouse (twm) then move the
    // focus away, which closed the menu again at once about every second time.
    QAction* chosen = menu.exec(global + QPoint(2, 2));
    if (chosen && chosen->isEnabled()) handler.OnMenuCommand(chosen->data().toInt());
}

}  // namespace vx::platform::qt
