#include "image/orientation.h"

#include <algorithm>
#include <cstring>

namespace vx::image {
namespace {

void SwapPixels(uint8_t* a, uint8_t* b) {
    uint8_t t[3];
    std::memcpy(t, a, 3);
    std::memcpy(a, b, 3);
    std::memcpy(b, t, 3);
}

void MirrorRow(uint8_t* row, int64_t width) {
    for (int64_t l = 0, r = width - 1; l < r; ++l, --r) SwapPixels(row + 3 * l, row + 3 * r);
}

void MirrorLeftRight(ImageBuffer& image) {
    for (int64_t y = 0; y < image.height; ++y) MirrorRow(image.row(y), image.width);
}

void MirrorTopBottom(ImageBuffer& image, bool alsoLeftRight) {
    const size_t bytes = size_t{3} * static_cast<size_t>(image.width);
    for (int64_t t = 0, b = image.height - 1; t <= b; ++t, --b) {
        uint8_t* top = image.row(t);
        uint8_t* bottom = image.row(b);
        if (t != b) {
            for (size_t k = 0; k < bytes; ++k) std::swap(top[k], bottom[k]);
            if (alsoLeftRight) MirrorRow(bottom, image.width);
        }
        if (alsoLeftRight) MirrorRow(top, image.width);
    }
}

// Orientations 5 to 8: row y of the upright picture is one column of the stored one, read top to
// bottom or bottom to top. Done in tiles, so that the rows and columns a tile touches stay in
// the cache, with the tile's source rows looked up once.
void Transpose(const ImageBuffer& from, ImageBuffer& to, int orientation) {
    const int64_t w = from.width, h = from.height;
    const bool lastColumnFirst = orientation == kRightBottom || orientation == kLeftBottom;  // row 0 = column w-1
    const bool bottomUp = orientation == kRightTop || orientation == kRightBottom;           // x 0 = row h-1
    constexpr int64_t kTile = 64;
    const uint8_t* rows[kTile];
    for (int64_t x0 = 0; x0 < h; x0 += kTile) {
        const int64_t x1 = std::min(h, x0 + kTile);
        for (int64_t x = x0; x < x1; ++x) rows[x - x0] = from.row(bottomUp ? h - 1 - x : x);
        for (int64_t y0 = 0; y0 < w; y0 += kTile) {
            const int64_t y1 = std::min(w, y0 + kTile);
            for (int64_t y = y0; y < y1; ++y) {
                const int64_t column = 3 * (lastColumnFirst ? w - 1 - y : y);
                uint8_t* out = to.row(y) + 3 * x0;
                for (int64_t k = 0; k < x1 - x0; ++k, out += 3) {
                    const uint8_t* in = rows[k] + column;
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                }
            }
        }
    }
}

}  // namespace

bool TurnUpright(ImageBuffer& image, int orientation) {
    switch (orientation) {
        case kTopRight: MirrorLeftRight(image); return true;
        case kBottomRight: MirrorTopBottom(image, true); return true;
        case kBottomLeft: MirrorTopBottom(image, false); return true;
        case kLeftTop: case kRightTop: case kRightBottom: case kLeftBottom: break;
        default: return true;
    }
    ImageBuffer upright = ImageBuffer::Allocate(image.height, image.width);
    if (!upright.pixels) return false;
    Transpose(image, upright, orientation);
    ClearRowPadding(upright.pixels.data(), upright.width, upright.height);
    upright.bitsPerPixel = image.bitsPerPixel;
    upright.photo = std::move(image.photo);
    image = std::move(upright);
    return true;
}

bool TurnUprightForRead(ImageBuffer& image, int orientation, const std::string& name, ErrorSink& errors) {
    if (TurnUpright(image, orientation)) return true;
    errors.Report(AllocationFailureMessage("'" + name + "'", image.height, image.width));
    return false;
}

HalfWindow UprightWindow(const HalfWindow& w, int64_t width, int64_t height, int orientation) {
    // Stored pixel (x, y) lands on the upright picture at, by orientation: 2 (W-1-x, y),
    // 3 (W-1-x, H-1-y), 4 (x, H-1-y), 5 (y, x), 6 (H-1-y, x), 7 (H-1-y, W-1-x), 8 (y, W-1-x).
    const int64_t mirroredX = width - w.x - w.width, mirroredY = height - w.y - w.height;
    switch (orientation) {
        case kTopRight: return {mirroredX, w.y, w.width, w.height};
        case kBottomRight: return {mirroredX, mirroredY, w.width, w.height};
        case kBottomLeft: return {w.x, mirroredY, w.width, w.height};
        case kLeftTop: return {w.y, w.x, w.height, w.width};
        case kRightTop: return {mirroredY, w.x, w.height, w.width};
        case kRightBottom: return {mirroredY, mirroredX, w.height, w.width};
        case kLeftBottom: return {w.y, mirroredX, w.height, w.width};
        default: return w;
    }
}

}  // namespace vx::image
