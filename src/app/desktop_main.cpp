// vellamorix: the program on the Qt desktop dialog with its three display windows.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/qt_backend.h"
#include "ui/dialog_templates.h"
#include "ui/startup.h"

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

int main(int argc, char** argv) {
    // Without a display the toolkit would abort with a message about its plugins; say what to
    // use instead. A platform named outright (offscreen, vnc, ...) is left to the toolkit.
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        std::fputs("vellamorix: no display to open (DISPLAY and WAYLAND_DISPLAY are not set); "
                   "vellamorix-cli runs the same options without one\n",
                   stderr);
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vellamorix"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.vellamorix.Vellamorix"));
    vx::platform::qt::QtBackend backend(vx::ProgramTemplates());
    return vx::RunProgram(backend, argc, argv, /*console=*/false);
}
