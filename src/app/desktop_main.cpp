// vellamorix: the program on the Qt desktop dialog with its three display windows.
#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/qt/qt_backend.h"
#include "ui/dialog_templates.h"
#include "ui/startup.h"

namespace {

const char kUsage[] =
    "usage: vellamorix [OPTION...] [FILE...]\n"
    "       vellamorix -h | --help | -V | --version\n"
    "\n"
    "Opens the dialog and its three display windows, then applies the option tokens (one\n"
    "token per argument, no leading dash; see vellamorix-cli --help or vellamorix(1) for the\n"
    "tokens). Any other argument that starts with '-' is refused (exit status 2).\n"
    "A FILE (an argument starting with '/', or a file: URI) goes to its field first: one to\n"
    "Image 1, two to Image 1 and Image 2, a stereo source to both, NAME_C.EXT to the Composite.\n"
    "Without a display, use vellamorix-cli, which takes the same options.\n";

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

int main(int argc, char** argv) {
    const vx::ui::ProgramArguments args = vx::ui::ParseProgramArguments(argc, argv);
    if (const int code = vx::ui::AnswerProgramArguments(args, "vellamorix", kUsage); code >= 0) return code;
    // Without a display the toolkit would abort with a message about its plugins; say what to
    // use instead. A platform named outright (offscreen, vnc, ...) is left to the toolkit.
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        std::fputs("vellamorix: no display to open (DISPLAY and WAYLAND_DISPLAY are not set); "
                   "vellamorix-cli runs the same options without one\n",
                   stderr);
        return 1;
    }
    // A file-size limit (ulimit -f) fails a save with "File too large" instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vellamorix"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.vellamorix.Vellamorix"));
    vx::platform::qt::QtBackend backend(vx::ui::ProgramTemplates());
    return vx::ui::RunProgram(backend, argc, argv, /*console=*/false);
}
