#include "platform/headless/headless_backend.h"

#include "platform/help_file.h"

namespace vx::platform::headless {
namespace {

// Outer rectangle at the screen origin of a template's client area.
Rect OuterAtOrigin(const DialogTemplate& t) {
    const Size outer =
        OuterFromClient(Size{DialogUnitsToPixelsX(t.width), DialogUnitsToPixelsY(t.height)}, kFrameAllowance);
    return {0, 0, outer.width, outer.height};
}

bool IsButtonKind(ControlKind kind) {
    return kind == ControlKind::PushCheck || kind == ControlKind::Radio;
}

}  // namespace

HeadlessDialog::HeadlessDialog(const DialogTemplate& t)
    : outer(OuterAtOrigin(t)),
      m_template(&t),
      m_messageLine(ControlWithRole(t, ControlRole::MessageLine)),
      m_progressBar(ControlWithRole(t, ControlRole::ProgressBar)) {
    for (size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        if (c.id < 0) continue;
        Control& control = controls[c.id];
        control.kind = c.kind;
        if (c.kind != ControlKind::Edit && c.kind != ControlKind::DropDown) control.text = c.text;
    }
    title = t.caption;
}

HeadlessDialog::Control* HeadlessDialog::Find(int id) {
    auto it = controls.find(id);
    return it == controls.end() ? nullptr : &it->second;
}

std::string HeadlessDialog::ControlText(int id) {
    Control* c = Find(id);
    return c ? c->text : std::string();
}

void HeadlessDialog::SetControlText(int id, const std::string& text) {
    Control* c = Find(id);
    if (!c) return;
    c->text = text;
    if (id == m_messageLine && onMessageLine) onMessageLine(text);
}

void HeadlessDialog::SetTextLimit(int id, int limit) {
    if (Control* c = Find(id)) c->textLimit = limit;
}

bool HeadlessDialog::IsButtonChecked(int id) {
    Control* c = Find(id);
    return c && IsButtonKind(c->kind) && c->checked;
}

void HeadlessDialog::SetButtonChecked(int id, bool on) {
    Control* c = Find(id);
    if (c && IsButtonKind(c->kind)) c->checked = on;
}

void HeadlessDialog::SetChoices(int id, const std::vector<std::string>& choices) {
    Control* c = Find(id);
    if (!c || c->kind != ControlKind::DropDown) return;
    c->choices = choices;
    c->choice = -1;
}

int HeadlessDialog::ChoiceIndex(int id) {
    Control* c = Find(id);
    return c && c->kind == ControlKind::DropDown ? c->choice : -1;
}

void HeadlessDialog::SetChoice(int id, int index) {
    Control* c = Find(id);
    if (c && c->kind == ControlKind::DropDown && index >= -1 && index < static_cast<int>(c->choices.size()))
        c->choice = index;
}

void HeadlessDialog::EnableControl(int id, bool enable) {
    if (Control* c = Find(id)) c->enabled = enable;
}

bool HeadlessDialog::IsControlEnabled(int id) {
    Control* c = Find(id);
    return c && c->enabled;
}

void HeadlessDialog::SetProgressPos(int position) {
    if (!Find(m_progressBar)) return;
    progressPos = position;
    if (onProgress) onProgress(position);
}

void HeadlessDialog::Move(int x, int y, int, int) {
    outer = {x, y, x + outer.width(), y + outer.height()};
}

void HeadlessDialog::Close(bool ok) {
    if (closed) return;
    closed = true;
    closedOk = ok;
    if (onClosed) onClosed();
}

void HeadlessDialog::Type(int id, const std::string& text) {
    Control* c = Find(id);
    if (!c) return;
    c->text = (c->textLimit > 0 && text.size() > static_cast<size_t>(c->textLimit))
                  ? text.substr(0, static_cast<size_t>(c->textLimit))
                  : text;
}

int HeadlessDialog::ControlAt(Point client) { return ControlAtPoint(*m_template, client); }

void HeadlessDialog::AppendWindowMenuItem(int command, const std::string& text) {
    windowMenu.emplace_back(0, std::string());
    windowMenu.emplace_back(command, text);
}

HeadlessDisplay::HeadlessDisplay(const DialogTemplate& t, DisplayWindowHandler& h)
    : handler(h), model(h), outer(OuterAtOrigin(t)) {
    title = t.caption;
}

void HeadlessDisplay::Move(int x, int y, int width, int height) {
    const Rect next{x, y, x + width, y + height};
    Rect& target = minimized ? restoredOuter : outer;
    const bool moved = next.top != target.top || next.left != target.left;
    const Size before = ClientSizeOf(target, kFrameAllowance);
    target = next;
    const bool resized = !destroyed && model.TellIfResized(before, ClientSizeOf(next, kFrameAllowance), minimized);
    if (moved || resized) DeliverPlace();
}

ScreenPlace HeadlessDisplay::Place() {
    if (fullScreen) return {screen, screen.top, screen.left};
    const Point client = ClientOriginOf({outer.left, outer.top}, kFrameAllowance);
    return {screen, client.y, client.x};
}

void HeadlessDisplay::DeliverPlace() {
    if (destroyed || minimized || !knowsPlace) return;
    handler.OnScreenPlace(Place());
}

void HeadlessDisplay::SetFullScreen(bool on) {
    if (on == fullScreen) return;
    fullScreen = on;
    if (!on) return;
    outer = screen;
    TellSize({screen.width(), screen.height()}, false);
    DeliverPlace();
}

void HeadlessDisplay::TellSize(Size client, bool minimized) {
    if (!destroyed) model.TellSize(client, minimized);
}

HeadlessBackend::HeadlessBackend(const DialogTemplates& templates)
    : dialog(*templates.main), m_templates(templates) {}

DisplayWindow& HeadlessBackend::CreateDisplayWindow(DisplayWindowHandler& handler) {
    displays.push_back(std::make_unique<HeadlessDisplay>(*m_templates.display, handler));
    return *displays.back();
}

void HeadlessBackend::DestroyDisplayWindow(DisplayWindow& window) {
    for (auto& d : displays)
        if (d.get() == &window) {
            d->visible = false;
            d->destroyed = true;
        }
}

void HeadlessBackend::RunModal(DialogHandler& handler) {
    DialogHandler* previous = m_handler;
    m_handler = &handler;
    handler.OnInitDialog();
    if (!dialog.closed) WhileOpen();
    if (!dialog.closed) handler.OnCancel();
    dialog.Close(false);
    handler.OnDestroy();
    m_handler = previous;
}

bool HeadlessBackend::QueryWorkArea(Rect& rect) {
    rect = workArea;
    return true;
}

void HeadlessBackend::ShowHelpPopup(const std::string& helpFile, uint32_t context, Point screen) {
    ShowHelp(helpFile, context, &screen);
}

void HeadlessBackend::ShowHelpTopic(const std::string& helpFile, uint32_t context) { ShowHelp(helpFile, context, nullptr); }

void HeadlessBackend::ShowHelp(const std::string& helpFile, uint32_t context, const Point* popup) {
    std::string text;
    const bool found = LookUpHelp(helpFile, context, text, [this](const std::string& notice) { ShowMessage(notice); });
    ShowHelpText(helpFile, context, popup, found, text);
}

}  // namespace vx::platform::headless
