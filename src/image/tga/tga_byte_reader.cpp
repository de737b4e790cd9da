#include "image/tga/tga_byte_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vx::image::tga {

bool ByteReader::Open(FILE* file) {
    Close();
    m_buffer = static_cast<uint8_t*>(std::malloc(kChunk));
    if (!m_buffer) {
        std::fclose(file);
        return false;
    }
    // Every read is a whole chunk or goes straight into the caller's memory: stdio's own
    // buffer would only add a copy.
    std::setvbuf(file, nullptr, _IONBF, 0);
    m_file = file;
    return true;
}

void ByteReader::Close() {
    if (m_file) std::fclose(m_file);
    std::free(m_buffer);
    m_file = nullptr;
    m_buffer = nullptr;
    m_pos = m_end = 0;
    m_atEnd = false;
}

size_t ByteReader::Refill(size_t want) {
    want = std::min(want, kChunk);
    if (Available() >= want || m_atEnd || !m_file) return Available();
    const size_t left = Available();
    if (left && m_pos) std::memmove(m_buffer, m_buffer + m_pos, left);
    m_pos = 0;
    m_end = left;
    while (m_end < want) {
        const size_t got = std::fread(m_buffer + m_end, 1, kChunk - m_end, m_file);
        if (got == 0) {
            m_atEnd = true;
            break;
        }
        m_end += got;
    }
    return Available();
}

size_t ByteReader::Read(uint8_t* dst, size_t n) {
    size_t done = 0;
    while (done < n) {
        if (Available() == 0) {
            // Large requests bypass the buffer.
            if (n - done >= kChunk && !m_atEnd && m_file) {
                const size_t want = n - done;
                const size_t got = std::fread(dst + done, 1, want, m_file);
                done += got;
                if (got < want) m_atEnd = true;
                continue;
            }
            if (Fill(n - done) == 0) break;
        }
        const size_t take = std::min(n - done, Available());
        std::memcpy(dst + done, Data(), take);
        Consume(take);
        done += take;
    }
    return done;
}

size_t ByteReader::Skip(size_t n) {
    size_t done = 0;
    while (done < n) {
        if (Available() == 0 && Fill(n - done) == 0) break;
        const size_t take = std::min(n - done, Available());
        Consume(take);
        done += take;
    }
    return done;
}

}  // namespace vx::image::tga
