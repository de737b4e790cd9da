#pragma once
// A stdio file closed on every way out of a scope.
#include <cstdio>
#include <utility>

namespace vx::platform {

class UniqueFile {
public:
    explicit UniqueFile(FILE* file = nullptr) : m_file(file) {}
    ~UniqueFile() { Close(); }
    UniqueFile(UniqueFile&& other) noexcept : m_file(std::exchange(other.m_file, nullptr)) {}
    UniqueFile& operator=(UniqueFile&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.m_file, nullptr));
        return *this;
    }
    UniqueFile(const UniqueFile&) = delete;
    UniqueFile& operator=(const UniqueFile&) = delete;

    // Closes the file held, then holds file.
    void Reset(FILE* file) {
        Close();
        m_file = file;
    }
    void Close() {
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
    }
    FILE* get() const { return m_file; }
    explicit operator bool() const { return m_file != nullptr; }

private:
    FILE* m_file;
};

}  // namespace vx::platform
