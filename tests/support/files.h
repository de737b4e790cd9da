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

}  // namespace vx::test
