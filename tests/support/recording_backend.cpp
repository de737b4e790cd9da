#include "support/recording_backend.h"

namespace vx::test {

using platform::ControlKind;
using platform::Answer;

RecordingBackend::RecordingBackend(const platform::DialogTemplates& templates)
    : HeadlessBackend(templates), m_templates(templates), m_radios(*templates.main) {
    dialog.onMessageLine = [this](const std::string& text) { messageLines.push_back(text); };
    dialog.onProgress = [this](int position) { progress.push_back(position); };
}

Answer RecordingBackend::AskQuestion(const std::string& text) {
    questions.push_back(text);
    if (answers.empty()) {
        ++unscriptedQuestions;
        return Answer::Cancel;
    }
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

bool RecordingBackend::GetOpenFileName(platform::OpenFileRecord& record) {
    fileDialogs.push_back(record);
    if (fileAnswers.empty()) {
        ++unscriptedFileDialogs;
        return false;
    }
    const FileAnswer a = fileAnswers.front();
    fileAnswers.pop_front();
    if (!a.chosen) return false;
    record.fileName = a.path;
    record.filterIndex = a.filterIndex;
    return true;
}

void RecordingBackend::ShowHelpText(const std::string& helpFile, uint32_t context, const platform::Point* popup,
                                    bool found, const std::string& text) {
    if (popup)
        helpPopups.push_back({helpFile, context, *popup, found, text});
    else
        helpTopics.push_back({helpFile, context, found, text});
}

void RecordingBackend::Click(int id) {
    auto it = dialog.controls.find(id);
    if (it == dialog.controls.end() || !it->second.enabled) return;
    platform::HeadlessDialog::Control& c = it->second;
    if (c.kind == ControlKind::PushCheck) c.checked = !c.checked;
    for (const auto& [radio, checked] : m_radios.Click(id)) dialog.controls[radio].checked = checked;
    if (Handler()) Handler()->OnCommand(id);
}

void RecordingBackend::PressEsc() {
    if (Handler()) Handler()->OnCancel();
}

void RecordingBackend::PressEnter() {
    const int id = platform::ControlWithRole(*m_templates.main, platform::ControlRole::DefaultButton);
    auto it = dialog.controls.find(id);
    if (it == dialog.controls.end() || !it->second.enabled) return;
    if (Handler()) Handler()->OnCommand(id);
}

void RecordingBackend::DropFiles(platform::Point client, const std::vector<std::string>& paths) {
    if (Handler()) Handler()->OnDropFiles(client, paths);
}

void RecordingBackend::RightClick(platform::Point client) {
    if (!Handler()) return;
    const platform::Rect o = dialog.outer;
    const platform::Point origin = platform::ClientOriginOf({o.left, o.top}, platform::kFrameAllowance);
    const platform::Point screen{origin.x + client.x, origin.y + client.y};
    if (!Handler()->OnContextMenu(dialog.ControlAt(client), screen)) ++windowMenuOpened;
}

void RecordingBackend::ChooseWindowMenu(int command) {
    if (Handler()) Handler()->OnSysCommand(command);
}

}  // namespace vx::test
