// Generates the benchmark's data set: a stereo pair at 4000 × 3000 and at 1920 × 1080 in BMP,
// Targa and JPEG, the Insert composite of each pair, and 200 small BMP pairs for a wildcard run;
// with --pairs, a folder of JPEG pairs for the runs of many jobs.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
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

// COUNT JPEG pairs of WIDTH x HEIGHT, FOLDER/W000_1.JPG and W000_2.JPG on: windows of one
// photo-like 4000 x 3000 scene at different places, for the runs of many jobs.
int WritePairs(const std::string& dir, int count, int width, int height) {
    constexpr int kW = 4000, kH = 3000;
    if (count < 1 || width < 1 || height < 1 || width > kW || height > kH) return 2;
    mkdir(dir.c_str(), 0755);
    const size_t rowBytes = static_cast<size_t>(kW) * 3;
    std::vector<uint8_t> eye1(rowBytes * kH), eye2(rowBytes * kH);
    const Scene scene(kW, kH, 11);
    for (int y = 0; y < kH; ++y) {
        scene.RenderRow(1, y, eye1.data() + rowBytes * y);
        scene.RenderRow(2, y, eye2.data() + rowBytes * y);
    }
    for (int k = 0; k < count; ++k) {
        const int x0 = (k * 137) % (kW - width + 1), y0 = (k * 211) % (kH - height + 1);
        std::vector<const uint8_t*> s1, s2;
        for (int y = 0; y < height; ++y) {
            s1.push_back(eye1.data() + rowBytes * (y0 + y) + 3 * x0);
            s2.push_back(eye2.data() + rowBytes * (y0 + y) + 3 * x0);
        }
        char name[64];
        std::snprintf(name, sizeof name, "/W%03d_", k);
        if (!Write(Format::Jpeg, dir + name + "1.JPG", width, height, s1) ||
            !Write(Format::Jpeg, dir + name + "2.JPG", width, height, s2))
            return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--pairs")
        return WritePairs(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    if (argc != 2) {
        std::fprintf(stderr, "usage: vx-benchgen FOLDER\n       vx-benchgen --pairs FOLDER COUNT WIDTH HEIGHT\n");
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
