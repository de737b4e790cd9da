// Fuzz target: the bounded line reading of command files and image list files, checked against
// a plain model of it: lines end at LF, a CR before the LF goes too, a last line without LF
// counts, and a line over 255 characters is one over-long line, never several.
#include <cstdio>
#include <string>

#include "batch/line_reader.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string path = vx::fuzz::WriteInput("LIST.IFL", data, size);
    FILE* file = std::fopen(path.c_str(), "r");
    vx::fuzz::Require(file != nullptr, "cannot open the list");
    size_t pos = 0;
    std::string line;
    for (;;) {
        const vx::batch::LineRead got = vx::batch::ReadBoundedLine(file, line);
        if (pos >= input.size()) {
            vx::fuzz::Require(got == vx::batch::LineRead::End, "a line after the end of the file");
            break;
        }
        size_t end = input.find('\n', pos);
        const bool hasLf = end != std::string::npos;
        if (!hasLf) end = input.size();
        std::string expected = input.substr(pos, end - pos);
        if (hasLf && !expected.empty() && expected.back() == '\r') expected.pop_back();
        pos = hasLf ? end + 1 : end;
        if (expected.size() > vx::ops::kMaxNameLength) {
            vx::fuzz::Require(got == vx::batch::LineRead::TooLong, "an over-long line was not reported");
            vx::fuzz::Require(line == expected.substr(0, vx::ops::kMaxNameLength), "wrong start of an over-long line");
        } else {
            vx::fuzz::Require(got == vx::batch::LineRead::Line, "a line was lost");
            vx::fuzz::Require(line == expected, "a line differs from the file");
        }
    }
    std::fclose(file);
    return 0;
}
