#include "platform/file_uri.h"

#include <unistd.h>

#include <climits>

#include "platform/ascii.h"

namespace vx::platform {
namespace {

constexpr std::string_view kScheme = "file:";

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (LowerAsciiChar(text[i]) != LowerAsciiChar(prefix[i])) return false;
    return true;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = LowerAsciiChar(c);
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// "localhost" and the machine's own name stand for this machine.
bool IsThisMachine(std::string_view host) {
    if (host.empty() || EqualIgnoringCase(host, "localhost")) return true;
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return false;
    return EqualIgnoringCase(host, name);
}

// Percent-escapes decoded; false for a malformed escape or an escaped NUL, which no path holds.
bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

}  // namespace

bool IsFileArgument(std::string_view argument) {
    return (!argument.empty() && argument[0] == '/') || StartsWithIgnoringCase(argument, kScheme);
}

bool FileArgumentPath(std::string_view argument, std::string& path) {
    if (!argument.empty() && argument[0] == '/') {
        path = std::string(argument);
        return true;
    }
    if (!StartsWithIgnoringCase(argument, kScheme)) return false;
    std::string_view rest = argument.substr(kScheme.size());
    // A query or a fragment is no part of a file's name (an escaped '?' or '#' is).
    if (rest.find_first_of("?#") != std::string_view::npos) return false;
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos || !IsThisMachine(rest.substr(0, slash))) return false;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/') return false;
    std::string decoded;
    if (!Unescape(rest, decoded)) return false;
    path = std::move(decoded);
    return true;
}

}  // namespace vx::platform
