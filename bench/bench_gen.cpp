// Generates the benchmark's data set: a stereo pair at 4000 × 3000 and at 1920 × 1080 in BMP,
// Targa and JPEG, the Insert composite of each pair, and 200 small BMP pairs for a wildcard run.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

using namespace vxbench;

namespace {

constexpr const char* kStamp = "vx-bench data v3";
constexpr int kSmallPairs = 200;
constexpr int kSmallWidth = 320;
constexpr int kSmallHeight = 240;

bool Write(Format format, const std::string& path, int width, int height, const std::vector<const uint8_t*>& rows) {
    std::string error;
    if (WriteBgrImage(format, path, width, height, rows, error)) return true;
    std::fprintf(stderr, "vx-benchgen: %s\n", error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vx-benchgen FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    {
        std::ifstream stamp(dir + "/STAMP");
        std::string line;
        if (std::getline(stamp, line) && line == kStamp) return 0;
    }
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/SMALL").c_str(), 0755);

    struct Size {
        int width, height;
    };
    for (const Size size : {Size{4000, 3000}, Size{1920, 1080}}) {
        const int w = size.width, h = size.height;
        const size_t rowBytes = static_cast<size_t>(w) * 3;
        std::vector<uint8_t> eye1(rowBytes * h), eye2(rowBytes * h);
        const Scene scene(w, h, 7);
        for (int y = 0; y < h; ++y) {
            scene.RenderRow(1, y, eye1.data() + rowBytes * y);
            scene.RenderRow(2, y, eye2.data() + rowBytes * y);
        }
        std::vector<const uint8_t*> rows1, rows2, composite;
        for (int y = 0; y < h; ++y) {
            rows1.push_back(eye1.data() + rowBytes * y);
            rows2.push_back(eye2.data() + rowBytes * y);
            composite.push_back(rows1.back());
            composite.push_back(rows2.back());
        }
        const std::string tag = std::to_string(w);
        for (Format f : {Format::Bmp, Format::Tga, Format::Jpeg}) {
            const std::string ext = std::string(".") + ExtensionOf(f);
            if (!Write(f, dir + "/P" + tag + "_1" + ext, w, h, rows1) ||
                !Write(f, dir + "/P" + tag + "_2" + ext, w, h, rows2) ||
                !Write(f, dir + "/C" + tag + ext, w, 2 * h, composite))
                return 1;
        }
        if (w == 1920) {
            for (int k = 0; k < kSmallPairs; ++k) {
                const int x0 = (k * 37) % (w - kSmallWidth), y0 = (k * 53) % (h - kSmallHeight);
                std::vector<const uint8_t*> s1, s2;
                for (int y = 0; y < kSmallHeight; ++y) {
                    s1.push_back(rows1[y0 + y] + 3 * x0);
                    s2.push_back(rows2[y0 + y] + 3 * x0);
                }
                char name[64];
                std::snprintf(name, sizeof name, "/SMALL/S%03d_", k);
                if (!Write(Format::Bmp, dir + name + "1.BMP", kSmallWidth, kSmallHeight, s1) ||
                    !Write(Format::Bmp, dir + name + "2.BMP", kSmallWidth, kSmallHeight, s2))
                    return 1;
            }
        }
    }
    std::ofstream(dir + "/STAMP") << kStamp << "\n";
    return 0;
}
