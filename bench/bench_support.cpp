#include "bench_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace vxbench {
namespace {

size_t BmpRowBytes(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }

void Put16(uint8_t* p, unsigned v) {
    p[0] = v & 0xFF;
    p[1] = (v >> 8) & 0xFF;
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}
uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
unsigned Get16(const uint8_t* p) { return p[0] | p[1] << 8; }

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x27d4eb2du ^ y * 0x165667b1u ^ seed * 0x9e3779b9u;
    h ^= h >> 15;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

// Big-buffered plain file I/O, so that the floor's cost is the bytes and not the calls.
constexpr size_t kIoBuffer = size_t{1} << 20;

class Reader {
public:
    ~Reader() {
        if (m_fd >= 0) close(m_fd);
    }
    bool Open(const std::string& path) {
        m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        m_buffer.resize(kIoBuffer);
        return m_fd >= 0;
    }
    bool Read(uint8_t* dst, size_t n) {
        while (n) {
            if (m_pos == m_end) {
                const ssize_t got = read(m_fd, m_buffer.data(), m_buffer.size());
                if (got <= 0) return false;
                m_pos = 0;
                m_end = static_cast<size_t>(got);
            }
            const size_t take = std::min(n, m_end - m_pos);
            std::memcpy(dst, m_buffer.data() + m_pos, take);
            m_pos += take;
            dst += take;
            n -= take;
        }
        return true;
    }
    bool Skip(size_t n) {
        std::vector<uint8_t> scratch(std::min<size_t>(n, 4096));
        while (n) {
            const size_t take = std::min(n, scratch.size());
            if (!Read(scratch.data(), take)) return false;
            n -= take;
        }
        return true;
    }

private:
    int m_fd = -1;
    std::vector<uint8_t> m_buffer;
    size_t m_pos = 0, m_end = 0;
};

class Writer {
public:
    ~Writer() {
        if (m_fd >= 0) close(m_fd);
    }
    bool Open(const std::string& path) {
        m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        m_buffer.reserve(kIoBuffer);
        return m_fd >= 0;
    }
    bool Write(const uint8_t* src, size_t n) {
        while (n) {
            const size_t take = std::min(n, kIoBuffer - m_buffer.size());
            m_buffer.insert(m_buffer.end(), src, src + take);
            src += take;
            n -= take;
            if (m_buffer.size() == kIoBuffer && !Flush()) return false;
        }
        return true;
    }
    bool Close() {
        const bool ok = Flush() && close(m_fd) == 0;
        m_fd = -1;
        return ok;
    }

private:
    bool Flush() {
        size_t done = 0;
        while (done < m_buffer.size()) {
            const ssize_t put = write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
            if (put <= 0) return false;
            done += static_cast<size_t>(put);
        }
        m_buffer.clear();
        return true;
    }
    int m_fd = -1;
    std::vector<uint8_t> m_buffer;
};

class BmpSource : public RowSource {
public:
    bool Open(const std::string& path, std::string& error) {
        uint8_t h[54];
        if (!m_in.Open(path) || !m_in.Read(h, sizeof h)) return Fail(error, "cannot read " + path);
        const uint32_t offset = Get32(h + 10);
        const int32_t width = static_cast<int32_t>(Get32(h + 18));
        const int32_t height = static_cast<int32_t>(Get32(h + 22));
        if (h[0] != 'B' || h[1] != 'M' || Get32(h + 14) != 40 || Get16(h + 28) != 24 || Get32(h + 30) != 0 ||
            width <= 0 || height <= 0 || offset < 54 || !m_in.Skip(offset - 54))
            return Fail(error, path + ": not an uncompressed bottom-up 24-bit BMP");
        m_width = width;
        m_height = height;
        m_rowBytes = BmpRowBytes(width);
        m_bottomUp = true;
        InitWindow();
        return true;
    }

protected:
    bool ReadNext(uint8_t* dst) override { return m_in.Read(dst, m_rowBytes); }

private:
    static bool Fail(std::string& error, const std::string& text) {
        error = text;
        return false;
    }
    Reader m_in;
};

class TgaSource : public RowSource {
public:
    bool Open(const std::string& path, std::string& error) {
        uint8_t h[18];
        if (!m_in.Open(path) || !m_in.Read(h, sizeof h)) {
            error = "cannot read " + path;
            return false;
        }
        if (h[1] != 0 || h[2] != 2 || h[16] != 24 || !m_in.Skip(h[0])) {
            error = path + ": not an uncompressed 24-bit Targa file";
            return false;
        }
        m_width = static_cast<int>(Get16(h + 12));
        m_height = static_cast<int>(Get16(h + 14));
        m_rowBytes = static_cast<size_t>(m_width) * 3;
        m_bottomUp = (h[17] & 0x20) == 0;
        InitWindow();
        return true;
    }

protected:
    bool ReadNext(uint8_t* dst) override { return m_in.Read(dst, m_rowBytes); }

private:
    Reader m_in;
};

bool g_bgrJpeg = false;  // UseBgrJpegSamples

// libjpeg alone: the library's standard error manager and stdio source, as the program uses.
class JpegSource : public RowSource {
public:
    ~JpegSource() override {
        if (m_started) jpeg_abort_decompress(&m_info);
        jpeg_destroy_decompress(&m_info);
        if (m_file) std::fclose(m_file);
    }
    bool Open(const std::string& path, std::string& error) {
        m_info.err = jpeg_std_error(&m_errors);
        jpeg_create_decompress(&m_info);
        m_file = std::fopen(path.c_str(), "rb");
        if (!m_file) {
            error = "cannot read " + path;
            return false;
        }
        jpeg_stdio_src(&m_info, m_file);
        jpeg_read_header(&m_info, TRUE);
        if (g_bgrJpeg) m_info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&m_info);
        m_started = true;
        if (m_info.output_components != 3) {
            error = path + ": not a colour JPEG file";
            return false;
        }
        m_width = static_cast<int>(m_info.output_width);
        m_height = static_cast<int>(m_info.output_height);
        m_rowBytes = static_cast<size_t>(m_width) * 3;
        InitWindow();
        return true;
    }

protected:
    bool ReadNext(uint8_t* dst) override {
        JSAMPROW row = dst;
        if (jpeg_read_scanlines(&m_info, &row, 1) != 1) return false;
        if (m_info.output_scanline == m_info.output_height) {
            jpeg_finish_decompress(&m_info);
            m_started = false;
        }
        return true;
    }

private:
    jpeg_decompress_struct m_info{};
    jpeg_error_mgr m_errors{};
    FILE* m_file = nullptr;
    bool m_started = false;
};

