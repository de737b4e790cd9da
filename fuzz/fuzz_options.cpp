// Fuzz target: the option interpreter on the in-memory dialog. Tokens that would run jobs, show
// the About box or close the dialog (r, ?, q) are dropped first, so only names, switches and
// functions are set; display refreshes read no file.
#include <string>

#include "batch/options.h"
#include "fuzz/dialog_fixture.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string line;
    size_t pos = 0;
    while (pos <= input.size()) {
        size_t end = input.find(' ', pos);
        if (end == std::string::npos) end = input.size();
        const std::string token = input.substr(pos, end - pos);
        const char first = token.empty() ? ' ' : token[0];
        const bool runs = first == 'r' || first == 'R' || first == '?' || first == 'q' || first == 'Q';
        if (!runs) line += token;
        if (end < input.size()) line += ' ';
        pos = end + 1;
    }
    vx::fuzz::FuzzDialog fixture;
    vx::ui::CMainDlg& dlg = fixture.dlg();
    vx::batch::ApplyOptions(dlg, line);
    for (const std::string* name : {&dlg.compositeName, &dlg.image1Name, &dlg.image2Name})
        vx::fuzz::Require(name->find(' ') == std::string::npos, "a name holds a space");
    vx::fuzz::Require(fixture.backend().aboutBoxes.empty() && fixture.backend().questions.empty(),
                      "an option without r, ? or q asked or showed something");
    return 0;
}
