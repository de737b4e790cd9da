// The PNG figures of the benchmark, in process:
//   vx-png prepare DATA      writes DATA/P4000_1.PNG, P4000_2.PNG and C4000.PNG from the BMP files
//   vx-png measure DATA N    prints, as tab-separated lines, the medians of N runs of: reading and
//                            writing each file against libspng alone with the same settings, and
//                            the Composite coded with a table of compression settings
//   vx-png split IN OUT1 OUT2       the floor of a split (None, rows layout) on one thread: libspng
//   vx-png compose IN1 IN2 OUT      decodes, the rows are moved, libspng codes with the writer's
//                                   settings (a process of its own, to be timed whole)
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "image/format_registry.h"
#include "image/png/png_format.h"
#include "platform/error_box.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "vx-png: %s\n", what.c_str());
    std::exit(1);
}

vx::image::ImageBuffer Load(const std::string& path) {
    vx::image::ImageBuffer image;
    if (!vx::image::ReadImage(path, image, vx::image::ErrorSink::Shown())) Fail("cannot read " + path);
    return image;
}

// libspng reading a file as 8-bit RGB: its header and the decoded image's size.
struct SpngRead {
    explicit SpngRead(const std::string& path) : file(std::fopen(path.c_str(), "rb")) {
        if (!file) Fail("cannot open " + path);
        spng_set_png_file(ctx, file);
        if (spng_get_ihdr(ctx, &ihdr) || spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size)) Fail("libspng refused " + path);
    }
    ~SpngRead() {
        spng_ctx_free(ctx);
        std::fclose(file);
    }
    FILE* file;
    spng_ctx* ctx = spng_ctx_new(0);
    spng_ihdr ihdr = {};
    size_t size = 0;
};

// libspng alone: the file decoded row by row to 8-bit RGB into one row buffer.
void FloorRead(const std::string& path) {
    SpngRead in(path);
    if (spng_decode_image(in.ctx, nullptr, 0, SPNG_FMT_RGB8, SPNG_DECODE_PROGRESSIVE)) Fail("libspng refused " + path);
    std::vector<uint8_t> row(in.size / in.ihdr.height);
    int error = 0;
    while ((error = spng_decode_row(in.ctx, row.data(), row.size())) == 0) {
    }
    if (error != SPNG_EOI) Fail("libspng failed on " + path);
}

// libspng alone: red-green-blue rows already in memory coded with the given settings.
size_t FloorWrite(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t width, uint32_t height,
                  const vx::image::PngWriteSettings& settings) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) Fail("cannot create " + path);
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_png_file(ctx, file);
    spng_ihdr ihdr = {};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, settings.level);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, settings.filters);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, settings.strategy);
    if (spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) Fail("libspng write");
    spng_ctx_free(ctx);
    const long bytes = std::ftell(file);
    std::fclose(file);
    return static_cast<size_t>(bytes);
}

// libspng alone: the whole file decoded to red-green-blue rows.
std::vector<uint8_t> FloorDecode(const std::string& path, uint32_t& width, uint32_t& height) {
    SpngRead in(path);
    std::vector<uint8_t> rgb(in.size);
    if (spng_decode_image(in.ctx, rgb.data(), rgb.size(), SPNG_FMT_RGB8, 0)) Fail("libspng failed on " + path);
    width = in.ihdr.width;
    height = in.ihdr.height;
    return rgb;
}

// The one-thread floor of a rows-layout split (None) or compose (Insert): decode, move the rows,
// code.
void FloorJob(bool split, char** names) {
    if (split) {
        uint32_t width = 0, height = 0;
        const std::vector<uint8_t> composite = FloorDecode(names[0], width, height);
        const size_t row = size_t{3} * width;
        for (int k = 0; k < 2; ++k) {
            std::vector<uint8_t> frame(row * (height / 2));
            for (uint32_t r = 0; r < height / 2; ++r)
                std::memcpy(frame.data() + r * row, composite.data() + (2 * r + k) * row, row);
            FloorWrite(names[1 + k], frame, width, height / 2, vx::image::kPngWriteSettings);
        }
        return;
    }
    uint32_t width = 0, height = 0;
    const std::vector<uint8_t> frames[2] = {FloorDecode(names[0], width, height), FloorDecode(names[1], width, height)};
    const size_t row = size_t{3} * width;
    std::vector<uint8_t> composite(row * height * 2);
    for (uint32_t r = 0; r < 2 * height; ++r)
        std::memcpy(composite.data() + r * row, frames[r % 2].data() + (r / 2) * row, row);
    FloorWrite(names[2], composite, width, 2 * height, vx::image::kPngWriteSettings);
}