class BmpSink : public RowSink {
public:
    bool Open(const std::string& path, int width, int height) {
        m_bottomUp = true;
        const size_t rowBytes = BmpRowBytes(width);
        uint8_t h[54] = {'B', 'M'};
        Put32(h + 2, static_cast<uint32_t>(54 + rowBytes * height));
        Put32(h + 10, 54);
        Put32(h + 14, 40);
        Put32(h + 18, static_cast<uint32_t>(width));
        Put32(h + 22, static_cast<uint32_t>(height));
        Put16(h + 26, 1);
        Put16(h + 28, 24);
        m_rowBytes = rowBytes;
        return m_out.Open(path) && m_out.Write(h, sizeof h);
    }
    bool Put(const uint8_t* row) override { return m_out.Write(row, m_rowBytes); }
    bool Close() override { return m_out.Close(); }

private:
    Writer m_out;
    size_t m_rowBytes = 0;
};

class TgaSink : public RowSink {
public:
    bool Open(const std::string& path, int width, int height) {
        uint8_t h[18] = {0, 0, 2};
        Put16(h + 12, static_cast<unsigned>(width));
        Put16(h + 14, static_cast<unsigned>(height));
        h[16] = 24;
        h[17] = 0x20;
        m_rowBytes = static_cast<size_t>(width) * 3;
        return m_out.Open(path) && m_out.Write(h, sizeof h);
    }
    bool Put(const uint8_t* row) override { return m_out.Write(row, m_rowBytes); }
    bool Close() override { return m_out.Close(); }

private:
    Writer m_out;
    size_t m_rowBytes = 0;
};

class JpegSink : public RowSink {
public:
    ~JpegSink() override {
        jpeg_destroy_compress(&m_info);
        if (m_file) std::fclose(m_file);
    }
    bool Open(const std::string& path, int width, int height, int lumaH, int lumaV) {
        m_info.err = jpeg_std_error(&m_errors);
        jpeg_create_compress(&m_info);
        m_file = std::fopen(path.c_str(), "wb");
        if (!m_file) return false;
        jpeg_stdio_dest(&m_info, m_file);
        m_info.image_width = static_cast<JDIMENSION>(width);
        m_info.image_height = static_cast<JDIMENSION>(height);
        m_info.input_components = 3;
        m_info.in_color_space = g_bgrJpeg ? JCS_EXT_BGR : JCS_RGB;
        jpeg_set_defaults(&m_info);
        m_info.comp_info[0].h_samp_factor = lumaH;
        m_info.comp_info[0].v_samp_factor = lumaV;
        jpeg_start_compress(&m_info, TRUE);
        return true;
    }
    bool Put(const uint8_t* row) override {
        JSAMPROW r = const_cast<JSAMPROW>(row);
        return jpeg_write_scanlines(&m_info, &r, 1) == 1;
    }
    bool Close() override {
        jpeg_finish_compress(&m_info);
        const bool ok = std::fclose(m_file) == 0;
        m_file = nullptr;
        return ok;
    }

private:
    jpeg_compress_struct m_info{};
    jpeg_error_mgr m_errors{};
    FILE* m_file = nullptr;
};

