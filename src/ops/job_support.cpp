#include "ops/job_support.h"

namespace vx {

NameParts SplitAtLastDot(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {name, ""};
    return {name.substr(0, dot), name.substr(dot, 5)};
}

std::string DerivedName(const NameParts& parts, const char* suffix) { return parts.base + suffix + parts.extension; }

void FailJob(DialogServices& dlg, const std::string& message, bool markError) {
    if (markError) dlg.SetMessageLine("ERROR");
    dlg.ErrorBox(message);
    dlg.m_keepRunning = false;
}

void FinishJob(DialogServices& dlg) {
    dlg.SetMessageLine("Finished");
    dlg.SetProgress(0);
}

bool ShowJobNames(DialogServices& dlg, const std::string& compositeName, const std::string& image1Name,
                  const std::string& image2Name) {
    for (const std::string* name : {&compositeName, &image1Name, &image2Name}) {
        if (name->size() > kMaxJobNameLength) {
            FailJob(dlg, "Name too long: '" + *name + "'", true);
            return false;
        }
    }
    dlg.compositeName = compositeName;
    dlg.image1Name = image1Name;
    dlg.image2Name = image2Name;
    dlg.ShowNames();
    return true;
}

void ApplySaveAnswer(DialogServices& dlg, Answer answer, bool& save, bool& consent) {
    if (answer == Answer::Yes) return;
    save = false;
    consent = false;
    if (answer == Answer::Cancel) dlg.m_keepRunning = false;
}

void AskDeleteConsent(DialogServices& dlg, const std::string& name, bool& consent) {
    if (consent) return;
    const Answer answer = dlg.QuestionBox("Delete Source file '" + name + "'?");
    if (answer == Answer::Yes) consent = true;
    if (answer == Answer::Cancel) dlg.m_keepRunning = false;
}

}  // namespace vx
