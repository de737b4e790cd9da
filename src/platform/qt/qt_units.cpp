#include "platform/qt/qt_units.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace vx::platform::qt {
namespace {

// Lengths such as 300 ÷ 1.5 are exact; the margin keeps a product like 201 × 1.5 from being
// rounded the wrong way by the last bit.
constexpr double kMargin = 1e-9;

}  // namespace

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