// The rows of a sink of the given height, in the order the file stores them.
template <typename F>
bool ForRowsInFileOrder(bool bottomUp, int height, F&& f) {
    for (int i = 0; i < height; ++i)
        if (!f(bottomUp ? height - 1 - i : i)) return false;
    return true;
}

}  // namespace

void UseBgrJpegSamples() { g_bgrJpeg = true; }

Format FormatOfName(const std::string& name) {
    std::string ext = name.substr(name.find_last_of('.') + 1);
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == "TGA") return Format::Tga;
    if (ext == "JPG") return Format::Jpeg;
    return Format::Bmp;
}

const char* ExtensionOf(Format format) {
    switch (format) {
        case Format::Bmp: return "BMP";
        case Format::Tga: return "TGA";
        case Format::Jpeg: return "JPG";
    }
    return "";
}

const char* JobName(Job job) {
    switch (job) {
        case Job::Insert: return "insert";
        case Job::Overwrite: return "overwrite";
        case Job::None: return "none";
        case Job::Duplicate: return "duplicate";
        case Job::Average: return "average";
    }
    return "";
}

bool ParseJob(const std::string& text, Job& job) {
    for (Job j : {Job::Insert, Job::Overwrite, Job::None, Job::Duplicate, Job::Average})
        if (text == JobName(j)) {
            job = j;
            return true;
        }
    return false;
}

bool IsCompose(Job job) { return job == Job::Insert || job == Job::Overwrite; }

Scene::Scene(int width, int height, uint32_t seed) : m_width(width), m_height(height), m_seed(seed) {
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (state & 0xFFFFFF) / float(0x1000000);
    };
    const float scale = width / 4000.0f;
    for (int i = 0; i < 70; ++i) {
        Blob b{};
        b.cx = next() * width;
        b.cy = next() * height;
        b.rx = (40 + next() * 460) * scale;
        b.ry = b.rx * (0.5f + next());
        b.disparity = (4 + next() * 40) * scale;
        b.b = 30 + next() * 200;
        b.g = 30 + next() * 200;
        b.r = 30 + next() * 200;
        b.shade = 0.2f + next() * 0.5f;
        m_blobs.push_back(b);
    }
    // Far objects first, so that near ones cover them.
    std::sort(m_blobs.begin(), m_blobs.end(), [](const Blob& a, const Blob& b) { return a.disparity < b.disparity; });
}

float Scene::Noise(float x, float y, int octave) const {
    static constexpr float kCells[] = {400, 90, 17, 2.5f};
    const float cell = kCells[octave] * (m_width / 4000.0f + 0.25f);
    const float gx = x / cell, gy = y / cell;
    const int ix = static_cast<int>(std::floor(gx)), iy = static_cast<int>(std::floor(gy));
    float fx = gx - ix, fy = gy - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const uint32_t s = m_seed + static_cast<uint32_t>(octave) * 7919u;
    auto v = [&](int a, int b) { return (Hash(static_cast<uint32_t>(a), static_cast<uint32_t>(b), s) >> 8) / float(1 << 24); };
    const float top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * fx;
    const float bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * fx;
    return top + (bottom - top) * fy;
}

