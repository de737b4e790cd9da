/*
 * Finds one topic in a bracket-headed text file by scanning it line by line from the start, and
 * words a failed lookup for the user. LookUpHelp joins the two: it runs the scan and, on failure,
 * passes the notice to the caller's callback. Nothing is kept between calls, so each lookup opens
 * and reads the file afresh.
 */
#include "platform/help_file.h"

#include <cctype>
#include <cstdio>

#include "platform/ascii.h"
#include "platform/file_handle.h"
#include "platform/fs.h"

namespace vx::platform {
namespace {

// The context number of a heading line, or false when the line is topic text.
bool ParseHeading(const std::string& line, uint32_t& context) {
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    // Only trailing blanks are trimmed, so an indented bracket line is topic text, and so is "[]".
    if (end < 3 || line[0] != '[' || line[end - 1] != ']') return false;
    size_t i = 1;
    int base = 10;
    // "[0x]" has end 4 and fails this test, so it is read as decimal and rejected at the 'x'.
    if (end - 1 > 3 && line[1] == '0' && (line[2] == 'x' || line[2] == 'X')) {
        base = 16;
        i = 3;
    }
    uint64_t value = 0;
    for (; i < end - 1; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = LowerAsciiChar(static_cast<char>(c)) - 'a' + 10;
        else
            return false;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Checked after each digit, so the 64-bit product cannot wrap; "[4294967296]" is topic
        // text.
        if (value > UINT32_MAX) return false;
    }
    context = static_cast<uint32_t>(value);
    return true;
}

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t") == std::string::npos; }

}  // namespace

HelpLookup ReadHelpTopic(const std::string& path, uint32_t context, std::string& text) {
    UniqueFile file(OpenPathForRead(path));  // a FIFO in its place is refused, not waited on
    if (!file) return HelpLookup::NoFile;
    bool found = false;
    bool inTopic = false;
    std::string topic;
    std::string pendingBlank;  // blank lines held back until more text follows
    std::string line;
    long read = 0;
    int c = 0;
    while (read < kMaxHelpFileBytes && c != EOF) {
        line.clear();
        while (read < kMaxHelpFileBytes && (c = std::fgetc(file.get())) != EOF) {
            ++read;
            if (c == '\n') break;
            line.push_back(static_cast<char>(c));
        }
        // A last line without a newline is still handled; only an empty one ends the scan here.
        if (c == EOF && line.empty()) break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        uint32_t heading = 0;
        if (ParseHeading(line, heading)) {
            // Any heading ends the topic, even one repeating its number, so the first of
            // duplicates wins.
            if (inTopic) break;
            inTopic = heading == context;
            found = found || inTopic;
            continue;
        }
        if (!inTopic) continue;
        if (IsBlank(line)) {
            // The lines "", "a", "", "b", "" give "a\n\nb\n": the first blank is dropped, the last
            // stays pending.
            if (!topic.empty()) pendingBlank += "\n";
            continue;
        }
        topic += pendingBlank;
        pendingBlank.clear();
        topic += line;
        topic += "\n";
    }
    if (!found) return HelpLookup::NoTopic;
    // The caller's string changes only on success; a heading with no text under it gives Found and
    // an empty string.
    text = topic;
    return HelpLookup::Found;
}

std::string HelpNotice(HelpLookup result, const std::string& path, uint32_t context) {
    if (result == HelpLookup::NoFile) return "Cannot open the help file " + path + ".";
    char number[16];
    std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(context));
    return "The help file " + path + " has no topic " + number + ".";
}

bool LookUpHelp(const std::string& path, uint32_t context, std::string& text,
                const std::function<void(const std::string&)>& showNotice) {
    const HelpLookup result = ReadHelpTopic(path, context, text);
    if (result == HelpLookup::Found) return true;
    showNotice(HelpNotice(result, path, context));
    return false;
}

}  // namespace vx::platform
