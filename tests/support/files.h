#pragma once
// Helpers shared by the tests: a temporary folder, and whole-file reads and writes; the byte
// builders for fixtures made in the test itself come with builders/file_builders.h.
#include <cstdint>
#include <string>
#include <vector>

#include "builders/file_builders.h"

namespace vx::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

void WriteFile(const std::string& path, const Bytes& bytes);
void WriteText(const std::string& path, const std::string& text);
Bytes ReadFile(const std::string& path);
std::string ReadText(const std::string& path);
bool PathExists(const std::string& path);
// Names in a folder, sorted.
std::vector<std::string> ListDir(const std::string& path);
// A folder open to its owner only; a failure fails the test.
void MakeDir(const std::string& path);
// Saves text as the program saves its files (through the safe writer, the name resolved); a
// failure fails the test.
void SaveThroughWriter(const std::string& name, const std::string& text);

// A FIFO at path for the object's lifetime. Code that opens it blocking would wait for ever: a
// watchdog opens it for writing and for reading now and then and closes it again, which lets
// such an open return (reading an empty file, or writing into a pipe without a reader), so that
// a test fails instead of hanging.
class ScopedFifo {
public:
    explicit ScopedFifo(const std::string& path);
    ~ScopedFifo();
    ScopedFifo(const ScopedFifo&) = delete;
    ScopedFifo& operator=(const ScopedFifo&) = delete;

private:
    struct Watchdog;
    Watchdog* m_watchdog;
};

}  // namespace vx::test
