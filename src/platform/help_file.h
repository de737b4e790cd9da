#pragma once
// The program's help file: a text file of topics, each headed by a line holding its context
// number in brackets, decimal or 0x-hexadecimal ("[42]", "[0x20066]"); the topic's text is the
// lines up to the next heading. Both backends' help engines read it here.
#include <cstdint>
#include <functional>
#include <string>

namespace vx::platform {

enum class HelpLookup { Found, NoFile, NoTopic };

// Looks up a topic; on Found, text holds its lines (line ends LF, blank lines at either end
// removed). A file larger than kMaxHelpFileBytes is read only that far.
inline constexpr long kMaxHelpFileBytes = 1L << 20;
HelpLookup ReadHelpTopic(const std::string& path, uint32_t context, std::string& text);

// The help engine's own notice for a lookup that failed.
std::string HelpNotice(HelpLookup result, const std::string& path, uint32_t context);

// What every help engine does with a topic asked for: true with the topic's text, or false after
// the engine's notice for a missing file or topic went to showNotice.
bool LookUpHelp(const std::string& path, uint32_t context, std::string& text,
                const std::function<void(const std::string&)>& showNotice);

}  // namespace vx::platform
