#include "batch/options.h"

#include <string_view>

#include "batch/execute.h"
#include "platform/error_box.h"
#include "platform/process.h"

namespace vx {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The character at index, lower-cased; 0 past the end of the token.
char At(std::string_view token, size_t index) { return index < token.size() ? Lower(token[index]) : '\0'; }

// '1', '2' or 'c' after f or v.
bool SlotOf(char c, FrameSlot& slot) {
    switch (c) {
        case '1': slot = kSlotImage1; return true;
        case '2': slot = kSlotImage2; return true;
        case 'c': slot = kSlotComposite; return true;
        default: return false;
    }
}

int DisplaySwitchOf(FrameSlot slot) {
    switch (slot) {
        case kSlotImage1: return ctl::kDisplayFrame1;
        case kSlotImage2: return ctl::kDisplayFrame2;
        default: return ctl::kDisplayComposite;
    }
}

// '+' or '-' as they are; anything else leaves the switch alone.
void SetBySign(RunHost& dlg, int id, char sign) {
    if (sign == '+') dlg.SetButton(id, true);
    if (sign == '-') dlg.SetButton(id, false);
}

void SelectFunction(RunHost& dlg, int selected) {
    for (int id = ctl::kFuncNone; id <= ctl::kFuncOverwrite; ++id) dlg.SetButton(id, id == selected);
}

void ApplyToken(RunHost& dlg, std::string_view token) {
    FrameSlot slot = kSlotComposite;
    switch (At(token, 0)) {
        case '?':
            dlg.ShowAboutBox();
            dlg.DialogOK();
            platform::ExitAtOnce(0);
        case 'c': SetBySign(dlg, ctl::kVerifySave, token.size() > 1 ? token[1] : '\0'); break;
        case 'd': SetBySign(dlg, ctl::kDeleteSrc, token.size() > 1 ? token[1] : '\0'); break;
        case 'o': SetBySign(dlg, ctl::kWarnOverwrite, token.size() > 1 ? token[1] : '\0'); break;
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
            dlg.LoadSlotImage(kSlotComposite);
            dlg.LoadSlotImage(kSlotImage1);
            dlg.LoadSlotImage(kSlotImage2);
            if (dlg.State().exitCode == 0) OnExecute(dlg);
            break;
        case 't':
            switch (At(token, 1)) {
                case 'a': SelectFunction(dlg, ctl::kFuncAverage); break;
                case 'd': SelectFunction(dlg, ctl::kFuncDuplicate); break;
                case 'i': SelectFunction(dlg, ctl::kFuncInsert); break;
                case 'n': SelectFunction(dlg, ctl::kFuncNone); break;
                case 'o': SelectFunction(dlg, ctl::kFuncOverwrite); break;
                default: break;
            }
            break;
        case 'v':
            if (SlotOf(At(token, 1), slot)) {
                SetBySign(dlg, DisplaySwitchOf(slot), token.size() > 2 ? token[2] : '\0');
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

CommandLineOutcome ApplyCommandLine(RunHost& dlg, const std::vector<std::string>& tokens, bool consoleRules) {
    dlg.m_keepRunning = true;
    const long reportsBefore = platform::ErrorReportCount();
    CommandLineOutcome outcome;
    if (HasToken(tokens)) ApplyOptionTokens(dlg, tokens);
    if (dlg.State().exitCode != 0 || !dlg.m_keepRunning) {
        // A run that failed or was cancelled is not a success: 2, unless a code was already set.
        outcome.endNow = true;
        outcome.exitCode = dlg.State().exitCode != 0 ? dlg.State().exitCode : 2;
        outcome.confirmed = true;
        dlg.DialogOK();
    } else if (consoleRules) {
        outcome.endNow = true;
        outcome.exitCode = platform::ErrorReportCount() != reportsBefore ? 2 : 0;
        outcome.confirmed = false;
    }
    return outcome;
}

}  // namespace vx
