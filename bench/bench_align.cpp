// The cost of aligning a pair, against the compose job of the same pair:
//   vx-align make FOLDER             writes ALIGN_1.JPG and ALIGN_2.JPG: the benchmark scene at
//                                    4000 x 3000, its eyes 6.5 px, 0.8 degrees and 0.6 % apart
//   vx-align time IMAGE1 IMAGE2 COMPOSITE [ROUNDS]
//                                    in turns, the Insert compose job (reading both, writing the
//                                    Composite), the same job with the pair aligned (a+), and the
//                                    reading and aligning of the pair alone; the medians, the
//                                    time alignment adds to the job over the job's own, and the
//                                    pair's disparities before and after alignment, one line of
//                                    "key value" each
//   vx-align table                   the synthetic table: pairs of the benchmark scene with known
//                                    errors, their residuals after alignment (see Table)
//   vx-align memory compose|aligned|read|align IMAGE1 IMAGE2 COMPOSITE
//                                    one of them alone, then the process's peak memory
// The job's threads are VELLAMORIX_THREADS (or every processor), OpenCV's as many.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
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

// The benchmark scene's eyes (rows of 3w bytes, no padding), Image 2 offset pixels lower,
// turned by degrees and scaled by scale against Image 1, half of it in each eye.
struct Eyes {
    std::vector<uint8_t> eye[2];
};
Eyes MisalignedPair(int w, int h, uint32_t seed, double offset, double degrees, double scale) {
    const Scene scene(w, h, seed);
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    std::vector<uint8_t> level[2];
    for (int e = 0; e < 2; ++e) {
        level[e].resize(rowBytes * h);
        for (int y = 0; y < h; ++y) scene.RenderRow(e + 1, y, level[e].data() + rowBytes * y);
    }
    // Half the error to each eye: Image 1 shows the level view through H, Image 2 through H⁻¹.
    const double phi = degrees * M_PI / 360, sigma = std::sqrt(scale);
    const double c = sigma * std::cos(phi), s = sigma * std::sin(phi), ty = offset / (1 + c);
    const double d = c * c + s * s;
    return {{Misalign(level[0], w, h, c, s, 0, ty), Misalign(level[1], w, h, c / d, -s / d, -(s * ty) / d, -(c * ty) / d)}};
}

