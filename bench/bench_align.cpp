// The cost of aligning a pair, against the compose job of the same pair:
//   vx-align make FOLDER             writes ALIGN_1.JPG and ALIGN_2.JPG: the benchmark scene at
//                                    4000 x 3000, its eyes 6.5 px, 0.8 degrees and 0.6 % apart
//   vx-align time IMAGE1 IMAGE2 COMPOSITE [ROUNDS]
//                                    in turns, the Insert compose job (reading both, writing the
//                                    Composite) and the reading and aligning of the pair; the
//                                    medians and their ratio, and the pair's disparities before
//                                    and after alignment
//   vx-align memory compose|read|align IMAGE1 IMAGE2 COMPOSITE
//                                    one of them alone, then the process's peak memory
// The job's threads are VELLAMORIX_THREADS (or every processor), OpenCV's as many.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "image/format_registry.h"
#include "ops/align/pair_alignment.h"
#include "ops/compose_job.h"
#include "ops/thread_budget.h"
#include "quiet_dialog.h"

using namespace vxbench;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr double kOffset = 6.5;
constexpr double kDegrees = 0.8;
constexpr double kScale = 1.006;

// Resamples a level eye (bilinear, edges repeated) as the alignment models a pair: pixel p of
// the result shows the level eye at a·(p − centre) + t + centre.
std::vector<uint8_t> Misalign(const std::vector<uint8_t>& level, int w, int h, double c, double s, double tx,
                              double ty) {
    std::vector<uint8_t> out(level.size());
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double u = std::clamp(c * (x - cx) - s * (y - cy) + tx + cx, 0.0, w - 1.0);
            const double v = std::clamp(s * (x - cx) + c * (y - cy) + ty + cy, 0.0, h - 1.0);
            const int x0 = std::min(static_cast<int>(u), w - 2), y0 = std::min(static_cast<int>(v), h - 2);
            const double fx = u - x0, fy = v - y0;
            for (int k = 0; k < 3; ++k) {
                const auto at = [&](int xx, int yy) { return level[(static_cast<size_t>(yy) * w + xx) * 3 + k]; };
                const double top = at(x0, y0) + fx * (at(x0 + 1, y0) - at(x0, y0));
                const double bottom = at(x0, y0 + 1) + fx * (at(x0 + 1, y0 + 1) - at(x0, y0 + 1));
                out[(static_cast<size_t>(y) * w + x) * 3 + k] =
                    static_cast<uint8_t>(std::lround(top + fy * (bottom - top)));
            }
        }
    }
    return out;
}