void Scene::RenderRow(int eye, int y, uint8_t* bgr) const {
    std::vector<float> row(static_cast<size_t>(m_width) * 3);
    const float t = static_cast<float>(y) / m_height;
    for (int x = 0; x < m_width; ++x) {
        const float n = 0.45f * Noise(x, y, 0) + 0.25f * Noise(x, y, 1) + 0.15f * Noise(x, y, 2) + 0.15f * Noise(x, y, 3);
        const float light = 0.55f + 0.9f * n;
        row[3 * x + 0] = (210 - 150 * t) * light;
        row[3 * x + 1] = (175 - 70 * t) * light;
        row[3 * x + 2] = (120 + 40 * t) * light;
    }
    for (const Blob& b : m_blobs) {
        const float dy = (y - b.cy) / b.ry;
        if (dy <= -1 || dy >= 1) continue;
        const float half = b.rx * std::sqrt(1 - dy * dy);
        const float shift = eye == 2 ? -b.disparity : 0;
        const float cx = b.cx + shift;
        const int x0 = std::max(0, static_cast<int>(cx - half));
        const int x1 = std::min(m_width - 1, static_cast<int>(cx + half));
        for (int x = x0; x <= x1; ++x) {
            const float u = (x - cx) / b.rx;
            const float light = (1 - b.shade * (u * u + dy * dy)) * (0.7f + 0.4f * Noise(x - shift + b.cx, y, 2) + 0.2f * Noise(x - shift + b.cx, y, 3));
            row[3 * x + 0] = b.b * light;
            row[3 * x + 1] = b.g * light;
            row[3 * x + 2] = b.r * light;
        }
    }
    for (int x = 0; x < m_width; ++x) {
        const uint32_t h = Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), m_seed * 31 + eye);
        // Sensor noise, different in each eye: mostly in brightness (about ±18 levels,
        // triangular), a little in colour.
        const int luma = static_cast<int>(h & 0xFF) - static_cast<int>((h >> 8) & 0xFF);
        for (int c = 0; c < 3; ++c) {
            const int chroma = static_cast<int>((h >> (16 + c * 4)) & 0x0F) - 8;
            const float v = row[3 * x + c] + luma * 0.07f + chroma * 0.5f;
            bgr[3 * x + c] = static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f));
        }
    }
}

void RowSource::InitWindow() { m_ring.assign(m_rowBytes * kWindow, 0); }

const uint8_t* RowSource::Row(int r) {
    if (r < 0 || r >= m_height) return nullptr;
    const int f = m_bottomUp ? m_height - 1 - r : r;
    if (f < m_nextFileRow - kWindow) return nullptr;
    while (m_nextFileRow <= f) {
        if (!ReadNext(m_ring.data() + (m_nextFileRow % kWindow) * m_rowBytes)) return nullptr;
        ++m_nextFileRow;
    }
    return m_ring.data() + (f % kWindow) * m_rowBytes;
}

bool RowSource::Drain() {
    // The program reads every frame whole, so the floor reads what the job left unread too.
    while (m_nextFileRow < m_height) {
        if (!ReadNext(m_ring.data() + (m_nextFileRow % kWindow) * m_rowBytes)) return false;
        ++m_nextFileRow;
    }
    return true;
}

std::unique_ptr<RowSource> RowSource::Open(const std::string& path, std::string& error) {
    switch (FormatOfName(path)) {
        case Format::Bmp: {
            auto s = std::make_unique<BmpSource>();
            if (s->Open(path, error)) return s;
            break;
        }
        case Format::Tga: {
            auto s = std::make_unique<TgaSource>();
            if (s->Open(path, error)) return s;
            break;
        }
        case Format::Jpeg: {
            auto s = std::make_unique<JpegSource>();
            if (s->Open(path, error)) return s;
            break;
        }
    }
    return nullptr;
}

std::unique_ptr<RowSink> RowSink::Create(Format format, const std::string& path, int width, int height,
                                         std::string& error, int lumaH, int lumaV) {
    bool ok = false;
    std::unique_ptr<RowSink> sink;
    switch (format) {
        case Format::Bmp: {
            auto s = std::make_unique<BmpSink>();
            ok = s->Open(path, width, height);
            sink = std::move(s);
            break;
        }
        case Format::Tga: {
            auto s = std::make_unique<TgaSink>();
            ok = s->Open(path, width, height);
            sink = std::move(s);
            break;
        }
        case Format::Jpeg: {
            auto s = std::make_unique<JpegSink>();
            ok = s->Open(path, width, height, lumaH, lumaV);
            sink = std::move(s);
            break;
        }
    }
    if (!ok) {
        error = "cannot create " + path;
        return nullptr;
    }
    return sink;
}

bool WriteBgrImage(Format format, const std::string& path, int width, int height,
                   const std::vector<const uint8_t*>& rows, std::string& error) {
    auto sink = RowSink::Create(format, path, width, height, error);
    if (!sink) return false;
    std::vector<uint8_t> row(BmpRowBytes(width), 0);
    const bool ok = ForRowsInFileOrder(sink->bottomUp(), height, [&](int r) {
        std::memcpy(row.data(), rows[r], static_cast<size_t>(width) * 3);
        if (format == Format::Jpeg)
            for (int x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
        return sink->Put(row.data());
    });
    if (!ok || !sink->Close()) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

void AverageBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        const uint64_t r = (x & y) + (((x ^ y) & 0xFEFEFEFEFEFEFEFEull) >> 1);
        std::memcpy(out + i, &r, 8);
    }
    for (; i < n; ++i) out[i] = static_cast<uint8_t>((a[i] + b[i]) >> 1);
}

