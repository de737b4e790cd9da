#pragma once
// ASCII-only casing, the one used for names, option tokens and answers alike: bytes outside
// A-Z / a-z (UTF-8 included) are left as they are, whatever the locale.
#include <string>
#include <string_view>

namespace vx::platform {

constexpr char UpperAsciiChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char LowerAsciiChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline void UpperAsciiInPlace(std::string& text) {
    for (char& c : text) c = UpperAsciiChar(c);
}

inline std::string UpperAscii(std::string_view text) {
    std::string out(text);
    UpperAsciiInPlace(out);
    return out;
}

inline std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = LowerAsciiChar(c);
    return out;
}

}  // namespace vx::platform