int Make(const std::string& dir) {
    const Scene scene(kWidth, kHeight, 7);
    const size_t rowBytes = static_cast<size_t>(kWidth) * 3;
    std::vector<uint8_t> level[2];
    for (int e = 0; e < 2; ++e) {
        level[e].resize(rowBytes * kHeight);
        for (int y = 0; y < kHeight; ++y) scene.RenderRow(e + 1, y, level[e].data() + rowBytes * y);
    }
    // Half the error to each eye: Image 1 shows the level view through H, Image 2 through H⁻¹.
    const double phi = kDegrees * M_PI / 360, sigma = std::sqrt(kScale);
    const double c = sigma * std::cos(phi), s = sigma * std::sin(phi), ty = kOffset / (1 + c);
    const double d = c * c + s * s;
    const std::vector<uint8_t> eyes[2] = {
        Misalign(level[0], kWidth, kHeight, c, s, 0, ty),
        Misalign(level[1], kWidth, kHeight, c / d, -s / d, -(s * ty) / d, -(c * ty) / d)};
    for (int e = 0; e < 2; ++e) {
        std::vector<const uint8_t*> rows;
        for (int y = 0; y < kHeight; ++y) rows.push_back(eyes[e].data() + rowBytes * y);
        std::string error;
        const std::string path = dir + "/ALIGN_" + std::to_string(e + 1) + ".JPG";
        if (!WriteBgrImage(Format::Jpeg, path, kWidth, kHeight, rows, error)) {
            std::fprintf(stderr, "vx-align: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool ReadPair(const std::string& name1, const std::string& name2, vx::image::ImageBuffer& a,
              vx::image::ImageBuffer& b) {
    return vx::image::ReadImage(name1, a, vx::image::ErrorSink::Shown()) &&
           vx::image::ReadImage(name2, b, vx::image::ErrorSink::Shown());
}

bool Compose(const std::string& name1, const std::string& name2, const std::string& composite) {
    QuietDialog dlg;
    dlg.StartRun();
    vx::ops::RunComposeJob(dlg, vx::ops::JobRequest{composite, name1, name2, vx::ops::kFunctionInsert});
    if (dlg.KeepRunning() && dlg.m_lastError.empty()) return true;
    std::fprintf(stderr, "vx-align: %s\n", dlg.m_lastError.c_str());
    return false;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int Time(const std::string& name1, const std::string& name2, const std::string& composite, int rounds) {
    std::vector<double> compose, read, align;
    for (int round = 0; round < rounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        if (!Compose(name1, name2, composite)) return 1;
        compose.push_back(Seconds(start));

        vx::image::ImageBuffer a, b;
        start = std::chrono::steady_clock::now();
        if (!ReadPair(name1, name2, a, b)) return 1;
        read.push_back(Seconds(start));
        vx::ops::PairDisparity before;
        if (round == 0) before = vx::ops::MeasurePairDisparity(a, b);
        start = std::chrono::steady_clock::now();
        const vx::ops::AlignResult result = vx::ops::AlignPair(a, b);
        align.push_back(Seconds(start));
        if (round == 0) {
            const vx::ops::PairDisparity after = vx::ops::MeasurePairDisparity(a, b);
            std::printf("%s (%d matching features)\n",
                        result.outcome == vx::ops::AlignOutcome::kAligned
                            ? vx::ops::AlignedMessage(result).c_str()
                            : vx::ops::AlignFailureMessage(name1, result).c_str(),
                        result.matches);
            std::printf(
                "median vertical disparity %.3f px before, %.3f px after; horizontal %.2f px before, %.2f px after\n",
                before.medianVertical, after.medianVertical, before.medianHorizontal, after.medianHorizontal);
        }
    }
    const double c = Median(compose), r = Median(read), a = Median(align);
    std::printf(
        "threads %d, %d rounds, medians: compose job %.3f s, reading the pair %.3f s, aligning %.3f s; "
        "aligning / compose %.2f\n",
        vx::ops::JobThreadBudget(), rounds, c, r, a, a / c);
    return 0;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

int Memory(const std::string& what, const std::string& name1, const std::string& name2, const std::string& composite) {
    if (what == "compose") {
        if (!Compose(name1, name2, composite)) return 1;
        std::printf("compose job: peak %.1f MB\n", PeakMegabytes());
        return 0;
    }
    vx::image::ImageBuffer a, b;
    if (!ReadPair(name1, name2, a, b)) return 1;
    const double blocks = 2.0 * a.stride() * a.height / (1 << 20);
    std::printf("read: peak %.1f MB (the two frames' blocks %.1f MB, the Insert job's blocks %.1f MB)\n",
                PeakMegabytes(), blocks, 2 * blocks);
    if (what == "align") {
        const vx::ops::AlignResult result = vx::ops::AlignPair(a, b);
        if (result.outcome != vx::ops::AlignOutcome::kAligned) return 1;
        std::printf("aligned: peak %.1f MB\n", PeakMegabytes());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "make") return Make(args[1]);
    if ((args.size() == 4 || args.size() == 5) && args[0] == "time")
        return Time(args[1], args[2], args[3], args.size() == 5 ? std::max(1, std::stoi(args[4])) : 7);
    if (args.size() == 5 && args[0] == "memory" && (args[1] == "compose" || args[1] == "read" || args[1] == "align"))
        return Memory(args[1], args[2], args[3], args[4]);
    std::fprintf(stderr,
                 "usage: vx-align make FOLDER | time IMAGE1 IMAGE2 COMPOSITE [ROUNDS] | "
                 "memory compose|read|align IMAGE1 IMAGE2 COMPOSITE\n");
    return 2;
}