std::vector<uint8_t> RgbOf(const vx::image::ImageBuffer& image) {
    std::vector<uint8_t> rgb(size_t{3} * image.width * image.height);
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            for (int c = 0; c < 3; ++c) rgb[(size_t{3} * image.width * y) + 3 * x + c] = image.row(y)[3 * x + 2 - c];
    return rgb;
}

const char* FilterName(int filters) {
    switch (filters) {
        case 0: return "none (disabled)";
        case SPNG_FILTER_CHOICE_NONE: return "None";
        case SPNG_FILTER_CHOICE_SUB: return "Sub";
        case SPNG_FILTER_CHOICE_UP: return "Up";
        case SPNG_FILTER_CHOICE_PAETH: return "Paeth";
        case SPNG_FILTER_CHOICE_ALL: return "all (adaptive)";
        default: return "?";
    }
}
const char* StrategyName(int strategy) {
    switch (strategy) {
        case Z_DEFAULT_STRATEGY: return "default";
        case Z_FILTERED: return "filtered";
        case Z_RLE: return "RLE";
        default: return "?";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) Fail("usage: vx-png prepare DATA | measure DATA RUNS");
    const std::string mode = argv[1], data = argv[2];
    if ((mode == "split" || mode == "compose") && argc == 5) {
        FloorJob(mode == "split", argv + 2);
        return 0;
    }
    vx::platform::ErrorRecorder quiet;  // reports are counted, not printed
    if (mode == "prepare") {
        for (const char* name : {"P4000_1", "P4000_2", "C4000"}) {
            const vx::image::ImageBuffer image = Load(data + "/" + name + ".BMP");
            std::string path = data + "/" + name + ".PNG";
            if (!vx::image::WriteImage(path, image, vx::image::ErrorSink::Shown())) Fail("cannot write " + path);
        }
        return 0;
    }
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    const std::string out = data + "/XPNG_OUT.PNG";
    for (const char* name : {"P4000_1", "C4000"}) {
        const std::string path = data + "/" + name + ".PNG";
        const vx::image::ImageBuffer image = Load(path);
        const std::vector<uint8_t> rgb = RgbOf(image);
        const double read = Median(runs, [&] {
            vx::image::ImageBuffer again;
            if (!vx::image::ReadPng(path, again, vx::image::ErrorSink::Shown())) Fail("read " + path);
        });
        const double floorRead = Median(runs, [&] { FloorRead(path); });
        const double write = Median(runs, [&] {
            if (!vx::image::WritePng(out, image.height, image.width, image.pixels.data(), vx::image::ErrorSink::Shown())) Fail("write");
        });
        const double floorWrite = Median(runs, [&] { FloorWrite(out, rgb, image.width, image.height, vx::image::kPngWriteSettings); });
        std::printf("io\t%dx%d\t%.4f\t%.4f\t%.4f\t%.4f\n", image.width, image.height, read, floorRead, write, floorWrite);
        std::fflush(stdout);
        if (std::string(name) != "C4000") continue;
        const int levels[] = {1, 2, 3, 6, 9};
        const int filters[] = {0, SPNG_FILTER_CHOICE_SUB, SPNG_FILTER_CHOICE_UP, SPNG_FILTER_CHOICE_PAETH,
                               SPNG_FILTER_CHOICE_ALL};
        const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE};
        for (int level : levels)
            for (int filter : filters)
                for (int strategy : strategies) {
                    if (level == 9 && filter != SPNG_FILTER_CHOICE_ALL) continue;  // only the slowest, for scale
                    const vx::image::PngWriteSettings s{level, filter, strategy};
                    size_t bytes = 0;
                    const double t = Median(runs, [&] {
                        FILE* file = std::fopen(out.c_str(), "wb");
                        if (!file || vx::image::png::EncodeToFile(file, image.height, image.width, image.pixels.data(), s))
                            Fail("encode");
                        bytes = static_cast<size_t>(std::ftell(file));
                        std::fclose(file);
                    });
                    const bool chosen = level == vx::image::kPngWriteSettings.level && filter == vx::image::kPngWriteSettings.filters &&
                                        strategy == vx::image::kPngWriteSettings.strategy;
                    std::printf("setting\t%d\t%s\t%s\t%.4f\t%zu\t%s\n", level, FilterName(filter), StrategyName(strategy), t,
                                bytes, chosen ? "yes" : "");
                    std::fflush(stdout);
                }
    }
    std::remove(out.c_str());
    return 0;
}
