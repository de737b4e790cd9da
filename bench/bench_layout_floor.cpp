// The floor of a job in any layout: the same files read and written row by row, each output row
// made by the layout's own rule (the recipes of ops/layout.h), no image held; for JPEG libjpeg
// alone in one thread, with the layout's chroma sampling. And the pixel differences of two files.
//   vx-layout-floor LAYOUT insert|overwrite IN1 IN2 OUT
//   vx-layout-floor LAYOUT none|duplicate|average IN OUT1 OUT2
//   vx-layout-floor diff A B      prints the largest and the mean difference of a sample, over all
//                                 samples, then the same for each half (left and right)
//   vx-layout-floor code IN OUT   reads IN and writes OUT as the program does (a frame alone)
//   vx-layout-floor list          prints each layout's settings word, its chroma sampling and
//                                 whether it splits, one layout a line
// LAYOUT is a settings word (ROWS, COLUMNS, ...), "+" after it for the eyes swapped.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "image/format_registry.h"
#include "image/image_buffer.h"
#include "layout_word.h"
#include "ops/layout.h"
#include "ops/row_routines.h"

using namespace vxbench;
using vx::ops::RowRecipe;
using vx::ops::Size;

namespace {

// The row length a format's rows have in the bench's sources and sinks: BMP rows padded to 4
// bytes, JPEG rows 3 × width.
int64_t RowBytes(Format format, int64_t width) {
    return format == Format::Jpeg ? 3 * width : vx::image::RowStride(width);
}

void Sampling(const vx::ops::Layout& layout, int& h, int& v) {
    using vx::image::ChromaSampling;
    h = layout.chroma == ChromaSampling::k2x2 || layout.chroma == ChromaSampling::k2x1 ? 2 : 1;
    v = layout.chroma == ChromaSampling::k2x2 || layout.chroma == ChromaSampling::k1x2 ? 2 : 1;
}

// Makes the row of a recipe from its sources' rows and puts it into the sink; a whole row goes
// from the source as it is.
bool PutRow(const RowRecipe& recipe, RowSource* const* sources, RowSink& sink, std::vector<uint8_t>& row,
            int64_t width, int64_t bytes) {
    const uint8_t* rows[RowRecipe::kMaxInputs];
    for (int i = 0; i < recipe.inputCount; ++i)
        if (!(rows[i] = sources[recipe.inputs[i].image]->Row(static_cast<int>(recipe.inputs[i].row)))) return false;
    const int whole = recipe.WholeRowInput();
    if (whole >= 0) return sink.Put(rows[whole]);
    vx::ops::MakeRow(recipe, rows, row.data(), width, bytes);
    return sink.Put(row.data());
}

bool Compose(const vx::ops::LayoutSetting& layout, Job job, const char* in1, const char* in2, const char* out,
             std::string& error) {
    std::unique_ptr<RowSource> sources[2] = {RowSource::Open(in1, error), RowSource::Open(in2, error)};
    if (!sources[0] || !sources[1]) return false;
    const Format format = FormatOfName(in1);
    const vx::ops::ComposeGeometry g = vx::ops::ComposeGeometryOf(
        layout, job == Job::Insert ? vx::ops::Build::Insert : vx::ops::Build::Overwrite,
        {sources[0]->width(), sources[0]->height()}, {sources[1]->width(), sources[1]->height()});
    if (!g.fits) {
        error = "frames that the layout does not take";
        return false;
    }
    int h = 2, v = 2;
    Sampling(*g.layout, h, v);
    auto sink = RowSink::Create(format, out, static_cast<int>(g.composite.width), static_cast<int>(g.composite.height),
                                error, h, v);
    if (!sink) return false;
    const int64_t bytes = RowBytes(format, g.composite.width);
    std::vector<uint8_t> row(static_cast<size_t>(bytes));
    RowSource* const inputs[2] = {sources[0].get(), sources[1].get()};
    RowRecipe recipe;
    // Rows in the sink's file order ask for the sources' rows in theirs, in every layout.
    for (int64_t i = 0; i < g.composite.height; ++i) {
        const int64_t y = sink->bottomUp() ? g.composite.height - 1 - i : i;
        vx::ops::ComposeRowRecipe(g, y, recipe);
        if (!PutRow(recipe, inputs, *sink, row, g.composite.width, bytes)) {
            error = "stream failed";
            return false;
        }
    }
    if (!sources[0]->Drain() || !sources[1]->Drain() || !sink->Close()) {
        error = "stream failed";
        return false;
    }
    return true;
}

bool Split(const vx::ops::LayoutSetting& layout, Job job, const char* in, const char* out1, const char* out2,
           std::string& error) {
    std::unique_ptr<RowSource> source = RowSource::Open(in, error);
    if (!source) return false;
    const Format format = FormatOfName(in);
    const vx::ops::Fill fill =
        job == Job::None ? vx::ops::Fill::None : job == Job::Duplicate ? vx::ops::Fill::Duplicate : vx::ops::Fill::Average;
    const vx::ops::SplitGeometry g =
        vx::ops::SplitGeometryOf(layout, fill, {source->width(), source->height()});
    if (!g.splits() || !g.TooSmall().empty()) {
        error = "a Composite the layout can't split";
        return false;
    }
    std::unique_ptr<RowSink> sinks[2];
    for (int k = 0; k < 2; ++k) {
        sinks[k] = RowSink::Create(format, k == 0 ? out1 : out2, static_cast<int>(g.frames[k].width),
                                   static_cast<int>(g.frames[k].height), error);
        if (!sinks[k]) return false;
    }
    // Both frames' rows in the order of the Composite rows they need, so that the Composite is
    // read once in its file order (a frame's rows stay in its own file order).
    struct Task {
        int frame;
        int64_t row;
        int64_t key;  // where in the Composite's file order the last row it needs comes
    };
    std::vector<Task> tasks;
    RowRecipe recipe;
    const auto filePlace = [&](int64_t row) { return source->bottomUp() ? source->height() - 1 - row : row; };
    for (int k = 0; k < 2; ++k) {
        for (int64_t i = 0; i < g.frames[k].height; ++i) {
            const int64_t r = sinks[k]->bottomUp() ? g.frames[k].height - 1 - i : i;
            vx::ops::SplitRowRecipe(g, k, r, recipe);
            int64_t key = 0;
            for (int n = 0; n < recipe.inputCount; ++n) key = std::max(key, filePlace(recipe.inputs[n].row));
            tasks.push_back({k, r, key});
        }
    }
    std::stable_sort(tasks.begin(), tasks.end(), [](const Task& a, const Task& b) { return a.key < b.key; });
    std::vector<uint8_t> rows[2];
    for (int k = 0; k < 2; ++k) rows[k].resize(static_cast<size_t>(RowBytes(format, g.frames[k].width)));
    RowSource* const inputs[1] = {source.get()};
    for (const Task& t : tasks) {
        vx::ops::SplitRowRecipe(g, t.frame, t.row, recipe);
        if (!PutRow(recipe, inputs, *sinks[t.frame], rows[t.frame], g.frames[t.frame].width,
                    RowBytes(format, g.frames[t.frame].width))) {
            error = "stream failed";
            return false;
        }
    }
    if (!source->Drain() || !sinks[0]->Close() || !sinks[1]->Close()) {
        error = "stream failed";
        return false;
    }
    return true;
}

// The differences of two images' samples: over all, over the left and over the right half.
bool Diff(const char* a, const char* b, std::string& error) {
    vx::image::ImageBuffer images[2];
    for (int k = 0; k < 2; ++k)
        if (!vx::image::ReadImage(k == 0 ? a : b, images[k], vx::image::ErrorSink::Hidden())) {
            error = std::string("cannot read ") + (k == 0 ? a : b);
            return false;
        }
    if (images[0].width != images[1].width || images[0].height != images[1].height) {
        error = "the images differ in size";
        return false;
    }
    const int64_t w = images[0].width;
    int worst[3] = {0, 0, 0};
    double sum[3] = {0, 0, 0};
    int64_t count[3] = {0, 0, 0};
    for (int64_t y = 0; y < images[0].height; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(images[0].row(y)[3 * x + c] - images[1].row(y)[3 * x + c]);
                for (int part : {0, x < w / 2 ? 1 : 2}) {
                    worst[part] = std::max(worst[part], d);
                    sum[part] += d;
                    ++count[part];
                }
            }
        }
    }
    for (int part = 0; part < 3; ++part)
        std::printf("%d %.4f%s", worst[part], count[part] ? sum[part] / static_cast<double>(count[part]) : 0.0,
                    part == 2 ? "\n" : " ");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    UseBgrJpegSamples();  // the layouts' rules read blue-green-red pixels
    if (argc == 2 && std::string(argv[1]) == "list") {
        for (const vx::ops::Layout& layout : vx::ops::Layouts()) {
            int h = 2, v = 2;
            Sampling(layout, h, v);
            std::printf("%s %dx%d %s\n", layout.word, h, v, layout.frame ? "splits" : "-");
        }
        return 0;
    } else if (argc == 4 && std::string(argv[1]) == "code") {
        vx::image::ImageBuffer image;
        std::string out = argv[3];
        if (vx::image::ReadImage(argv[2], image, vx::image::ErrorSink::Shown()) &&
            vx::image::WriteImage(out, image, vx::image::ErrorSink::Shown()))
            return 0;
        error = "cannot code " + std::string(argv[2]);
    } else if (argc == 4 && std::string(argv[1]) == "diff") {
        if (Diff(argv[2], argv[3], error)) return 0;
    } else {
        vx::ops::LayoutSetting layout;
        Job job;
        if (argc != 6 || !ParseLayout(argv[1], layout) || !ParseJob(argv[2], job)) {
            std::fprintf(stderr, "usage: vx-layout-floor LAYOUT JOB IN1 IN2 OUT | LAYOUT JOB IN OUT1 OUT2 | diff A B\n");
            return 2;
        }
        const bool ok = IsCompose(job) ? Compose(layout, job, argv[3], argv[4], argv[5], error)
                                       : Split(layout, job, argv[3], argv[4], argv[5], error);
        if (ok) return 0;
    }
    std::fprintf(stderr, "vx-layout-floor: %s\n", error.c_str());
    return 1;
}
