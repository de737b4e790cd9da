#include "batch/options.h"

#include <string_view>

#include "batch/execute.h"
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

void ApplyToken(RunHost& dlg, std::string_view token) {
    ops::FrameSlot slot = ops::kSlotComposite;
    switch (At(token, 0)) {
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
        case 'p':
            switch (At(token, 1)) {
                case 'e': dlg.SetRowParity(platform::RowParity::Even); break;
                case 'o': dlg.SetRowParity(platform::RowParity::Odd); break;
                case 'n': dlg.SetRowParity(platform::RowParity::Anywhere); break;
                default: break;
            }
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
            switch (At(token, 1)) {
                case 'a': dlg.SelectFunction(ops::kFunctionAverage); break;
                case 'd': dlg.SelectFunction(ops::kFunctionDuplicate); break;
                case 'i': dlg.SelectFunction(ops::kFunctionInsert); break;
                case 'n': dlg.SelectFunction(ops::kFunctionNone); break;
                case 'o': dlg.SelectFunction(ops::kFunctionOverwrite); break;
                default: break;
            }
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
    while ((pos = line.find_first_not_of(' ', pos)) != std::string::npos) {
        size_t end = line.find(' ', pos);
        if (end == std::string::npos) end = line.size();
        tokens.emplace_back(line, pos, end - pos);
        pos = end;
    }
    return tokens;
}

void ApplyOptionTokens(RunHost& dlg, const std::vector<std::string>& tokens) {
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
    dlg.m_keepRunning = true;
    const long reportsBefore = platform::ErrorReportCount();
    CommandLineOutcome outcome;
    OpenFileArguments(dlg, files);
    if (HasToken(tokens)) ApplyOptionTokens(dlg, tokens);
    if (dlg.State().exitCode != 0 || !dlg.m_keepRunning) {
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
