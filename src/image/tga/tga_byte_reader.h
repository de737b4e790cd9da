#pragma once
// Chunked reading of a Targa file: the decoders take their pixels straight out of one 64 KiB
// buffer instead of calling into stdio per byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vx::image::tga {

class ByteReader {
public:
    static constexpr size_t kChunk = size_t{64} << 10;

    ByteReader() = default;
    ~ByteReader() { Close(); }
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // Takes over an open file. False when the buffer cannot be allocated (the file is closed).
    bool Open(FILE* file);
    // Closes the file and releases the buffer.
    void Close();

    // Makes at least `want` bytes (at most kChunk) available unless the file ends first, and
    // returns how many are available. A read error counts as the end of the file.
    size_t Fill(size_t want) { return Available() >= want ? Available() : Refill(want); }
    const uint8_t* Data() const { return m_buffer + m_pos; }
    size_t Available() const { return m_end - m_pos; }
    void Consume(size_t n) { m_pos += n; }

    // Copies up to n bytes to dst; fewer only at the end of the file.
    size_t Read(uint8_t* dst, size_t n);
    // The next byte, or -1 at the end of the file.
    int ReadByte() {
        if (m_pos == m_end && Fill(1) == 0) return -1;
        return m_buffer[m_pos++];
    }
    // Skips up to n bytes; returns how many were skipped.
    size_t Skip(size_t n);

private:
    size_t Refill(size_t want);

    FILE* m_file = nullptr;
    uint8_t* m_buffer = nullptr;
    size_t m_pos = 0;
    size_t m_end = 0;
    bool m_atEnd = false;
};

}  // namespace vx::image::tga
