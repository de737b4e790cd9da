#include "batch/line_reader.h"

namespace vx {

LineRead ReadBoundedLine(FILE* file, std::string& line) {
    line.clear();
    // One character more than a line may hold, so a CR that turns out to precede the LF fits.
    constexpr size_t kKeep = kMaxLineLength + 1;
    size_t length = 0;  // characters seen before the LF
    int last = EOF;
    int c;
    bool sawAny = false;
    bool endedByLf = false;
    while ((c = std::getc(file)) != EOF) {
        sawAny = true;
        if (c == '\n') {
            endedByLf = true;
            break;
        }
        if (line.size() < kKeep) line.push_back(static_cast<char>(c));
        ++length;
        last = c;
    }
    if (!sawAny) return LineRead::End;
    if (endedByLf && last == '\r') {
        --length;
        if (line.size() > length) line.resize(length);
    }
    if (length > kMaxLineLength) {
        line.resize(kMaxLineLength);
        return LineRead::TooLong;
    }
    return LineRead::Line;
}

}  // namespace vx