int Make(const std::string& dir) {
    const Eyes eyes = MisalignedPair(kWidth, kHeight, 7, kOffset, kDegrees, kScale);
    const size_t rowBytes = static_cast<size_t>(kWidth) * 3;
    for (int e = 0; e < 2; ++e) {
        std::vector<const uint8_t*> rows;
        for (int y = 0; y < kHeight; ++y) rows.push_back(eyes.eye[e].data() + rowBytes * y);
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

vx::image::ImageBuffer Buffer(const std::vector<uint8_t>& rows, int w, int h) {
    vx::image::ImageBuffer image = vx::image::ImageBuffer::Allocate(w, h);
    const size_t rowBytes = static_cast<size_t>(w) * 3;
    for (int y = 0; y < h; ++y) {
        std::memcpy(image.row(y), rows.data() + rowBytes * y, rowBytes);
        std::memset(image.row(y) + rowBytes, 0, static_cast<size_t>(image.stride()) - rowBytes);
    }
    return image;
}

// The synthetic table: the benchmark scene at 1920 x 1080 with vertical offsets up to 40 px,
// turns up to 3 degrees and scales within 2 %, each pair with the scene's own horizontal
// disparities. One line per pair: the errors drawn, those found, the matches, the median
// vertical disparity after alignment, the median horizontal disparity of the level pair and
// after, the size cropped to, and the seconds aligning took.
int Table() {
    constexpr int w = 1920, h = 1080;
    const struct {
        double offset, degrees, scale;
    } cases[] = {{2, 0, 1},   {-15.5, 0, 1}, {40, 0, 1},       {-40, 0, 1},     {0, 1, 1},         {0, -3, 1},
                 {0, 3, 1},   {0, 0, 1.02},  {0, 0, 0.98},     {25, 2, 1.01},   {-40, -3, 0.98},   {6.5, 0.8, 1.006}};
    uint32_t seed = 40;
    for (const auto& c : cases) {
        const Eyes level = MisalignedPair(w, h, seed, 0, 0, 1);
        const Eyes skewed = MisalignedPair(w, h, seed++, c.offset, c.degrees, c.scale);
        const vx::ops::PairDisparity depth =
            vx::ops::MeasurePairDisparity(Buffer(level.eye[0], w, h), Buffer(level.eye[1], w, h));
        vx::image::ImageBuffer a = Buffer(skewed.eye[0], w, h), b = Buffer(skewed.eye[1], w, h);
        const auto start = std::chrono::steady_clock::now();
        const vx::ops::AlignResult result = vx::ops::AlignPair(a, b);
        const double seconds = Seconds(start);
        const vx::ops::PairDisparity after = vx::ops::MeasurePairDisparity(a, b);
        std::printf("case %.1f %.2f %.3f found %.2f %.3f %.4f matches %d vertical_after %.3f horizontal %.2f %.2f "
                    "cropped %d %d seconds %.3f\n",
                    c.offset, c.degrees, c.scale, result.verticalOffset, result.rotation, result.scale, result.matches,
                    after.medianVertical, depth.medianHorizontal, after.medianHorizontal, result.width, result.height,
                    seconds);
    }
    return 0;
}

bool ReadPair(const std::string& name1, const std::string& name2, vx::image::ImageBuffer& a,
              vx::image::ImageBuffer& b) {
    return vx::image::ReadImage(name1, a, vx::image::ErrorSink::Shown()) &&
           vx::image::ReadImage(name2, b, vx::image::ErrorSink::Shown());
}

// The Insert compose job on the pair, aligned or not.
bool Compose(const std::string& name1, const std::string& name2, const std::string& composite, bool align) {
    QuietDialog dlg;
    dlg.StartRun();
    vx::ops::JobRequest request{composite, name1, name2, vx::ops::kFunctionInsert};
    request.align = align;
    vx::ops::RunComposeJob(dlg, request);
    if (dlg.KeepRunning() && dlg.m_lastError.empty()) return true;
    std::fprintf(stderr, "vx-align: %s\n", dlg.m_lastError.c_str());
    return false;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int Time(const std::string& name1, const std::string& name2, const std::string& composite, int rounds) {
    std::vector<double> compose, aligned, added, read, align;
    for (int round = 0; round < rounds; ++round) {
        // The plain and the aligned job take turns at going first.
        double seconds[2];
        for (int k = 0; k < 2; ++k) {
            const bool withAlign = (k + round) % 2 == 1;
            const auto start = std::chrono::steady_clock::now();
            if (!Compose(name1, name2, composite, withAlign)) return 1;
            seconds[withAlign] = Seconds(start);
        }
        compose.push_back(seconds[0]);
        aligned.push_back(seconds[1]);
        added.push_back(seconds[1] - seconds[0]);

        vx::image::ImageBuffer a, b;
        auto start = std::chrono::steady_clock::now();
        if (!ReadPair(name1, name2, a, b)) return 1;
        read.push_back(Seconds(start));
        vx::ops::PairDisparity before;
        if (round == 0) before = vx::ops::MeasurePairDisparity(a, b);
        start = std::chrono::steady_clock::now();
        const vx::ops::AlignResult result = vx::ops::AlignPair(a, b);
        align.push_back(Seconds(start));
        if (round == 0) {
            const vx::ops::PairDisparity after = vx::ops::MeasurePairDisparity(a, b);
            std::printf("message %s\n", result.outcome == vx::ops::AlignOutcome::kAligned
                                              ? vx::ops::AlignedMessage(result).c_str()
                                              : vx::ops::AlignFailureMessage(name1, result).c_str());
            std::printf("matches %d\n", result.matches);
            std::printf("vertical_before %.3f\nvertical_after %.3f\nhorizontal_before %.3f\nhorizontal_after %.3f\n",
                        before.medianVertical, after.medianVertical, before.medianHorizontal,
                        after.medianHorizontal);
        }
    }
    std::printf("threads %d\nrounds %d\n", vx::ops::JobThreadBudget(), rounds);
    std::printf("compose %.4f\naligned_compose %.4f\nadded %.4f\nread %.4f\nalign %.4f\n", Median(compose),
                Median(aligned), Median(added), Median(read), Median(align));
    return 0;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

int Memory(const std::string& what, const std::string& name1, const std::string& name2, const std::string& composite) {
    if (what == "compose" || what == "aligned") {
        if (!Compose(name1, name2, composite, what == "aligned")) return 1;
        std::printf("%s job: peak %.1f MB\n", what.c_str(), PeakMegabytes());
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
    if (args.size() == 1 && args[0] == "table") return Table();
    if ((args.size() == 4 || args.size() == 5) && args[0] == "time")
        return Time(args[1], args[2], args[3], args.size() == 5 ? std::max(1, std::stoi(args[4])) : 7);
    if (args.size() == 5 && args[0] == "memory" &&
        (args[1] == "compose" || args[1] == "aligned" || args[1] == "read" || args[1] == "align"))
        return Memory(args[1], args[2], args[3], args[4]);
    std::fprintf(stderr,
                 "usage: vx-align make FOLDER | table | time IMAGE1 IMAGE2 COMPOSITE [ROUNDS] | "
                 "memory compose|aligned|read|align IMAGE1 IMAGE2 COMPOSITE\n");
    return 2;
}
