#pragma once
// Other programs' readers, for checking that what the programs write is what it claims to be:
// exiftool and Pillow, each where it is installed (a test skips without it).
#include <string>

namespace vx::test {

// Runs a shell command line; its standard output (and error) in output, the exit status back.
int RunCommand(const std::string& command, std::string& output);

// A python3 that imports PIL, or "" when there is none.
const std::string& PythonWithPillow();
bool HaveExiftool();

// exiftool -j -G1 -a of the file: every tag as "Group:Name": value (the group that holds it:
// IFD0, ExifIFD, MPF0, MPImage2, ...), in JSON.
std::string ExiftoolJson(const std::string& path);
// The JSON holds "key": value with value as exiftool writes it (a string with its quotes, or a
// number without them).
bool JsonHas(const std::string& json, const std::string& key, const std::string& value);
bool JsonHasKey(const std::string& json, const std::string& key);

}  // namespace vx::test