bool RunFloorJob(Job job, const std::string& in1, const std::string& in2, const std::string& out1,
                 const std::string& out2, std::string& error) {
    const Format format = FormatOfName(in1);
    auto src1 = RowSource::Open(in1, error);
    if (!src1) return false;
    const int width = src1->width();
    auto fail = [&error](const std::string& text) {
        if (error.empty()) error = text;
        return false;
    };

    if (IsCompose(job)) {
        auto src2 = RowSource::Open(in2, error);
        if (!src2) return false;
        if (src2->width() != width || src2->height() != src1->height()) return fail("frames differ in size");
        const int h1 = src1->height();
        const int height = job == Job::Insert ? 2 * h1 : h1;
        auto sink = RowSink::Create(format, out1, width, height, error);
        if (!sink) return false;
        const bool ok = ForRowsInFileOrder(sink->bottomUp(), height, [&](int i) {
            const uint8_t* row = job == Job::Insert ? (i % 2 ? src2->Row(i / 2) : src1->Row(i / 2))
                                                    : (i % 2 ? src2->Row(i) : src1->Row(i));
            return row && sink->Put(row);
        });
        if (!ok || !src1->Drain() || !src2->Drain() || !sink->Close()) return fail("stream failed");
        return true;
    }

    RowSource& c = *src1;
    const int height = c.height();
    if (height < 2) return fail("composite too small");
    if (job == Job::None) {
        auto sink1 = RowSink::Create(format, out1, width, (height + 1) / 2, error);
        auto sink2 = RowSink::Create(format, out2, width, height / 2, error);
        if (!sink1 || !sink2) return false;
        const bool ok = ForRowsInFileOrder(c.bottomUp(), height, [&](int k) {
            const uint8_t* row = c.Row(k);
            return row && (k % 2 ? sink2 : sink1)->Put(row);
        });
        if (!ok || !sink1->Close() || !sink2->Close()) return fail("stream failed");
        return true;
    }

    auto sink1 = RowSink::Create(format, out1, width, height, error);
    auto sink2 = RowSink::Create(format, out2, width, height, error);
    if (!sink1 || !sink2) return false;
    std::vector<uint8_t> averaged(c.rowBytes());
    auto frameRow = [&](int frame, int r) -> const uint8_t* {
        if (r % 2 == frame) return c.Row(r);
        if (r == 0) return c.Row(1);
        if (job == Job::Duplicate || r == height - 1) return c.Row(r - 1);
        const uint8_t* below = c.Row(r + 1);
        const uint8_t* above = c.Row(r - 1);
        if (!above || !below) return nullptr;
        AverageBytes(above, below, averaged.data(), averaged.size());
        return averaged.data();
    };
    const bool ok = ForRowsInFileOrder(c.bottomUp(), height, [&](int r) {
        const uint8_t* a = frameRow(0, r);
        if (!a || !sink1->Put(a)) return false;
        const uint8_t* b = frameRow(1, r);
        return b && sink2->Put(b);
    });
    if (!ok || !c.Drain() || !sink1->Close() || !sink2->Close()) return fail("stream failed");
    return true;
}

bool StreamRead(const std::string& path, std::string& error) {
    auto src = RowSource::Open(path, error);
    if (!src) return false;
    if (!src->Drain()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool LoadHeld(const std::string& path, HeldImage& image, std::string& error) {
    auto src = RowSource::Open(path, error);
    if (!src) return false;
    image.width = src->width();
    image.height = src->height();
    image.stride = src->rowBytes();
    image.pixels.resize(image.stride * image.height);
    return ForRowsInFileOrder(src->bottomUp(), image.height, [&](int r) {
        const uint8_t* row = src->Row(r);
        if (!row) return false;
        std::memcpy(image.pixels.data() + image.stride * r, row, image.stride);
        return true;
    });
}

bool WriteHeld(Format format, const std::string& path, const HeldImage& image, std::string& error) {
    auto sink = RowSink::Create(format, path, image.width, image.height, error);
    if (!sink) return false;
    const bool ok = ForRowsInFileOrder(sink->bottomUp(), image.height,
                                       [&](int r) { return sink->Put(image.pixels.data() + image.stride * r); });
    return ok && sink->Close();
}

}  // namespace vxbench
