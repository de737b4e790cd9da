#include "ui/main_dlg.h"

#include <algorithm>
#include <cstdio>

#include "batch/execute.h"
#include "batch/options.h"
#include "image/format_registry.h"
#include "image/stereo/stereo_source.h"
#include "ops/layout.h"
#include "platform/error_box.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "ui/about_dlg.h"
#include "ui/dialog_templates.h"

namespace vx::ui {
namespace {

// These tables run in the order of ops::FrameSlot, because loop indexes are cast to that type and
// slots are used as indexes. Reordering one table alone would pair a field with another slot's
// switch or title.
constexpr int kNameFields[3] = {ctl::kEditComposite, ctl::kEditImage1, ctl::kEditImage2};
constexpr const char* kCaptions[3] = {"Composite", "Image 1", "Image 2"};
constexpr int kSwitches[3] = {ctl::kDisplayComposite, ctl::kDisplayFrame1, ctl::kDisplayFrame2};
constexpr const char* kBrowseTitles[3] = {"Composite File", "Image 1 File", "Image 2 File"};

// The open-file dialogs' filters: "All Files", each format's own at its place (the format table),
// for the Composite the command files' and the image lists' at places 5 and 6; then the entries
// added since, so that the first ones keep their numbers: the stereo sources where the field takes
// one (the Composite to split, Image 1 to compose), the image lists in the frames' fields.
using FilterList = std::vector<std::pair<std::string, std::string>>;
FilterList BrowseFilters(ops::FrameSlot slot) {
    std::vector<std::pair<int, std::pair<std::string, std::string>>> placed = {{1, {"All Files", "*.*"}}};
    if (slot == ops::kSlotComposite) {
        placed.push_back({5, {"Command File", "*.cmd"}});
        placed.push_back({6, {"IFL File", "*.ifl"}});
    }
    for (const image::ImageFormat& format : image::ImageFormats())
        if (format.filterPlace > 0) placed.push_back({format.filterPlace, {format.filterText, format.filterPatterns}});
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    FilterList list;
    for (auto& [place, filter] : placed) list.push_back(std::move(filter));
    if (slot != ops::kSlotImage2) list.push_back({"Stereo (mpo, jps, pns)", "*.mpo;*.jps;*.pns"});
    if (slot != ops::kSlotComposite) list.push_back({"IFL File", "*.ifl"});
    return list;
}

// The function buttons, in the radio group's order.
struct FunctionButton {
    int id;
    ops::FunctionMode mode;
};
constexpr FunctionButton kFunctionButtons[] = {
    {ctl::kFuncNone, ops::kFunctionNone},       {ctl::kFuncDuplicate, ops::kFunctionDuplicate},
    {ctl::kFuncAverage, ops::kFunctionAverage}, {ctl::kFuncInsert, ops::kFunctionInsert},
    {ctl::kFuncOverwrite, ops::kFunctionOverwrite},
};

// The name field's slot, or -1 for any other control.
int SlotOfField(int id) {
    for (int i = 0; i < 3; ++i)
        if (kNameFields[i] == id) return i;
    return -1;
}

// A path longer than a name buffer holds would be cut to another file's name: it is refused.
const std::string kPathTooLong =
    "A name of more than " + std::to_string(ops::kMaxNameLength) + " characters does not fit here";

}  // namespace

// The main window is fetched once and belongs to the backend, which has to outlive this dialog:
// the display windows are also destroyed through it.
CMainDlg::CMainDlg(platform::Backend& backend, batch::RunState& state, StartOptions start)
    : RunHost(state), m_start(std::move(start)), m_backend(backend), m_window(backend.MainWindow()) {}

CMainDlg::~CMainDlg() { DestroyDisplayWindows(); }

// --- Job context and run host.

bool CMainDlg::TakeFields() {
    // Stops at the first name that is too long. By then the earlier names and the long one itself
    // are stored, while later slots still hold their old names, so a caller that needs usable
    // names must check the result.
    for (int i = 0; i < 3; ++i) {
        std::string& name = Name(static_cast<ops::FrameSlot>(i));
        name = m_window.ControlText(kNameFields[i]);
        if (name.size() > ops::kMaxNameLength) {
            // The platform's own check of the data exchange: always shown, and counted as a
            // reported error.
            const std::string text = "Please enter no more than " + std::to_string(ops::kMaxNameLength) + " characters.";
            // The show flag is 0 because ShowMessage puts the text up itself, whatever the
            // show-errors setting says.
            platform::ReportError(0, text);
            m_backend.ShowMessage(text);
            m_window.SetFocus(kNameFields[i]);
            return false;
        }
    }
    return true;
}

void CMainDlg::ShowNames() {
    for (int i = 0; i < 3; ++i) {
        m_window.SetControlText(kNameFields[i], Name(static_cast<ops::FrameSlot>(i)));
        m_window.SetTextLimit(kNameFields[i], static_cast<int>(ops::kMaxNameLength));
    }
}

void CMainDlg::SetMessageLine(const std::string& text) { m_window.SetControlText(ctl::kMessages, text); }

void CMainDlg::SetProgress(int percent) { m_window.SetProgressPos(percent); }

bool CMainDlg::IsButtonChecked(int id) { return m_window.IsButtonChecked(id); }

void CMainDlg::SetButton(int id, bool on) { m_window.SetButtonChecked(id, on); }

void CMainDlg::EnableControl(int id, bool enable) { m_window.EnableControl(id, enable); }

namespace {
// Indexed by the value of batch::SaveSwitch, so the order here must follow that enumeration.
constexpr int kSaveSwitchIds[3] = {ctl::kDeleteSrc, ctl::kWarnOverwrite, ctl::kVerifySave};
constexpr int SaveSwitchId(batch::SaveSwitch which) { return kSaveSwitchIds[static_cast<int>(which)]; }
}  // namespace

bool CMainDlg::SaveSwitchOn(batch::SaveSwitch which) { return IsButtonChecked(SaveSwitchId(which)); }

void CMainDlg::SetSaveSwitch(batch::SaveSwitch which, bool on) { SetButton(SaveSwitchId(which), on); }

void CMainDlg::SetDisplaySwitch(ops::FrameSlot slot, bool on) { SetButton(kSwitches[slot], on); }

ops::FunctionMode CMainDlg::function() {
    for (const FunctionButton& b : kFunctionButtons)
        if (IsButtonChecked(b.id)) return b.mode;
    return ops::kFunctionUnselected;
}

void CMainDlg::SelectFunction(ops::FunctionMode mode) {
    for (const FunctionButton& b : kFunctionButtons) SetButton(b.id, b.mode == mode);
}

// The drop-down lists the layouts in the table's order.
ops::LayoutSetting CMainDlg::Layout() {
    const int index = m_window.ChoiceIndex(ctl::kLayout);
    const auto layouts = ops::Layouts();
    const ops::LayoutId id = index >= 0 && static_cast<size_t>(index) < layouts.size() ? layouts[index].id : ops::LayoutId::Rows;
    return {id, IsButtonChecked(ctl::kSwapEyes)};
}

void CMainDlg::SetLayout(ops::LayoutSetting layout) {
    const auto layouts = ops::Layouts();
    for (size_t i = 0; i < layouts.size(); ++i)
        if (layouts[i].id == layout.id) m_window.SetChoice(ctl::kLayout, static_cast<int>(i));
    SetButton(ctl::kSwapEyes, layout.swapEyes);
}

bool CMainDlg::AlignOn() { return IsButtonChecked(ctl::kAlign); }

void CMainDlg::SetAlign(bool on) { SetButton(ctl::kAlign, on); }

bool CMainDlg::Parallax(ops::ParallaxSetting& setting, std::string& text) {
    text = m_window.ControlText(ctl::kParallax);
    if (ops::ParseParallax(text, setting)) return true;
    setting = {};
    return false;
}

void CMainDlg::SetParallax(ops::ParallaxSetting setting) {
    m_window.SetControlText(ctl::kParallax, ops::ParallaxText(setting));
}

void CMainDlg::EnableInputs(bool enable) {
    for (const FunctionButton& b : kFunctionButtons) EnableControl(b.id, enable);
    for (int id : kSaveSwitchIds) EnableControl(id, enable);
    for (int id = ctl::kEditComposite; id <= ctl::kBrowseImage2; ++id) EnableControl(id, enable);
    EnableControl(ctl::kLayout, enable);
    EnableControl(ctl::kSwapEyes, enable);
    EnableControl(ctl::kAlign, enable);
    EnableControl(ctl::kParallax, enable);
    EnableControl(ctl::kExecute, enable);
}

void CMainDlg::SetWaitCursor(bool wait) {
    m_cursor = wait ? platform::Cursor::Wait : platform::Cursor::Arrow;
    m_window.SetCursor(m_cursor);
    for (SlotDisplay& s : m_slots)
        if (s.window) s.window->Window().SetCursor(m_cursor);
}

void CMainDlg::ErrorBox(const std::string& text) { platform::ReportError(ShowErrors(), text); }

platform::Answer CMainDlg::QuestionBox(const std::string& text) { return m_backend.AskQuestion(text); }

void CMainDlg::DialogOK() {
    // A name that is too long keeps the dialog open, with the focus already on the field at fault.
    if (TakeFields()) m_window.Close(true);
}

void CMainDlg::ShowAboutBox() { TheAboutBox().DoModal(m_backend); }

void CMainDlg::RefreshWorkArea() {
    platform::Rect area = State().workArea;
    if (!m_backend.QueryWorkArea(area)) ErrorBox("Getting screen size");
    State().workArea = RaisedWorkArea(area);
}

void CMainDlg::SetRowParity(platform::RowParity parity) {
    // The Composite window reads the setting through a pointer to this same variable, so the old
    // value must be saved before it is overwritten. RowParityChanged uses it to compare picture
    // heights: a 200-row image going from Anywhere to Even needs 201 rows where the screen place
    // is known.
    const platform::RowParity before = State().rowParity;
    State().rowParity = parity;
    if (CFrameDisplayDlg* w = m_slots[ops::kSlotComposite].window) w->RowParityChanged(before);
}

// --- Slot services.

void CMainDlg::ShowSlotImage(ops::FrameSlot slot, const image::ImageBuffer& image) {
    SlotDisplay& s = m_slots[slot];
    if (s.window) {
        CFrameDisplayDlg& w = *s.window;
        char title[300];
        std::snprintf(title, sizeof title, "%s (%dx%dx%d)", s.caption.c_str(), static_cast<int>(image.width),
                      static_cast<int>(image.height), static_cast<int>(image.bitsPerPixel));
        // A window whose switch is off stays hidden until the switch goes on, which loads the
        // slot again: nobody sees its pixels, so it is given none to copy (a tall image's copy
        // would cost as much memory as the job's own block).
        const bool shown = IsButtonChecked(s.switchId);
        const image::ImageBuffer empty = image::ImageBuffer::Placeholder();
        const bool placeholder = !image.pixels && image.width == empty.width && image.height == empty.height;
        // Where nobody sees the windows (the console), none is given pixels either.
        const bool seen = shown && m_backend.ReadsFilesForDisplay();
        FrameImage frame{seen && image.pixels ? image.pixels.data() : nullptr, image.width, image.height, placeholder};
        // The Composite of the run's layout; under a stereo file's name, the file's left eye is
        // shown there, which is no Composite of a layout.
        if (slot == ops::kSlotComposite)
            frame.layout = image::stereo::StereoKindOfName(Name(slot)) == image::stereo::StereoKind::None
                               ? std::optional<ops::LayoutSetting>(Layout())
                               : std::nullopt;
        w.SetFrameImage(frame, title);
        if (shown) w.Window().Show(true);
    }
    m_window.BringToFront();
}

// A window whose switch is off shows no pixels, nor does any window where nobody sees them (the
// console): the jobs then build no block for it.
bool CMainDlg::SlotShown(ops::FrameSlot slot) {
    const SlotDisplay& s = m_slots[slot];
    return s.window && m_backend.ReadsFilesForDisplay() && IsButtonChecked(s.switchId);
}

void CMainDlg::LoadSlotImage(ops::FrameSlot slot) {
    const std::string name = Name(slot);
    image::ImageBuffer image;
    // Where nobody sees the displays, a refresh reads no file and shows the placeholder. A name
    // that is no file yet (a new output name, a wildcard) is not an error either: the placeholder
    // shows without a message; a file that exists and cannot be read still reports. A stereo
    // source shows its right eye as Image 2, else its left eye.
    const image::stereo::StereoEye eye = slot == ops::kSlotImage2 ? image::stereo::kRightEye : image::stereo::kLeftEye;
    const bool isFile = name.find_first_of("*?") == std::string::npos && platform::NameExists(name);
    if (!isFile || !m_backend.ReadsFilesForDisplay() || !ReadShownImage(name, eye, image, image::ErrorSink::Of(ShowErrors())))
        image = image::ImageBuffer::Placeholder();
    ShowSlotImage(slot, image);
}

void CMainDlg::UpdateSlotDisplay(ops::FrameSlot slot) {
    SlotDisplay& s = m_slots[slot];
    if (IsButtonChecked(s.switchId)) {
        // Takes the fields first so that the image follows a name that was typed but not yet
        // stored.
        TakeFields();
        if (s.window) s.window->Window().Show(true);
        LoadSlotImage(slot);
    } else if (s.window) {
        // Switching off only hides the window; switching on again loads the image anew from the
        // current name.
        s.window->Window().Show(false);
    }
}

// --- Set-up.

void CMainDlg::AdoptDisplayWindow(ops::FrameSlot slot, std::unique_ptr<CFrameDisplayDlg> window) {
    window->SetRunState(&State());
    // Closed by the user: the switch goes off with it, so that its next click shows it again.
    window->OnClosedByUser([this, slot] { SetDisplaySwitch(slot, false); });
    // Only the Composite is looked at on a line-interleaved monitor.
    if (slot == ops::kSlotComposite) window->KeepRowParity(&State().rowParity);
    m_displays[slot] = std::move(window);
    m_slots[slot].window = m_displays[slot].get();
}

void CMainDlg::SetUpSlotDisplays() {
    for (int i = 0; i < 3; ++i) {
        m_slots[i].caption = kCaptions[i];
        m_slots[i].switchId = kSwitches[i];
        // Null for a slot that has no window; code that uses this pointer tests it first.
        m_slots[i].window = m_displays[i].get();
    }
}

void CMainDlg::DestroyDisplayWindows() {
    for (int i = 0; i < 3; ++i) {
        // The plain pointer is cleared before the window goes, so nothing reached during its
        // destruction can find a dying window. Running this twice, from OnDestroy and then the
        // destructor, does no harm because resetting an empty pointer does nothing.
        m_slots[i].window = nullptr;
        m_displays[i].reset();
    }
}

void CMainDlg::PrepareDialog() {
    ShowNames();
    State().showErrors = true;
    for (auto& d : m_displays)
        if (d) d->Window().Show(false);
    SetUpSlotDisplays();
    compositeName.clear();
    RefreshWorkArea();
    const std::string about = ProgramString(kAboutString);
    if (!about.empty()) m_window.AppendWindowMenuItem(kAboutCommand, about);
    m_window.SetIcon(kProgramIcon);
    for (int i = 0; i < 3; ++i) {
        m_openFile[i] = platform::OpenFileRecord{};
        m_openFile[i].title = kBrowseTitles[i];
    }
    std::vector<std::string> layouts;
    for (const ops::Layout& layout : ops::Layouts()) layouts.push_back(layout.name);
    m_window.SetChoices(ctl::kLayout, layouts);
    SetLayout({});
    // "-999999999" and room for spaces around it.
    m_window.SetTextLimit(ctl::kParallax, 16);
    SetParallax({});
    m_window.SetTitle("Vellamorix " + TheAboutBox().m_version);
    SetMessageLine("");
    m_cursor = platform::Cursor::Arrow;
    m_window.SetCursor(m_cursor);
}

void CMainDlg::OnInitDialog() {
    PrepareDialog();
    LoadSettings();
    m_programDir = platform::ProgramFolder(m_start.programName);
    m_helpPath = platform::FindHelpFile(m_programDir, "Vellamorix.hlp");
    // Seen before the command line runs, so that its message line and progress bar show the run.
    m_window.ShowNow();
    const batch::CommandLineOutcome outcome = ApplyCommandLine(*this, m_start.optionTokens, m_start.consoleRules, m_start.fileArguments);
    if (outcome.endNow) {
        // Closed unconfirmed the way Esc closes it; the start-up returns the code to main.
        if (!m_window.IsClosed()) m_window.Close(false);
        m_endCode = outcome.exitCode;
        return;
    }
    UpdateSlotDisplay(ops::kSlotComposite);
    UpdateSlotDisplay(ops::kSlotImage1);
    UpdateSlotDisplay(ops::kSlotImage2);
    m_window.SetFocus(ctl::kEditComposite);
}

// The dialog's commands by control number; a number not listed does nothing.
struct CommandEntry {
    int id;
    void (*handle)(CMainDlg& dlg);
};
// Lambdas without captures convert to plain function pointers, which lets the table be constexpr.
// OnCommand stops at the first match, so a second entry with the same number would never run.
constexpr CommandEntry kCommands[] = {
    {ctl::kDisplayComposite, [](CMainDlg& d) { d.UpdateSlotDisplay(ops::kSlotComposite); }},
    {ctl::kDisplayFrame1, [](CMainDlg& d) { d.UpdateSlotDisplay(ops::kSlotImage1); }},
    {ctl::kDisplayFrame2, [](CMainDlg& d) { d.UpdateSlotDisplay(ops::kSlotImage2); }},
    {ctl::kExecute, [](CMainDlg& d) { OnExecute(d); }},
    {ctl::kBrowseComposite, [](CMainDlg& d) { d.OnBrowse(ops::kSlotComposite); }},
    {ctl::kBrowseImage1, [](CMainDlg& d) { d.OnBrowse(ops::kSlotImage1); }},
    {ctl::kBrowseImage2, [](CMainDlg& d) { d.OnBrowse(ops::kSlotImage2); }},
    {ctl::kHelp, [](CMainDlg& d) { d.OnHelp(); }},
    {ctl::kClearComposite, [](CMainDlg& d) { d.OnClearName(ops::kSlotComposite); }},
    {ctl::kClearImage1, [](CMainDlg& d) { d.OnClearName(ops::kSlotImage1); }},
    {ctl::kClearImage2, [](CMainDlg& d) { d.OnClearName(ops::kSlotImage2); }},
    {ctl::kSaveExit, [](CMainDlg& d) { d.OnSaveExit(); }},
};

void CMainDlg::OnCommand(int id) {
    for (const CommandEntry& c : kCommands)
        if (c.id == id) return c.handle(*this);
}

// During a run the dialog stays open: the user may stop the run after the job under way.
void CMainDlg::OnCancel() {
    batch::RunState& state = State();
    if (state.runNesting == 0) {
        m_window.Close(false);
        return;
    }
    // Once a stop is pending the question is not asked again. Answering yes only sets the flag;
    // nothing is interrupted here.
    if (!state.stopRequested &&
        m_backend.AskYesNo("Stop the run after the current job?") == platform::Answer::Yes)
        state.stopRequested = true;
}

void CMainDlg::OnDropFiles(platform::Point client, const std::vector<std::string>& paths) {
    const int id = m_window.ControlAt(client);
    const int slot = SlotOfField(id);
    // A drop beside the name fields, on a disabled field, or without paths is ignored silently.
    // EnableInputs(false) therefore also blocks drops.
    if (slot < 0 || !m_window.IsControlEnabled(id) || paths.empty()) return;
    if (paths.size() > 1) {
        ErrorBox("Only one name at a time fits here");
        State().exitCode = 6;
        return;
    }
    if (paths[0].size() > ops::kMaxNameLength) {
        ErrorBox(kPathTooLong);
        return;
    }
    // The fields are not taken first: text typed in any field and not yet taken is replaced.
    Name(static_cast<ops::FrameSlot>(slot)) = paths[0];
    ShowNames();
    LoadSlotImage(static_cast<ops::FrameSlot>(slot));
}

bool CMainDlg::OnContextMenu(int id, platform::Point screen) {
    // Number 0 has no help topic, so false reports the request as not handled; any other control
    // number serves as the help context.
    if (id == 0) return false;
    m_backend.ShowHelpPopup(m_helpPath, static_cast<uint32_t>(id), screen);
    return true;
}

void CMainDlg::OnSysCommand(int command) {
    // The low four bits are the platform's own.
    if ((command & ~0xF) == kAboutCommand) CAboutDlg().DoModal(m_backend);
}

void CMainDlg::OnDestroy() {
    m_backend.QuitHelp();
    DestroyDisplayWindows();
}

void CMainDlg::OnBrowse(ops::FrameSlot slot) {
    TakeFields();
    platform::OpenFileRecord& record = m_openFile[slot];
    record.filters = BrowseFilters(slot);
    // A full-length name does not fit the buffer: the dialog starts from as much as fits.
    record.fileName = Name(slot).substr(0, ops::kMaxNameLength);
    if (m_backend.GetOpenFileName(record)) {
        if (record.fileName.size() > ops::kMaxNameLength)
            ErrorBox(kPathTooLong);
        else
            Name(slot) = record.fileName;
    }
    ShowNames();
    LoadSlotImage(slot);
}

void CMainDlg::OnHelp() { m_backend.ShowHelpTopic(m_helpPath, kMainHelpContext); }

void CMainDlg::OnSaveExit() {
    // Called before DialogOK, so it runs even when a name that is too long then keeps the dialog
    // open.
    SaveSettings();
    DialogOK();
}

void CMainDlg::OnClearName(ops::FrameSlot slot) {
    // The fields are not taken first, so ShowNames puts the stored names back over untaken text in
    // the other two fields as well.
    Name(slot).clear();
    ShowNames();
    LoadSlotImage(slot);
}

}  // namespace vx::ui
