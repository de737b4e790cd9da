#include "doubles/recording_backend.h"

namespace vx::test {

using platform::ControlKind;
using platform::Answer;

void RecordingDisplay::SetImage(const uint8_t* pixels, int32_t width, int32_t height) {
    hasImage = true;
    imageWidth = width;
    imageHeight = height;
    pixelBytes = pixels && width > 0 && height > 0 ? ((int64_t{width} * 3 + 3) & ~int64_t{3}) * height : 0;
    sharedImage.reset();
    ++imagesInstalled;
}

void RecordingDisplay::SetSharedImage(std::shared_ptr<const platform::PixelBlock> pixels, int32_t width,
                                      int32_t height) {
    SetImage(pixels ? pixels->data() : nullptr, width, height);
    sharedImage = std::move(pixels);
}

void RecordingDisplay::ShowScrollBar(platform::ScrollBar bar, bool show) {
    HeadlessDisplay::ShowScrollBar(bar, show);
    barCalls.push_back({bar, show});
}

void RecordingDisplay::MoveByUser(int x, int y) {
    if (minimized || fullScreen) return;
    outer = {x, y, x + outer.width(), y + outer.height()};
    DeliverPlace();
}

void RecordingDisplay::ChangeScreen(const platform::Rect& to) {
    screen = to;
    DeliverPlace();
}

void RecordingDisplay::DragBorderTo(int cx, int cy) {
    if (minimized) return;
    const platform::Size size = platform::OuterFromClient(platform::Size{cx, cy}, platform::kFrameAllowance);
    Move(outer.left, outer.top, size.width, size.height);
}

void RecordingDisplay::Minimize() {
    if (minimized) return;
    restoredOuter = outer;
    minimized = true;
    outer = {-32000, -32000, -32000 + 160, -32000 + 28};
    TellSize({}, true);
}

void RecordingDisplay::Restore() {
    if (!minimized) return;
    minimized = false;
    outer = restoredOuter;
    TellSize(platform::ClientSizeOf(outer, platform::kFrameAllowance), false);
}

void RecordingDisplay::Request(platform::ScrollBar bar, int code, int thumb) {
    if (destroyed) return;
    if (bar == platform::ScrollBar::Horizontal)
        handler.OnHScroll(code, thumb);
    else
        handler.OnVScroll(code, thumb);
}

void RecordingDisplay::ClickLineArrow(platform::ScrollBar bar, bool forward) {
    if (!Bar(bar).shown) return;
    Request(bar, forward ? platform::scroll_code::LineForward : platform::scroll_code::LineBack);
    Request(bar, platform::scroll_code::EndScroll);
}

void RecordingDisplay::HoldTrough(platform::ScrollBar bar, bool forward, int repeats) {
    if (!Bar(bar).shown) return;
    const int code = forward ? platform::scroll_code::PageForward : platform::scroll_code::PageBack;
    for (int i = 0; i < repeats; ++i) Request(bar, code);
    Request(bar, platform::scroll_code::EndScroll);
}

void RecordingDisplay::DragThumb(platform::ScrollBar bar, const std::vector<int>& positions) {
    if (!Bar(bar).shown || positions.empty()) return;
    for (int t : positions) Request(bar, platform::scroll_code::ThumbDragged, model.HeldToBar(bar, t));
    Request(bar, platform::scroll_code::ThumbReleased, model.HeldToBar(bar, positions.back()));
    Request(bar, platform::scroll_code::EndScroll);
}

void RecordingDisplay::ScrollToLimit(platform::ScrollBar bar, bool end) {
    if (!Bar(bar).shown) return;
    Request(bar, end ? platform::scroll_code::ToEnd : platform::scroll_code::ToStart);
    Request(bar, platform::scroll_code::EndScroll);
}

platform::DisplayWindow& RecordingBackend::CreateDisplayWindow(platform::DisplayWindowHandler& handler) {
    displays.push_back(std::make_unique<RecordingDisplay>(*m_templates.display, handler));
    return *displays.back();
}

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
    platform::headless::HeadlessDialog::Control& c = it->second;
    if (c.kind == ControlKind::PushCheck) c.checked = !c.checked;
    for (const auto& [radio, checked] : m_radios.Click(id)) dialog.controls[radio].checked = checked;
    if (Handler()) Handler()->OnCommand(id);
}

void RecordingBackend::Choose(int id, int index) {
    auto it = dialog.controls.find(id);
    if (it == dialog.controls.end() || !it->second.enabled || it->second.kind != ControlKind::DropDown) return;
    dialog.SetChoice(id, index);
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
