#include "platform/qt/qt_size_hints.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vx::platform::qt {
namespace {

// WM_SIZE_HINTS: 18 cardinals. The ones touched here and their flags.
constexpr uint32_t kHintCount = 18;
constexpr int kFlags = 0, kWidthInc = 9, kHeightInc = 10, kBaseWidth = 15, kBaseHeight = 16;
constexpr uint32_t kResizeIncFlag = 1u << 6, kBaseSizeFlag = 1u << 8;

bool held = false;

xcb_connection_t* ToolkitConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The toolkit's hints with an increment of 1 and a base of 0; nothing is written when they
// already are, or when there are none to keep.
void WriteExactHints(xcb_connection_t* c, xcb_window_t window) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> r(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 0, kHintCount), nullptr),
        &std::free);
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < static_cast<int>(kHintCount * 4)) return;
    uint32_t hints[kHintCount];
    std::memcpy(hints, xcb_get_property_value(r.get()), sizeof hints);
    const bool exact = (hints[kFlags] & kResizeIncFlag) && hints[kWidthInc] == 1 && hints[kHeightInc] == 1 &&
                       (!(hints[kFlags] & kBaseSizeFlag) || (hints[kBaseWidth] == 0 && hints[kBaseHeight] == 0));
    if (exact) return;
    hints[kFlags] |= kResizeIncFlag | kBaseSizeFlag;
    hints[kWidthInc] = hints[kHeightInc] = 1;
    hints[kBaseWidth] = hints[kBaseHeight] = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        kHintCount, hints);
}

}  // namespace

bool HoldingServer() { return held; }

void RequestDeviceGeometry(QWidget* window, const QRect& client, const std::function<void()>& request) {
    xcb_connection_t* c = ToolkitConnection();
    // At a ratio of 1 logical pixels are device pixels and the toolkit advertises no increment.
    // A nested request runs inside the outer one's hold.
    if (!c || !window || window->devicePixelRatio() == 1.0 || held) {
        request();
        return;
    }
    struct Hold {
        xcb_connection_t* c;
        explicit Hold(xcb_connection_t* connection) : c(connection) {
            xcb_grab_server(c);
            held = true;
        }
        ~Hold() {
            held = false;
            xcb_ungrab_server(c);
            xcb_flush(c);
        }
    } hold(c);
    request();
    QWindow* handle = window->windowHandle();
    // The rectangle as it is now: a request may have changed it (the toolkit's events reach the
    // window's handlers during a show).
    if (!handle || !handle->handle() || client.width() < 1 || client.height() < 1) return;
    const auto id = static_cast<xcb_window_t>(handle->winId());
    WriteExactHints(c, id);
    // The toolkit asked for the position in logical pixels too, one device pixel off at times.
    const int32_t values[] = {client.x(), client.y(), client.width(), client.height()};
    xcb_configure_window(c, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
}

}  // namespace vx::platform::qt
