// Writes a synthetic stereo pair for trying the program out: two frames of the same scene seen
// from two points a little apart, so near objects shift more between the frames than far ones.
//   vellamorix-sample FOLDER [WIDTH HEIGHT]
// makes FOLDER/SCENE_1.BMP and FOLDER/SCENE_2.BMP (FOLDER must exist).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/format_registry.h"
#include "image/image_buffer.h"

namespace {

struct Disc {
    double x, y, radius, depth;  // depth 0 is far, 1 is near
    uint8_t blue, green, red;
};

const Disc kDiscs[] = {
    {0.30, 0.55, 0.16, 0.2, 40, 160, 230},
    {0.62, 0.42, 0.12, 0.6, 210, 90, 60},
    {0.48, 0.70, 0.08, 1.0, 60, 220, 90},
};

// shift: the viewpoint's offset in pixels for the nearest object.
bool MakeFrame(vx::image::ImageBuffer& image, int width, int height, double shift) {
    image = vx::image::ImageBuffer::Allocate(width, height);
    if (!image.pixels) return false;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.row(y);
        for (int x = 0; x < width; ++x) {
            // A sky-to-ground gradient with a faint checker, so row interleaving is easy to see.
            const double v = static_cast<double>(y) / height;
            const bool check = ((x / 16) + (y / 16)) % 2 == 0;
            uint8_t b = static_cast<uint8_t>(200 - 120 * v + (check ? 12 : 0));
            uint8_t g = static_cast<uint8_t>(150 - 60 * v + (check ? 12 : 0));
            uint8_t r = static_cast<uint8_t>(90 + 60 * v + (check ? 12 : 0));
            for (const Disc& d : kDiscs) {
                const double cx = d.x * width + shift * d.depth;
                const double cy = d.y * height;
                const double dx = x - cx, dy = y - cy, rr = d.radius * height;
                if (dx * dx + dy * dy <= rr * rr) {
                    const double light = 0.75 + 0.25 * (-dx - dy) / (rr * 1.5);
                    b = static_cast<uint8_t>(std::fmin(255.0, d.blue * light));
                    g = static_cast<uint8_t>(std::fmin(255.0, d.green * light));
                    r = static_cast<uint8_t>(std::fmin(255.0, d.red * light));
                }
            }
            row[3 * x] = b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = r;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s FOLDER [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    int width = 320, height = 240;
    if (argc == 4) {
        width = std::atoi(argv[2]);
        height = std::atoi(argv[3]);
        if (width < 1 || height < 1 || width > 8192 || height > 8192) {
            std::fprintf(stderr, "%s: width and height must be 1 to 8192\n", argv[0]);
            return 2;
        }
    }
    const double disparity = width / 40.0;
    for (int frame = 1; frame <= 2; ++frame) {
        vx::image::ImageBuffer image;
        if (!MakeFrame(image, width, height, frame == 1 ? disparity / 2 : -disparity / 2)) {
            std::fprintf(stderr, "%s: out of memory\n", argv[0]);
            return 1;
        }
        const std::string name = folder + "/SCENE_" + std::to_string(frame) + ".BMP";
        std::string written = name;  // the writer upper-cases its copy
        if (!vx::image::WriteImage(written, image, vx::image::ErrorSink::Shown())) {
            std::fprintf(stderr, "%s: could not write '%s'\n", argv[0], name.c_str());
            return 1;
        }
        std::printf("%s\n", name.c_str());
    }
    return 0;
}
