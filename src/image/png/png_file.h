#pragma once
// What the PNG reader and writer share: the libspng context holder, the stream the reader hands
// the library, the messages made from the library's error codes, the conversion of one scanline
// of the file's own sample format into blue-green-red pixels, and the writer's coding.
#include <spng.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/png/png_format.h"

namespace vx::image::png {

// A decoder or encoder context, freed on every way out.
class Context {
public:
    explicit Context(int flags) : m_ctx(spng_ctx_new(flags)) {}
    ~Context() { spng_ctx_free(m_ctx); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    spng_ctx* get() const { return m_ctx; }
    explicit operator bool() const { return m_ctx != nullptr; }

private:
    spng_ctx* m_ctx;
};

// The library ran out of data: the file ends inside the part being read.
inline bool IsEndOfData(int error) {
    return error == SPNG_IO_EOF || error == SPNG_EOF || error == SPNG_EIDAT_TOO_SHORT;
}

// The bytes of a PNG file handed to the library as a stream, from a file or from memory. A file
// cut inside an IDAT chunk would lose the rows of that chunk's last piece (the library takes the
// data in pieces of some kilobytes, and a piece cut short is no data at all): its length is told
// as the bytes that are there, with their checksum, so the library decodes every row the data
// holds and then meets the end of the file.
class Source {
public:
    explicit Source(FILE* file);                // the file's size is known for a regular file only
    Source(const uint8_t* data, size_t size);
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    static int Read(spng_ctx* ctx, void* user, void* dest, size_t length);  // spng_rw_fn
    bool Cut() const { return m_cut; }          // an IDAT chunk ran past the end
    bool ReachedImageData() const { return m_sawImageData; }

private:
    int Deliver(uint8_t* dest, size_t length);
    size_t Fetch(uint8_t* dest, size_t length);  // the next bytes from the file or memory
    bool Checksum(const uint8_t type[4], uint64_t at, uint64_t length, uint32_t& crc);
    void NextChunk();                            // the header at m_at: kept in m_pending

    FILE* m_file = nullptr;
    const uint8_t* m_data = nullptr;
    uint64_t m_size = UINT64_MAX;  // UINT64_MAX: unknown, the bytes pass unchanged
    uint64_t m_at = 0;             // where the next byte of the file or memory is
    uint64_t m_nextChunk = 8;      // where the next chunk's header starts
    uint64_t m_cutEnd = 0;         // with m_cut: where the cut chunk's data ends
    uint32_t m_cutCrc = 0;
    uint8_t m_pending[8] = {};     // a header or checksum to give before the file's bytes
    size_t m_pendingSize = 0, m_pendingAt = 0;
    bool m_cut = false, m_ended = false, m_sawImageData = false;
};

// Why a file was refused, for "'name' ..." messages: the library's error code in words.
std::string RefusalText(const std::string& name, int error);

// Adam7: the columns and rows of pass p (0 to 6) start at these and step by these.
inline constexpr uint32_t kPassColumnStart[7] = {0, 4, 0, 2, 0, 1, 0};
inline constexpr uint32_t kPassColumnStep[7] = {8, 8, 4, 4, 2, 2, 1};

// The file's sample format and its palette: enough to turn a scanline into pixels.
struct SampleFormat {
    int colourType = 0;
    int depth = 8;
    const spng_plte* palette = nullptr;  // indexed images only

    int Channels() const;
    // Bytes of a scanline of count pixels in the library's SPNG_FMT_PNG layout.
    uint64_t ScanlineBytes(uint64_t count) const { return (count * Channels() * depth + 7) / 8; }
};

// Writes the count pixels of scanline (SPNG_FMT_PNG layout: samples packed high bits first
// below 8 bits, 16-bit samples in host order) as blue, green, red to out, step bytes apart.
// False, with *badIndex set, when a pixel's palette index lies past the palette.
bool ConvertScanline(const SampleFormat& format, const uint8_t* scanline, uint32_t count, uint8_t* out,
                     int64_t step, unsigned* badIndex);

// The writer's core, for the writer and the benchmark: codes the height × width block (rows in
// the ImageBuffer layout) into file as 8-bit RGB with settings. 0 on success, else the library's
// error code (SPNG_IO_ERROR for a failed write, with errno kept).
int EncodeToFile(FILE* file, int32_t height, int32_t width, const uint8_t* pixels, const PngWriteSettings& settings);

}  // namespace vx::image::png
