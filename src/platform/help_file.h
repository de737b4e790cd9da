#pragma once
// The program's help file: a text file of topics, each headed by a line holding its context
// number in brackets, decimal or 0x-hexadecimal ("[1019]", "[0x20066]"); the topic's text is the
// lines up to the next heading. Both backends' help engines read it here.
#include <cstdint>
#include <string>

namespace vx::platform {

enum class HelpLookup { Found, NoFile, NoTopic };

// Looks up a topic; on Found, text holds its lines (line ends LF, blank lines at either end
// removed). A file larger than kMaxHelpFileBytes is read only that far.
inline constexpr long kMaxHelpFileBytes = 1L << 20;
HelpLookup ReadHelpTopic(const std::string& path, uint32_t context, std::string& text);

// The help engine's own notice for a lookup that failed.
std::string HelpNotice(HelpLookup result, const std::string& path, uint32_t context);

}  // namespace vx::platform
