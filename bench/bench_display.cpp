// The display window on Qt's offscreen platform: installing a 4000 × 6000 Composite until it is
// painted once, against one plain copy of its block; one scroll step's repaint against a full
// repaint of the picture. Medians of several rounds, measured side by side in one run.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/headless/headless_backend.h"
#include "platform/qt/qt_display_window.h"
#include "platform/qt/qt_units.h"
#include "ui/frame_display.h"
#include "batch/run_host.h"
#include "ui/dialog_templates.h"

namespace {

using vx::platform::qt::QtDisplayWindow;

class Backend : public vx::platform::headless::HeadlessBackend {
public:
    Backend() : HeadlessBackend(vx::ui::ProgramTemplates()) {}
    vx::platform::DisplayWindow& CreateDisplayWindow(vx::platform::DisplayWindowHandler& handler) override {
        window = std::make_unique<QtDisplayWindow>(vx::ui::FrameDisplayTemplate(), handler);
        return *window;
    }
    void DestroyDisplayWindow(vx::platform::DisplayWindow&) override { window.reset(); }
    bool QueryWorkArea(vx::platform::Rect& rect) override { return vx::platform::qt::QueryWorkAreaDevice(rect); }
    std::unique_ptr<QtDisplayWindow> window;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    char runtime[] = "/tmp/vx-bench-XXXXXX";
    if (mkdtemp(runtime)) setenv("XDG_RUNTIME_DIR", runtime, 1);
    QApplication app(argc, argv);
    constexpr int kWidth = 4000, kHeight = 6000, kRounds = 9, kSteps = 200;
    const size_t stride = (kWidth * 3 + 3) & ~3;
    std::vector<uint8_t> block(stride * kHeight);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 31 + (i >> 12));

    vx::platform::Rect area;
    vx::platform::qt::QueryWorkAreaDevice(area);
    vx::batch::RunState state;
    state.workArea = vx::ui::RaisedWorkArea(area);
    Backend backend;
    vx::ui::DisplayWindowsShared shared;
    vx::ui::CFrameDisplayDlg dlg(backend, shared);
    dlg.SetRunState(&state);

    std::vector<double> copy, install, step, full;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        std::unique_ptr<uint8_t[]> target(new uint8_t[block.size()]);
        std::memcpy(target.get(), block.data(), block.size());
        copy.push_back(Ms(t));
        target.reset();

        t.restart();
        dlg.SetFrameImage({block.data(), kWidth, kHeight}, "Composite (4000x6000x24)");
        backend.window->Show(true);
        backend.window->picture()->repaint();
        QApplication::processEvents();
        install.push_back(Ms(t));
    }
    QWidget* picture = backend.window->picture();
    for (int i = 0; i < kSteps; ++i) {
        QElapsedTimer t;
        t.start();
        dlg.OnVScroll(vx::platform::scroll_code::LineForward, 0);
        dlg.OnVScroll(vx::platform::scroll_code::EndScroll, 0);
        // The backing store shifted; only the strip that became visible is painted.
        QApplication::processEvents();
        step.push_back(Ms(t));
        t.restart();
        picture->repaint(picture->rect());
        full.push_back(Ms(t));
    }
    const double ratio = picture->devicePixelRatio();
    std::printf("# Display window (offscreen platform, device pixel ratio %g, viewport %d x %d device pixels)\n\n", ratio,
                vx::platform::qt::ToDeviceSize(picture->width(), ratio),
                vx::platform::qt::ToDeviceSize(picture->height(), ratio));
    std::printf("| Measure | Median | Ratio |\n|---|---:|---:|\n");
    std::printf("| copy of the 4000 x 6000 block (%.1f MB) | %.2f ms | 1.00 |\n", block.size() / 1e6, Median(copy));
    std::printf("| install it in a display window until painted once | %.2f ms | %.2f |\n", Median(install),
                Median(install) / Median(copy));
    std::printf("| one line scroll step, repainted | %.3f ms | |\n", Median(step));
    std::printf("| full repaint of the picture | %.3f ms | |\n", Median(full));
    std::printf("\nScroll step / full repaint: %.2f\n", Median(step) / Median(full));
    rmdir(runtime);
    return 0;
}
