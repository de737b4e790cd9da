#include "batch/options.h"

#include <optional>
#include <string_view>

#include "batch/execute.h"
#include "ops/layout.h"
#include "batch/open_files.h"
#include "platform/ascii.h"
#include "platform/error_box.h"
#include "platform/process.h"

namespace vx::batch {
namespace {

// The character at index, lower-cased; 0 past the end of the token.
char At(std::string_view token, size_t index) { return index < token.size() ? platform::LowerAsciiChar(token[index]) : '\0'; }

// '1', '2' or 'c' after f or v.
bool SlotOf(char c, ops::FrameSlot& slot) {
    // Leaves slot unchanged when it returns false, so callers act on it after true alone.
    switch (c) {
        case '1': slot = ops::kSlotImage1; return true;
        case '2': slot = ops::kSlotImage2; return true;
        case 'c': slot = ops::kSlotComposite; return true;
        default: return false;
    }
}

// '+' or '-' as they are; anything else leaves the switch alone.
template <class Set>
void SetBySign(char sign, const Set& set) {
    if (sign == '+') set(true);
    if (sign == '-') set(false);
}

void SetSaveSwitchBySign(RunHost& dlg, SaveSwitch which, std::string_view token) {
    SetBySign(token.size() > 1 ? token[1] : '\0', [&](bool on) { dlg.SetSaveSwitch(which, on); });
}

// The layout whose letters are the longest that the token holds after its 'l' (la and lad are
// both the red-cyan Dubois anaglyph, lag its grey one); nullptr when none is.
const ops::Layout* LayoutOfToken(std::string_view token) {
    const ops::Layout* chosen = nullptr;
    size_t longest = 0;
    for (const ops::Layout& layout : ops::Layouts()) {
        const std::string_view letters = layout.letters;
        bool holds = letters.size() > longest;
        for (size_t i = 0; holds && i < letters.size(); ++i) holds = At(token, i + 1) == letters[i];
        if (holds) {
            chosen = &layout;
            longest = letters.size();
        }
    }
    return chosen;
}

// x alone: the source's own parallax; x and a signed whole number: that many pixels (the
// characters after the number are not looked at). nullopt for anything else.
std::optional<ops::ParallaxSetting> ParallaxOfToken(std::string_view token) {
    if (token.size() == 1) return ops::ParallaxSetting{true, 0};
    size_t end = 1;
    if (token[end] == '+' || token[end] == '-') ++end;
    const size_t digits = end;
    while (end < token.size() && token[end] >= '0' && token[end] <= '9') ++end;
    ops::ParallaxSetting setting;
    if (end == digits || !ops::ParseParallax(token.substr(1, end - 1), setting)) return std::nullopt;
    return setting;
}

void ApplyToken(RunHost& dlg, std::string_view token) {
    ops::FrameSlot slot = ops::kSlotComposite;
    switch (At(token, 0)) {
        case 'a': SetBySign(token.size() > 1 ? token[1] : '\0', [&](bool on) { dlg.SetAlign(on); }); break;
        case '?':
            dlg.ShowAboutBox();
            dlg.DialogOK();
            platform::ExitAtOnce(0);
        case 'c': SetSaveSwitchBySign(dlg, SaveSwitch::VerifySave, token); break;
        case 'd': SetSaveSwitchBySign(dlg, SaveSwitch::DeleteSource, token); break;
        case 'o': SetSaveSwitchBySign(dlg, SaveSwitch::WarnOverwrite, token); break;
        case 'e':
            if (token.size() > 1 && token[1] == '+') dlg.State().showErrors = true;
            if (token.size() > 1 && token[1] == '-') dlg.State().showErrors = false;
            break;
        case 'f':
            // The name is the whole rest of the token, case kept.
            if (SlotOf(At(token, 1), slot)) {
                dlg.Name(slot) = std::string(token.substr(2));
                dlg.LoadSlotImage(slot);
            }
            break;
        case 'l':
            if (const ops::Layout* layout = LayoutOfToken(token)) dlg.SetLayout({layout->id, dlg.Layout().swapEyes});
            break;
        case 's':
            SetBySign(token.size() > 1 ? token[1] : '\0', [&](bool on) { dlg.SetLayout({dlg.Layout().id, on}); });
            break;
        case 'p':
            switch (At(token, 1)) {
                case 'e': dlg.SetRowParity(platform::RowParity::Even); break;
                case 'o': dlg.SetRowParity(platform::RowParity::Odd); break;
                case 'n': dlg.SetRowParity(platform::RowParity::Anywhere); break;
                default: break;
            }
            break;
        case 'x':
            if (const std::optional<ops::ParallaxSetting> setting = ParallaxOfToken(token)) dlg.SetParallax(*setting);
            break;
        case 'q': dlg.DialogOK(); break;
        case 'r':
            dlg.ShowNames();
            dlg.LoadSlotImage(ops::kSlotComposite);
            dlg.LoadSlotImage(ops::kSlotImage1);
            dlg.LoadSlotImage(ops::kSlotImage2);
            if (dlg.State().exitCode == 0) OnExecute(dlg);
            break;
        case 't':
            for (int mode = ops::kFunctionNone; mode < ops::kFunctionUnselected; ++mode)
                if (const ops::Function* f = ops::FunctionOf(mode); f->letter == At(token, 1)) dlg.SelectFunction(f->mode);
            break;
        case 'v':
            if (SlotOf(At(token, 1), slot)) {
                SetBySign(token.size() > 2 ? token[2] : '\0', [&](bool on) { dlg.SetDisplaySwitch(slot, on); });
                dlg.ShowNames();
                dlg.LoadSlotImage(slot);
            }
            break;
        default: break;  // not an option (a leading dash included): ignored
    }
}

// A command line of nothing but empty or blank arguments has no option to process.
bool HasToken(const std::vector<std::string>& tokens) {
    for (const std::string& token : tokens)
        if (token.find_first_not_of(' ') != std::string::npos) return true;
    return false;
}

}  // namespace

std::vector<std::string> SplitOptionLine(const std::string& line) {
    std::vector<std::string> tokens;
    size_t pos = 0;
    // For " f1a  r" the first token spans 1 to 4, the search resumes at 4 and finds r at 6, so
    // doubled spaces yield no empty tokens.
    while ((pos = line.find_first_not_of(' ', pos)) != std::string::npos) {
        size_t end = line.find(' ', pos);
        if (end == std::string::npos) end = line.size();
        tokens.emplace_back(line, pos, end - pos);
        pos = end;
    }
    return tokens;
}

void ApplyOptionTokens(RunHost& dlg, const std::vector<std::string>& tokens) {
    // A failed run does not end the loop: later tokens still apply, and a later r that starts a
    // run sets m_keepRunning to true again.
    for (const std::string& token : tokens) {
        ApplyToken(dlg, token);
        dlg.ShowNames();
    }
}

void ApplyOptions(RunHost& dlg, std::string& line) {
    // Tokens are taken from a copy: a nested run may reuse the caller's buffer.
    ApplyOptionTokens(dlg, SplitOptionLine(line));
}

CommandLineOutcome ApplyCommandLine(RunHost& dlg, const std::vector<std::string>& tokens, bool consoleRules,
                                    const std::vector<std::string>& files) {
    dlg.StartRun();
    const long reportsBefore = platform::ErrorReportCount();
    CommandLineOutcome outcome;
    OpenFileArguments(dlg, files);
    if (HasToken(tokens)) ApplyOptionTokens(dlg, tokens);
    if (dlg.State().exitCode != 0 || !dlg.KeepRunning()) {
        // A run that failed or was cancelled is not a success: 2, unless a code was already set.
        outcome.endNow = true;
        outcome.exitCode = dlg.State().exitCode != 0 ? dlg.State().exitCode : 2;
        dlg.DialogOK();
    } else if (consoleRules) {
        outcome.endNow = true;
        outcome.exitCode = platform::ErrorReportCount() != reportsBefore ? 2 : 0;
    }
    return outcome;
}

}  // namespace vx::batch
