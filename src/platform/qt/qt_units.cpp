#include "platform/qt/qt_units.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/qt/qt_size_hints.h"

namespace vx::platform::qt {
namespace {

// Lengths such as 300 ÷ 1.5 are exact; the margin keeps a product like 201 × 1.5 from being
// rounded the wrong way by the last bit.
constexpr double kMargin = 1e-9;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The property's values, 32 bits each; empty when it is not set.
std::vector<uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 16), nullptr), &std::free);
    if (!r || r->format != 32) return {};
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    return std::vector<uint32_t>(v, v + xcb_get_property_value_length(r.get()) / 4);
}

bool ReadFrame(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents, Margins& frame) {
    const std::vector<uint32_t> v = Cardinals(c, window, extents, XCB_ATOM_CARDINAL);
    if (v.size() != 4 || v[0] > 1000 || v[1] > 1000 || v[2] > 1000 || v[3] > 1000) return false;
    frame = {static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3])};
    return true;
}

}  // namespace

bool WindowManagerFrame(QWidget* window, Margins& frame, bool ask) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !window) return false;
    static const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    static const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    static const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
    const auto id = static_cast<xcb_window_t>(window->winId());
    if (ReadFrame(c, id, extents, frame)) return true;
    if (!ask || window->isVisible()) return false;  // mapped and still nothing said: nothing to ask
    if (HoldingServer()) return false;              // the manager could not answer meanwhile
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    if (Cardinals(c, root, check, XCB_ATOM_WINDOW).empty()) return false;  // no window manager of that kind
    // Asked for a window not yet mapped; the manager answers by setting the property.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    for (int i = 0; i < 50; ++i) {  // a quarter of a second at most
        if (ReadFrame(c, id, extents, frame)) return true;
        usleep(5000);
    }
    return false;
}

bool ServerDeviceSize(const QWidget* window, int& width, int& height) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || !window || !window->internalWinId()) return false;
    const auto id = static_cast<xcb_window_t>(window->internalWinId());
    Reply<xcb_get_geometry_reply_t> r(xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr), &std::free);
    if (!r) return false;
    width = r->width;
    height = r->height;
    return true;
}

double PixelRatio(const QWidget* widget) {
    if (widget) return widget->devicePixelRatio();
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

int ToLogicalSize(int device, double ratio) {
    const int logical = static_cast<int>(std::ceil(device / ratio - kMargin));
    return logical < 1 ? 1 : logical;
}

int ToDeviceSize(int logical, double ratio) { return static_cast<int>(std::floor(logical * ratio + kMargin)); }

int ToLogicalPos(int device, double ratio) { return static_cast<int>(std::lround(device / ratio)); }

int ToDevicePos(int logical, double ratio) { return static_cast<int>(std::lround(logical * ratio)); }

bool QueryWorkAreaDevice(Rect& rect) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    const QRect a = screen->availableGeometry();
    const double r = screen->devicePixelRatio();
    rect.left = ToDevicePos(a.left(), r);
    rect.top = ToDevicePos(a.top(), r);
    rect.right = rect.left + ToDeviceSize(a.width(), r);
    rect.bottom = rect.top + ToDeviceSize(a.height(), r);
    return true;
}

}  // namespace vx::platform::qt
