#pragma once
// Shared by the benchmark programs: the synthetic stereo scene, streamed row readers and writers
// for the three file formats, and the streamed "floor" versions of the five jobs, which read and
// write the same files as the program but never hold an image.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxbench {

enum class Format { Bmp, Tga, Jpeg };
enum class Job { Insert, Overwrite, None, Duplicate, Average };

Format FormatOfName(const std::string& name);  // by the extension, any case
const char* ExtensionOf(Format format);        // "BMP", "TGA", "JPG"
const char* JobName(Job job);                   // "insert", "overwrite", "none", "duplicate", "average"
bool ParseJob(const std::string& text, Job& job);
bool IsCompose(Job job);

// One frame of the synthetic stereo scene: eye 1 or 2 see the same objects with a horizontal
// disparity that depends on their depth, plus sensor noise of their own. Writes width × 3 bytes
// blue, green, red for row y.
class Scene {
public:
    Scene(int width, int height, uint32_t seed);
    void RenderRow(int eye, int y, uint8_t* bgr) const;

private:
    struct Blob {
        float cx, cy, rx, ry, disparity;
        float b, g, r, shade;
    };
    float Noise(float x, float y, int octave) const;
    int m_width, m_height;
    uint32_t m_seed;
    std::vector<Blob> m_blobs;
};

// A file being read one row at a time, top-down row numbers whatever the file's order. Rows may
// be asked for in file order with a look-back of a few rows; nothing more is held.
class RowSource {
public:
    virtual ~RowSource() = default;
    int width() const { return m_width; }
    int height() const { return m_height; }
    size_t rowBytes() const { return m_rowBytes; }
    bool bottomUp() const { return m_bottomUp; }
    // nullptr after an error or for a row that lies outside the window.
    const uint8_t* Row(int r);
    // Reads the rows not asked for yet; false on a read error.
    bool Drain();

    static std::unique_ptr<RowSource> Open(const std::string& path, std::string& error);

protected:
    virtual bool ReadNext(uint8_t* dst) = 0;  // the next row in file order
    void InitWindow();
    int m_width = 0, m_height = 0;
    size_t m_rowBytes = 0;
    bool m_bottomUp = false;

private:
    static constexpr int kWindow = 4;
    std::vector<uint8_t> m_ring;
    int m_nextFileRow = 0;
};

// A file being written one row at a time, in file order (bottom-up for BMP).
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual bool Put(const uint8_t* row) = 0;
    virtual bool Close() = 0;
    bool bottomUp() const { return m_bottomUp; }

    // Rows of the format's own file layout: BMP rows padded to 4 bytes, Targa rows 3 × width,
    // JPEG rows red-green-blue samples.
    // A JPEG file's luma has the sampling factors given (the library's default 2 x 2).
    static std::unique_ptr<RowSink> Create(Format format, const std::string& path, int width, int height,
                                           std::string& error, int lumaH = 2, int lumaV = 2);

protected:
    bool m_bottomUp = false;
};

// JPEG sources and sinks from now on give and take blue-green-red samples, as the program's pixel
// blocks hold them (red-green-blue by default).
void UseBgrJpegSamples();

// Writes a file from a function that renders rows (top-down numbers) as blue-green-red bytes.
// For the generator: converts to the format's row layout.
bool WriteBgrImage(Format format, const std::string& path, int width, int height,
                   const std::vector<const uint8_t*>& rows, std::string& error);

// The streamed job: reads in1 (and in2 for compose), writes out1 (and out2 for split), row by
// row, holding a few rows only. All files of one format.
bool RunFloorJob(Job job, const std::string& in1, const std::string& in2, const std::string& out1,
                 const std::string& out2, std::string& error);

// Reads a whole file through a source without keeping it (the read floor).
bool StreamRead(const std::string& path, std::string& error);

// An image held whole in the program's layout (blue-green-red, rows padded to 4, top-down).
struct HeldImage {
    int width = 0, height = 0;
    size_t stride = 0;
    std::vector<uint8_t> pixels;
};
bool LoadHeld(const std::string& path, HeldImage& image, std::string& error);
// The write floor: the held image's rows straight into the format's writer.
bool WriteHeld(Format format, const std::string& path, const HeldImage& image, std::string& error);

// Byte-wise (a + b) / 2 rounded down, eight bytes at a time.
void AverageBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t n);

}  // namespace vxbench
