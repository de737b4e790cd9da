#include "ui/composite_view.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "image/image_buffer.h"
#include "ops/row_routines.h"

namespace vx::ui {
namespace {

using ops::LayoutSetting;
using ops::RowRecipe;
using ops::Size;

constexpr ViewEntry kViews[] = {
    {ViewAs::AsWritten, nullptr, "As written"},
    {ViewAs::Anaglyph, "ANAGLYPH", "Anaglyph (red-cyan glasses)"},
    {ViewAs::SideBySide, "SIDEBYSIDE", "Side by side (parallel viewing)"},
    {ViewAs::CrossEyed, "CROSSEYED", "Cross-eyed"},
    {ViewAs::Image1, "IMAGE1", "Image 1 only"},
    {ViewAs::Image2, "IMAGE2", "Image 2 only"},
};

// The Composite's two eyes: Image 1 and Image 2 as a split with None writes them.
ops::SplitGeometry EyesOf(LayoutSetting layout, Size composite) {
    return ops::SplitGeometryOf(layout, ops::Fill::None, composite);
}

// The compose that puts both eyes in one picture: the red-cyan anaglyph, or side by side (for
// cross-eyed viewing the right eye on the left). The eyes go back to the places they had in the
// Composite: the layout's swap is the compose's too, so the left eye stays the left one.
ops::ComposeGeometry PairOf(ViewAs view, LayoutSetting layout, const ops::SplitGeometry& eyes) {
    const Size common{std::min(eyes.frames[0].width, eyes.frames[1].width),
                      std::min(eyes.frames[0].height, eyes.frames[1].height)};
    const LayoutSetting pair{view == ViewAs::Anaglyph ? ops::LayoutId::RedCyan : ops::LayoutId::SideBySide,
                             layout.swapEyes != (view == ViewAs::CrossEyed)};
    return ops::ComposeGeometryOf(pair, ops::Build::Insert, common, common);
}

bool OneEye(ViewAs view) { return view == ViewAs::Image1 || view == ViewAs::Image2; }

// Runs make(from, to) over the rows 0 … n − 1 in bands, on up to `threads` threads (the caller's
// one of them).
template <class Make>
void InBands(int64_t n, int threads, const Make& make) {
    constexpr int64_t kMinBand = 64;
    const int workers = static_cast<int>(std::clamp<int64_t>(std::min<int64_t>(threads, n / kMinBand), 1, 64));
    if (workers <= 1) {
        make(int64_t{0}, n);
        return;
    }
    std::vector<std::thread> pool;
    const int64_t band = (n + workers - 1) / workers;
    for (int w = 1; w < workers; ++w) {
        const int64_t from = w * band, to = std::min(n, from + band);
        if (from < to) pool.emplace_back([&make, from, to] { make(from, to); });
    }
    make(int64_t{0}, std::min(n, band));
    for (std::thread& t : pool) t.join();
}

}  // namespace

std::span<const ViewEntry> ViewEntries() { return kViews; }

ViewAs ShownView(ViewAs asked, LayoutSetting layout, Size composite) {
    if (asked == ViewAs::AsWritten) return asked;
    const ops::SplitGeometry eyes = EyesOf(layout, composite);
    if (!eyes.splits() || !eyes.TooSmall().empty()) return ViewAs::AsWritten;
    return asked;
}

Size ViewSize(ViewAs view, LayoutSetting layout, Size composite) {
    if (view == ViewAs::AsWritten) return composite;
    const ops::SplitGeometry eyes = EyesOf(layout, composite);
    if (OneEye(view)) return eyes.frames[view == ViewAs::Image1 ? 0 : 1];
    return PairOf(view, layout, eyes).composite;
}

void MakeView(ViewAs view, LayoutSetting layout, const uint8_t* composite, Size compositeSize, uint8_t* out,
              int threads) {
    if (view == ViewAs::AsWritten) return;
    const ops::SplitGeometry eyes = EyesOf(layout, compositeSize);
    if (OneEye(view)) {
        ops::SplitRows(eyes, view == ViewAs::Image1 ? 0 : 1, composite, out, nullptr, threads);
        return;
    }
    // Each row of the picture from the eyes' rows it needs, each eye row made from the Composite
    // as the split makes it: no eye is ever held whole.
    const ops::ComposeGeometry pair = PairOf(view, layout, eyes);
    const int64_t from = image::RowStride(compositeSize.width);
    const int64_t stride = image::RowStride(pair.composite.width);
    const int64_t eyeStride = image::RowStride(std::max(eyes.frames[0].width, eyes.frames[1].width));
    InBands(pair.composite.height, threads, [&](int64_t first, int64_t end) {
        std::vector<uint8_t> eyeRows(static_cast<size_t>(eyeStride) * RowRecipe::kMaxInputs);
        RowRecipe recipe, eyeRecipe;
        for (int64_t y = first; y < end; ++y) {
            ops::ComposeRowRecipe(pair, y, recipe);
            const uint8_t* rows[RowRecipe::kMaxInputs];
            for (int i = 0; i < recipe.inputCount; ++i) {
                const int frame = recipe.inputs[i].image;
                ops::SplitRowRecipe(eyes, frame, recipe.inputs[i].row, eyeRecipe);
                const uint8_t* composed[RowRecipe::kMaxInputs];
                for (int k = 0; k < eyeRecipe.inputCount; ++k) composed[k] = composite + eyeRecipe.inputs[k].row * from;
                uint8_t* row = eyeRows.data() + i * eyeStride;
                const int64_t width = eyes.frames[frame].width;
                ops::MakeRow(eyeRecipe, composed, row, width, image::RowStride(width));
                rows[i] = row;
            }
            ops::MakeRow(recipe, rows, out + y * stride, pair.composite.width, stride);
        }
    });
}

}  // namespace vx::ui
