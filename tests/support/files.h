#pragma once
// Helpers shared by the tests: a temporary folder, whole-file reads and writes, and a little-endian
// byte builder for fixtures made in the test itself.
#include <cstdint>
#include <string>
#include <vector>

namespace vx::test {

using Bytes = std::vector<uint8_t>;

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

struct ByteBuilder {
    Bytes bytes;
    ByteBuilder& u8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); return *this; }
    ByteBuilder& le16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    ByteBuilder& le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    ByteBuilder& fill(size_t n, uint8_t v) { bytes.insert(bytes.end(), n, v); return *this; }
    ByteBuilder& append(const Bytes& b) { bytes.insert(bytes.end(), b.begin(), b.end()); return *this; }
};

}  // namespace vx::test
