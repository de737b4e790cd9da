#pragma once
// Program arguments that name files, as a file manager passes them to a program it opens a file
// with: a path from the root, or a file: URI (RFC 8089) naming a file on this machine.
#include <string>
#include <string_view>

namespace vx::platform {

// Whether an argument names a file rather than being an option token: it starts with '/' or
// with "file:" (in any case).
bool IsFileArgument(std::string_view argument);

// The path a file argument names: a path as it is; a file: URI with its percent-escapes decoded,
// its authority empty, "localhost" or this machine's own name (any case). False, with nothing
// set, for a URI that names no file here: another host, a relative path, a query or fragment, a
// '%' that starts no escape, an escaped NUL.
bool FileArgumentPath(std::string_view argument, std::string& path);

}  // namespace vx::platform
