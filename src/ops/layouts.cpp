// The layouts: each one's size and pixel rules, then the table. A rule speaks of places: place 0
// is the left eye's (Image 1, or Image 2 with the eyes swapped), place 1 the other; a split rule
// reads image 0, the Composite. Where ffmpeg's stereo3d filter has a layout, its pixels are the
// definition (noted at each rule).
#include <algorithm>

#include "ops/layout.h"

namespace vx::ops {
namespace {

using Op = RowRecipe::Op;
using image::ChromaSampling;

bool SameSize(Size a, Size b) { return a == b; }

// How many of the pixels 0 … width − 1 have the parity of first (0 even, 1 odd).
int64_t CountFrom(int64_t width, int64_t first) { return first >= width ? 0 : (width - first + 1) / 2; }

// A row of a split frame of a Composite row as wide as it: the frame owns the pixels whose
// parity is owned and fills the others from the pixel on their left (the one on the right at
// x = 0, which has none; the pixel itself in a row of one), or with Average the mean of both
// neighbours (the left one alone at the row's end). The rows' fill turned by 90 degrees.
void FillAlternatePixels(RowRecipe& r, int64_t row, int owned, int64_t width, Fill fill) {
    r.Pixels(0, row, owned, 2, owned, 2, CountFrom(width, owned));
    int64_t first = 1 - owned;  // the first pixel to fill
    if (first == 0) {
        r.Pixels(0, row, width > 1 ? 1 : 0, 1, 0, 1, width > 0 ? 1 : 0);
        first = 2;
    }
    const int64_t count = CountFrom(width, first);
    if (count == 0) return;
    if (fill == Fill::Duplicate) {
        r.Pixels(0, row, first - 1, 2, first, 2, count);
        return;
    }
    const int64_t last = first + 2 * (count - 1);
    const int64_t between = last == width - 1 ? count - 1 : count;
    r.PixelPairs(Op::Mean, 0, row, first - 1, 0, row, first + 1, 2, first, 2, between);
    if (between < count) r.Pixels(0, row, last - 1, 1, last, 1, 1);
}

// ---- Rows (ffmpeg irl): rows of the two places in turn. Insert keeps every row of both (place 0
// may be one row taller, and then has the last row); Overwrite keeps place 0's height and takes
// the odd rows from place 1, keeping place 0's row where place 1 has none. A split gives the even
// rows to place 0 and the odd ones to place 1; Duplicate repeats the row above a row the frame
// does not own, Average takes the mean of its neighbours (the last row the one above), and the
// first row of place 1 takes row 1 (or the only row there is).
bool RowsFit(Size a, Size b) { return a.width == b.width && (a.height == b.height || a.height == b.height + 1); }
Size RowsComposite(Build build, Size a, Size b) {
    return {b.width, build == Build::Insert ? a.height + b.height : a.height};
}
void RowsCompose(Build build, const Size (&places)[2], Size, int64_t y, RowRecipe& r) {
    if (build == Build::Insert)
        r.WholeRow(static_cast<int>(y % 2), y / 2);
    else
        r.WholeRow(y % 2 == 1 && y < places[1].height ? 1 : 0, y);
}
Size RowsFrame(Fill fill, Size c, int place) {
    if (fill != Fill::None) return c;
    return {c.width, place == 0 ? (c.height + 1) / 2 : c.height / 2};
}
void RowsSplit(Fill fill, Size c, int place, int64_t r, RowRecipe& out) {
    const int64_t h = c.height;
    out.steps = h;
    if (fill == Fill::None) {
        out.step = 2 * r + place;  // the Composite row handled
        out.WholeRow(0, 2 * r + place);
        return;
    }
    out.step = r;
    if (r % 2 == place)
        out.WholeRow(0, r);
    else if (r == 0)
        out.WholeRow(0, h > 1 ? 1 : 0);
    else if (fill == Fill::Duplicate || r == h - 1)
        out.WholeRow(0, r - 1);
    else
        out.WholeRowMean(Op::RowMean, 0, r - 1, r + 1);
}

// ---- Columns (ffmpeg icl): the rows' rules turned by 90 degrees, columns for rows, the left
// neighbour for the one above.
bool ColumnsFit(Size a, Size b) { return a.height == b.height && (a.width == b.width || a.width == b.width + 1); }
Size ColumnsComposite(Build build, Size a, Size b) {
    return {build == Build::Insert ? a.width + b.width : a.width, a.height};
}
void ColumnsCompose(Build build, const Size (&places)[2], Size, int64_t y, RowRecipe& r) {
    const int64_t w0 = places[0].width, w1 = places[1].width;
    if (build == Build::Insert) {
        r.Pixels(0, y, 0, 1, 0, 2, w0);
        r.Pixels(1, y, 0, 1, 1, 2, w1);
        return;
    }
    r.Pixels(0, y, 0, 2, 0, 2, CountFrom(w0, 0));
    r.Pixels(1, y, 1, 2, 1, 2, w1 / 2);
    if (w1 % 2 == 1 && w0 > w1) r.Pixels(0, y, w1, 1, w1, 1, 1);  // an odd column place 1 lacks
}
Size ColumnsFrame(Fill fill, Size c, int place) {
    if (fill != Fill::None) return c;
    return {place == 0 ? (c.width + 1) / 2 : c.width / 2, c.height};
}
void ColumnsSplit(Fill fill, Size c, int place, int64_t r, RowRecipe& out) {
    out.step = r;
    out.steps = c.height;
    if (fill == Fill::None)
        out.Pixels(0, r, place, 2, 0, 1, ColumnsFrame(fill, c, place).width);
    else
        FillAlternatePixels(out, r, place, c.width, fill);
}

// ---- Checkerboard (ffmpeg chl): Insert is twice as wide, each row the two places' pixels in
// turn, even rows starting with place 0 and odd rows with place 1; Overwrite keeps the size, pixel
// (x, y) from place 0 where x + y is even and from place 1 elsewhere. A split gives each place its
// pixels of every row: half the width each (an odd width leaves the last column out), or with
// Duplicate and Average the whole width, filled along the row as the columns' are.
Size CheckerboardComposite(Build build, Size a, Size) {
    return {build == Build::Insert ? 2 * a.width : a.width, a.height};
}
void CheckerboardCompose(Build build, const Size (&places)[2], Size, int64_t y, RowRecipe& r) {
    const int64_t w = places[0].width;
    const int first = static_cast<int>(y % 2);  // the place of the row's first pixel
    if (build == Build::Insert) {
        r.Pixels(first, y, 0, 1, 0, 2, w);
        r.Pixels(1 - first, y, 0, 1, 1, 2, w);
        return;
    }
    r.Pixels(first, y, 0, 2, 0, 2, CountFrom(w, 0));
    r.Pixels(1 - first, y, 1, 2, 1, 2, CountFrom(w, 1));
}
Size CheckerboardFrame(Fill fill, Size c, int) { return fill == Fill::None ? Size{c.width / 2, c.height} : c; }
void CheckerboardSplit(Fill fill, Size c, int place, int64_t r, RowRecipe& out) {
    out.step = r;
    out.steps = c.height;
    const int owned = static_cast<int>((place + r) % 2);  // the parity of the place's pixels in row r
    if (fill == Fill::None)
        out.Pixels(0, r, owned, 2, 0, 1, c.width / 2);
    else
        FillAlternatePixels(out, r, owned, c.width, fill);
}

// ---- Side by side (ffmpeg sbsl): Insert puts place 0 on the left half and place 1 on the right;
// Overwrite is half side by side, each place ceil(W / 2) columns, column j the mean of its
// columns 2j and 2j + 1 rounded half up (2j alone at an odd edge). A split takes the halves
// (floor of half the width each, so an odd width leaves its last column out), and Duplicate or
// Average widen each back: every column doubled, or the columns between the half's the mean of
// their neighbours.
Size SideBySideComposite(Build build, Size a, Size) {
    return {build == Build::Insert ? 2 * a.width : 2 * ((a.width + 1) / 2), a.height};
}
void SideBySideCompose(Build build, const Size (&places)[2], Size, int64_t y, RowRecipe& r) {
    const int64_t w = places[0].width;
    if (build == Build::Insert) {
        r.Pixels(0, y, 0, 1, 0, 1, w);
        r.Pixels(1, y, 0, 1, w, 1, w);
        return;
    }
    const int64_t half = (w + 1) / 2;
    for (int place = 0; place < 2; ++place) {
        r.PixelPairs(Op::MeanUp, place, y, 0, place, y, 1, 2, place * half, 1, w / 2);
        if (w % 2 == 1) r.Pixels(place, y, w - 1, 1, place * half + half - 1, 1, 1);
    }
}
Size SideBySideFrame(Fill fill, Size c, int) {
    const int64_t half = c.width / 2;
    return {fill == Fill::None ? half : 2 * half, c.height};
}
void SideBySideSplit(Fill fill, Size c, int place, int64_t r, RowRecipe& out) {
    out.step = r;
    out.steps = c.height;
    const int64_t half = c.width / 2, from = place * half;
    if (fill == Fill::None) {
        out.Pixels(0, r, from, 1, 0, 1, half);
        return;
    }
    out.Pixels(0, r, from, 1, 0, 2, half);
    if (fill == Fill::Duplicate) {
        out.Pixels(0, r, from, 1, 1, 2, half);
        return;
    }
    out.PixelPairs(Op::Mean, 0, r, from, 0, r, from + 1, 1, 1, 2, half - 1);
    out.Pixels(0, r, from + half - 1, 1, 2 * half - 1, 1, half > 0 ? 1 : 0);
}

// ---- Over-under (ffmpeg abl): side by side turned by 90 degrees: place 0 on top; Overwrite
// halves the height (row j the mean of rows 2j and 2j + 1 rounded half up); a split takes the
// halves and Duplicate or Average make each as tall again, rows doubled or interpolated.
Size OverUnderComposite(Build build, Size a, Size) {
    return {a.width, build == Build::Insert ? 2 * a.height : 2 * ((a.height + 1) / 2)};
}
void OverUnderCompose(Build build, const Size (&places)[2], Size, int64_t y, RowRecipe& r) {
    const int64_t h = places[0].height;
    if (build == Build::Insert) {
        r.WholeRow(y < h ? 0 : 1, y < h ? y : y - h);
        return;
    }
    const int64_t half = (h + 1) / 2;
    const int place = y < half ? 0 : 1;
    const int64_t j = y - place * half;
    if (2 * j + 1 < h)
        r.WholeRowMean(Op::RowMeanUp, place, 2 * j, 2 * j + 1);
    else
        r.WholeRow(place, 2 * j);
}
Size OverUnderFrame(Fill fill, Size c, int) {
    const int64_t half = c.height / 2;
    return {c.width, fill == Fill::None ? half : 2 * half};
}
void OverUnderSplit(Fill fill, Size c, int place, int64_t r, RowRecipe& out) {
    const int64_t half = c.height / 2, from = place * half;
    out.step = r;
    out.steps = OverUnderFrame(fill, c, place).height;
    if (fill == Fill::None) {
        out.WholeRow(0, from + r);
        return;
    }
    const int64_t j = r / 2;
    if (r % 2 == 0 || fill == Fill::Duplicate || j + 1 >= half)
        out.WholeRow(0, from + j);
    else
        out.WholeRowMean(Op::RowMean, 0, from + j, from + j + 1);
}

// ---- Anaglyphs (ffmpeg arcd, arcg, arch, arcc, agmd, aybd): one picture of the frames' size,
// each pixel mixed from the two places' pixels by the layout's matrix. It can't be split.
Size AnaglyphComposite(Build, Size a, Size) { return a; }
void AnaglyphCompose(Build, const Size (&places)[2], Size, int64_t y, RowRecipe& r) {
    r.PixelPairs(Op::Anaglyph, 0, y, 0, 1, y, 0, 1, 0, 1, places[0].width);
}

// ffmpeg's coefficients (vf_stereo3d's ana_coeff): Dubois's least-squares matrices and the plain
// channel mixes, on the stored 8-bit values.
constexpr AnaglyphMatrix kRedCyanDubois{{{29884, 32768, 11534, -2818, -5767, -131},
                                        {-2621, -2490, -1049, 24773, 48103, -1180},
                                        {-983, -1376, -328, -4719, -7406, 80347}}};
constexpr AnaglyphMatrix kRedCyanGrey{{{19595, 38470, 7471, 0, 0, 0},
                                      {0, 0, 0, 19595, 38470, 7471},
                                      {0, 0, 0, 19595, 38470, 7471}}};
constexpr AnaglyphMatrix kRedCyanHalf{{{19595, 38470, 7471, 0, 0, 0},
                                      {0, 0, 0, 0, 65536, 0},
                                      {0, 0, 0, 0, 0, 65536}}};
constexpr AnaglyphMatrix kRedCyanColour{{{65536, 0, 0, 0, 0, 0},
                                        {0, 0, 0, 0, 65536, 0},
                                        {0, 0, 0, 0, 0, 65536}}};
constexpr AnaglyphMatrix kGreenMagentaDubois{{{-4063, -10354, -2556, 34669, 46203, 1573},
                                             {18612, 43778, 9372, -1049, -983, -4260},
                                             {-983, -1769, 1376, 590, 4915, 61407}}};
constexpr AnaglyphMatrix kAmberBlueDubois{{{69599, -13435, 19595, -1048, -8061, -1114},
                                          {-1704, 59507, 4456, 393, 4063, -1114},
                                          {-2490, -11338, 1442, 6160, 12124, 59703}}};

// The table. JPEG sampling: rows keep a colour sample within a row, over-under too (its seam is a
// row boundary), side by side within a column (its seam is a column boundary); columns and
// checkerboard alternate eyes at every pixel of a row and an anaglyph carries the eyes in its
// colours, so those keep a colour sample per pixel.
constexpr Layout kLayouts[] = {
    {LayoutId::Rows, "r", "ROWS", "Rows", ChromaSampling::k2x1, RowsFit, RowsComposite, RowsCompose, RowsFrame,
     RowsSplit},
    {LayoutId::Columns, "c", "COLUMNS", "Columns", ChromaSampling::k1x1, ColumnsFit, ColumnsComposite,
     ColumnsCompose, ColumnsFrame, ColumnsSplit},
    {LayoutId::Checkerboard, "k", "CHECKERBOARD", "Checkerboard", ChromaSampling::k1x1, SameSize,
     CheckerboardComposite, CheckerboardCompose, CheckerboardFrame, CheckerboardSplit},
    {LayoutId::SideBySide, "s", "SIDEBYSIDE", "Side by side", ChromaSampling::k1x2, SameSize, SideBySideComposite,
     SideBySideCompose, SideBySideFrame, SideBySideSplit},
    {LayoutId::OverUnder, "o", "OVERUNDER", "Over-under", ChromaSampling::k2x1, SameSize, OverUnderComposite,
     OverUnderCompose, OverUnderFrame, OverUnderSplit},
    {LayoutId::RedCyan, "a", "REDCYAN", "Anaglyph red-cyan", ChromaSampling::k1x1, SameSize, AnaglyphComposite,
     AnaglyphCompose, nullptr, nullptr, &kRedCyanDubois},
    {LayoutId::RedCyanGrey, "ag", "REDCYANGREY", "Anaglyph red-cyan grey", ChromaSampling::k1x1, SameSize,
     AnaglyphComposite, AnaglyphCompose, nullptr, nullptr, &kRedCyanGrey},
    {LayoutId::RedCyanHalf, "ah", "REDCYANHALF", "Anaglyph red-cyan half colour", ChromaSampling::k1x1, SameSize,
     AnaglyphComposite, AnaglyphCompose, nullptr, nullptr, &kRedCyanHalf},
    {LayoutId::RedCyanColour, "ac", "REDCYANCOLOUR", "Anaglyph red-cyan colour", ChromaSampling::k1x1, SameSize,
     AnaglyphComposite, AnaglyphCompose, nullptr, nullptr, &kRedCyanColour},
    {LayoutId::GreenMagenta, "m", "GREENMAGENTA", "Anaglyph green-magenta", ChromaSampling::k1x1, SameSize,
     AnaglyphComposite, AnaglyphCompose, nullptr, nullptr, &kGreenMagentaDubois},
    {LayoutId::AmberBlue, "y", "AMBERBLUE", "Anaglyph amber-blue", ChromaSampling::k1x1, SameSize,
     AnaglyphComposite, AnaglyphCompose, nullptr, nullptr, &kAmberBlueDubois},
};

}  // namespace

std::span<const Layout> Layouts() { return kLayouts; }

const Layout& LayoutOf(LayoutId id) {
    for (const Layout& layout : kLayouts)
        if (layout.id == id) return layout;
    return kLayouts[0];
}

int RowRecipe::In(int image, int64_t row) {
    for (int i = 0; i < inputCount; ++i)
        if (inputs[i].image == image && inputs[i].row == row) return i;
    inputs[inputCount] = {image, row};
    return inputCount++;
}

void RowRecipe::WholeRow(int image, int64_t row) {
    const int a = In(image, row);
    spans[spanCount++] = {Op::Row, a, a, 0, 0, 1, 0, 1, 0};
}

void RowRecipe::WholeRowMean(Op op, int image, int64_t rowA, int64_t rowB) {
    const int a = In(image, rowA);
    const int b = In(image, rowB);
    spans[spanCount++] = {op, a, b, 0, 0, 1, 0, 1, 0};
}

void RowRecipe::Pixels(int image, int64_t row, int64_t ax, int step, int64_t dx, int dstep, int64_t count) {
    if (count <= 0) return;
    const int a = In(image, row);
    spans[spanCount++] = {Op::Copy, a, a, ax, ax, step, dx, dstep, count};
}

void RowRecipe::PixelPairs(Op op, int imageA, int64_t rowA, int64_t ax, int imageB, int64_t rowB, int64_t bx,
                           int step, int64_t dx, int dstep, int64_t count) {
    if (count <= 0) return;
    const int a = In(imageA, rowA);
    const int b = In(imageB, rowB);
    spans[spanCount++] = {op, a, b, ax, bx, step, dx, dstep, count};
}

int RowRecipe::WholeRowInput() const { return spanCount == 1 && spans[0].op == Op::Row ? spans[0].a : -1; }

ComposeGeometry ComposeGeometryOf(LayoutSetting setting, Build build, Size image1, Size image2) {
    ComposeGeometry g;
    g.layout = &LayoutOf(setting.id);
    g.build = build;
    g.swapEyes = setting.swapEyes;
    g.frames[0] = image1;
    g.frames[1] = image2;
    for (int place = 0; place < 2; ++place) g.places[place] = g.frames[g.FrameAt(place)];
    const bool valid = std::min({image1.width, image1.height, image2.width, image2.height}) >= 0;
    g.fits = valid && g.layout->fits(g.places[0], g.places[1]);
    if (g.fits) g.composite = g.layout->composite(build, g.places[0], g.places[1]);
    return g;
}

SplitGeometry SplitGeometryOf(LayoutSetting setting, Fill fill, Size composite) {
    SplitGeometry g;
    g.layout = &LayoutOf(setting.id);
    g.fill = fill;
    g.swapEyes = setting.swapEyes;
    g.composite = composite;
    if (g.splits())
        for (int frame = 0; frame < 2; ++frame) g.frames[frame] = g.layout->frame(fill, composite, g.PlaceOf(frame));
    return g;
}

std::string SplitGeometry::TooSmall() const {
    for (int frame = 0; frame < 2; ++frame) {
        const bool rows = frames[frame].height < 1;
        if (!rows && frames[frame].width >= 1) continue;
        const int64_t n = rows ? composite.height : composite.width;
        const char* unit = rows ? "row" : "column";
        return "its " + std::to_string(n) + " " + unit + (n == 1 ? " leaves" : "s leave") + " Image " +
               std::to_string(frame + 1) + " without " + unit + "s";
    }
    return "";
}

void ComposeRowRecipe(const ComposeGeometry& g, int64_t y, RowRecipe& recipe) {
    recipe = RowRecipe{};
    g.layout->composeRow(g.build, g.places, g.composite, y, recipe);
    for (int i = 0; i < recipe.inputCount; ++i) recipe.inputs[i].image = g.FrameAt(recipe.inputs[i].image);
    recipe.matrix = g.layout->matrix;
    recipe.step = y;
    recipe.steps = g.composite.height;
}

void SplitRowRecipe(const SplitGeometry& g, int frame, int64_t r, RowRecipe& recipe) {
    recipe = RowRecipe{};
    g.layout->splitRow(g.fill, g.composite, g.PlaceOf(frame), r, recipe);
}

}  // namespace vx::ops
