#include "batch/line_reader.h"

#include <sys/stat.h>

namespace vx::batch {

LineRead ReadBoundedLine(FILE* file, std::string& line) {
    line.clear();
    // One character more than a line may hold, so a CR that turns out to precede the LF fits.
    constexpr size_t kKeep = ops::kMaxNameLength + 1;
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
    if (length > ops::kMaxNameLength) {
        line.resize(ops::kMaxNameLength);
        return LineRead::TooLong;
    }
    return LineRead::Line;
}

long CountLines(FILE* file) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const long start = std::ftell(file);
    if (start < 0) return -1;
    long lines = 0;
    int last = '\n';
    char block[1 << 16];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
        for (size_t i = 0; i < got; ++i)
            if (block[i] == '\n') ++lines;
        last = static_cast<unsigned char>(block[got - 1]);
    }
    if (last != '\n') ++lines;  // a last line without a line end
    std::clearerr(file);
    if (std::fseek(file, start, SEEK_SET) != 0) return -1;
    return lines;
}

}  // namespace vx::batch
