#include "support/stereo_texture.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "support/images.h"

namespace vx::test {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Shape {
    double x, y;    // centre in the level view
    double rx, ry;  // half sizes
    double angle;
    bool ellipse;
    double colour[3];
    double disparity;
};

// A similarity p -> a·p + t with a = [[c, −s], [s, c]].
struct Map {
    double c = 1, s = 0, tx = 0, ty = 0;
    void Apply(double x, double y, double& ox, double& oy) const {
        ox = c * x - s * y + tx;
        oy = s * x + c * y + ty;
    }
    Map Inverse() const {
        const double d = c * c + s * s;
        Map inv{c / d, -s / d, 0, 0};
        inv.tx = -(inv.c * tx - inv.s * ty);
        inv.ty = -(inv.s * tx + inv.c * ty);
        return inv;
    }
};

// H of the header, about the origin: applied twice it moves the origin offset pixels down.
Map HalfError(const PairErrors& errors) {
    const double phi = errors.degrees * kPi / 360;
    const double sigma = std::sqrt(errors.scale);
    Map h{sigma * std::cos(phi), sigma * std::sin(phi), 0, 0};
    h.ty = errors.offset / (1 + sigma * std::cos(phi));
    return h;
}

std::vector<Shape> MakeShapes(const SceneSetup& scene) {
    std::mt19937 random(scene.seed);
    std::uniform_real_distribution<double> unit(0, 1);
    const int count = scene.width * scene.height / 1100;
    std::vector<Shape> shapes;
    for (int i = 0; i < count; ++i) {
        Shape s;
        s.x = (unit(random) * 1.2 - 0.1) * scene.width;
        s.y = (unit(random) * 1.2 - 0.1) * scene.height;
        const double size = 4 + 26 * unit(random) * unit(random);
        s.rx = size * (0.5 + unit(random));
        s.ry = size * (0.5 + unit(random));
        s.angle = unit(random) * kPi;
        s.ellipse = unit(random) < 0.4;
        for (double& c : s.colour) c = 40 + 190 * unit(random);
        s.disparity = scene.disparity + scene.depth * unit(random);
        shapes.push_back(s);
    }
    // Far shapes first, so that near ones cover them.
    std::stable_sort(shapes.begin(), shapes.end(),
                     [](const Shape& a, const Shape& b) { return a.disparity < b.disparity; });
    return shapes;
}

// How much of a pixel at view point (x, y) the shape covers, with an edge 1.5 pixels soft.
double Coverage(const Shape& s, double x, double y) {
    const double dx = x - s.x, dy = y - s.y;
    const double u = std::cos(s.angle) * dx + std::sin(s.angle) * dy;
    const double v = -std::sin(s.angle) * dx + std::cos(s.angle) * dy;
    double distance;
    if (s.ellipse)
        distance = (std::hypot(u / s.rx, v / s.ry) - 1) * std::min(s.rx, s.ry);
    else
        distance = std::max(std::abs(u) - s.rx, std::abs(v) - s.ry);
    return std::clamp(0.5 - distance / 1.5, 0.0, 1.0);
}

// One eye: its pixel p shows view point toView(p − centre) + centre, each shape moved by side·d/2.
image::ImageBuffer RenderEye(const SceneSetup& scene, const std::vector<Shape>& shapes, const Map& toView, double side) {
    const int32_t w = scene.width, h = scene.height;
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    std::vector<double> colour(static_cast<size_t>(w) * h * 3);
    std::vector<double> viewX(static_cast<size_t>(w) * h), viewY(viewX.size());
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            toView.Apply(x - cx, y - cy, viewX[i], viewY[i]);
            viewX[i] += cx;
            viewY[i] += cy;
            // A smooth background, never dark.
            const double vx = viewX[i], vy = viewY[i];
            colour[3 * i + 0] = 120 + 50 * std::sin(vx / 83 + vy / 151);
            colour[3 * i + 1] = 130 + 45 * std::cos(vx / 127 - vy / 97);
            colour[3 * i + 2] = 125 + 55 * std::sin((vx + vy) / 173);
        }
    }
    const Map toEye = toView.Inverse();
    for (const Shape& s : shapes) {
        const double shift = side * s.disparity / 2;
        const double reach = std::max(s.rx, s.ry) * 1.5 + 3;
        double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
        for (const double ex : {-reach, reach}) {
            for (const double ey : {-reach, reach}) {
                double px, py;
                toEye.Apply(s.x + shift + ex - cx, s.y + ey - cy, px, py);
                lo[0] = std::min(lo[0], px + cx), hi[0] = std::max(hi[0], px + cx);
                lo[1] = std::min(lo[1], py + cy), hi[1] = std::max(hi[1], py + cy);
            }
        }
        const int x0 = std::max(0, static_cast<int>(std::floor(lo[0]))),
                  x1 = std::min(w - 1, static_cast<int>(std::ceil(hi[0])));
        const int y0 = std::max(0, static_cast<int>(std::floor(lo[1]))),
                  y1 = std::min(h - 1, static_cast<int>(std::ceil(hi[1])));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                const double a = Coverage(s, viewX[i] - shift, viewY[i]);
                if (a <= 0) continue;
                for (int c = 0; c < 3; ++c) colour[3 * i + c] += a * (s.colour[c] - colour[3 * i + c]);
            }
        }
    }
    image::ImageBuffer eye = AllocateImage(w, h);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = eye.row(y);
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                row[3 * x + c] = static_cast<uint8_t>(
                    std::lround(std::clamp(colour[(static_cast<size_t>(y) * w + x) * 3 + c], 0.0, 255.0)));
    }
    image::ClearRowPadding(eye.pixels.data(), w, h);
    return eye;
}

}  // namespace

StereoPair RenderPair(const SceneSetup& scene, const PairErrors& errors) {
    const std::vector<Shape> shapes = MakeShapes(scene);
    const Map h = HalfError(errors);
    // Image 1 was moved by H: its pixels show the view through H; Image 2's through H⁻¹.
    return {RenderEye(scene, shapes, h, -1), RenderEye(scene, shapes, h.Inverse(), 1)};
}

StereoPair IdenticalPair(const SceneSetup& scene) {
    const std::vector<Shape> shapes = MakeShapes(scene);
    return {RenderEye(scene, shapes, Map{}, -1), RenderEye(scene, shapes, Map{}, -1)};
}

StereoPair FlatPair(int32_t width, int32_t height) {
    StereoPair pair{AllocateImage(width, height), AllocateImage(width, height)};
    for (image::ImageBuffer* eye : {&pair.image1, &pair.image2}) {
        for (int32_t y = 0; y < height; ++y) std::fill(eye->row(y), eye->row(y) + eye->stride(), uint8_t{128});
        image::ClearRowPadding(eye->pixels.data(), width, height);
    }
    return pair;
}

}  // namespace vx::test
