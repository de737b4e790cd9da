#include "ui/main_dlg.h"

#include <cstdio>

#include "batch/execute.h"
#include "batch/options.h"
#include "image/format_registry.h"
#include "image/stereo/stereo_source.h"
#include "platform/error_box.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "ui/about_dlg.h"
#include "ui/dialog_templates.h"

namespace vx::ui {
namespace {

constexpr int kNameFields[3] = {ctl::kEditComposite, ctl::kEditImage1, ctl::kEditImage2};
constexpr const char* kCaptions[3] = {"Composite", "Image 1", "Image 2"};
constexpr int kSwitches[3] = {ctl::kDisplayComposite, ctl::kDisplayFrame1, ctl::kDisplayFrame2};
constexpr const char* kBrowseTitles[3] = {"Composite File", "Image 1 File", "Image 2 File"};

// Each field's Browse offers what the field takes: the Composite a stereo source to split, a
// command file or an image list; Image 1 a stereo source to compose or a list; Image 2 a list.
// The entries added since come last, so the first ones keep their numbers.
using FilterList = std::vector<std::pair<std::string, std::string>>;
const std::pair<std::string, std::string> kStereoFilter{"Stereo (mpo, jps, pns)", "*.mpo;*.jps;*.pns"};
const std::pair<std::string, std::string> kListFilter{"IFL File", "*.ifl"};
const FilterList& BrowseFilters(ops::FrameSlot slot) {
    static const FilterList composite = {{"All Files", "*.*"},      {"Jpg (jpg)", "*.jpg;*.jpeg"},
                                         {"Bmp (bmp)", "*.bmp"},    {"Targa (tga)", "*.tga"},
                                         {"Command File", "*.cmd"}, kListFilter,
                                         {"Png (png)", "*.png"},    kStereoFilter};
    static const FilterList image1 = {{"All Files", "*.*"},   {"Jpg (jpg)", "*.jpg;*.jpeg"}, {"Bmp (bmp)", "*.bmp"},
                                      {"Targa (tga)", "*.tga"}, {"Png (png)", "*.png"},        kStereoFilter,
                                      kListFilter};
    static const FilterList image2 = {{"All Files", "*.*"},   {"Jpg (jpg)", "*.jpg;*.jpeg"}, {"Bmp (bmp)", "*.bmp"},
                                      {"Targa (tga)", "*.tga"}, {"Png (png)", "*.png"},        kListFilter};
    return slot == ops::kSlotComposite ? composite : slot == ops::kSlotImage1 ? image1 : image2;
}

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

CMainDlg::CMainDlg(platform::Backend& backend, batch::RunState& state, StartOptions start)
    : RunHost(state), m_start(std::move(start)), m_backend(backend), m_window(backend.MainWindow()) {}

CMainDlg::~CMainDlg() { DestroyDisplayWindows(); }

// --- Job context and run host.

bool CMainDlg::TakeFields() {
    for (int i = 0; i < 3; ++i) {
        std::string& name = Name(static_cast<ops::FrameSlot>(i));
        name = m_window.ControlText(kNameFields[i]);
        if (name.size() > ops::kMaxNameLength) {
            // The platform's own check of the data exchange: always shown, and counted as a
            // reported error.
            const std::string text = "Please enter no more than " + std::to_string(ops::kMaxNameLength) + " characters.";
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
constexpr int kSaveSwitchIds[3] = {ctl::kDeleteSrc, ctl::kWarnOverwrite, ctl::kVerifySave};
constexpr int SaveSwitchId(batch::SaveSwitch which) { return kSaveSwitchIds[static_cast<int>(which)]; }
}  // namespace

bool CMainDlg::SaveSwitchOn(batch::SaveSwitch which) { return IsButtonChecked(SaveSwitchId(which)); }

void CMainDlg::SetSaveSwitch(batch::SaveSwitch which, bool on) { SetButton(SaveSwitchId(which), on); }

void CMainDlg::SetDisplaySwitch(ops::FrameSlot slot, bool on) { SetButton(kSwitches[slot], on); }

ops::FunctionMode CMainDlg::function() {
    for (int id = ctl::kFuncNone; id <= ctl::kFuncOverwrite; ++id)
        if (IsButtonChecked(id)) return static_cast<ops::FunctionMode>(id - ctl::kFuncNone);
    return ops::kFunctionUnselected;
}

void CMainDlg::SelectFunction(ops::FunctionMode mode) {
    for (int id = ctl::kFuncNone; id <= ctl::kFuncOverwrite; ++id) SetButton(id, id - ctl::kFuncNone == mode);
}

void CMainDlg::EnableInputs(bool enable) {
    for (int id = ctl::kFuncNone; id <= ctl::kFuncOverwrite; ++id) EnableControl(id, enable);
    for (int id : kSaveSwitchIds) EnableControl(id, enable);
    for (int id = ctl::kEditComposite; id <= ctl::kBrowseImage2; ++id) EnableControl(id, enable);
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
    if (TakeFields()) m_window.Close(true);
}

void CMainDlg::ShowAboutBox() { TheAboutBox().DoModal(m_backend); }

void CMainDlg::RefreshWorkArea() {
    platform::Rect area = State().workArea;
    if (!m_backend.QueryWorkArea(area)) ErrorBox("Getting screen size");
    area.bottom -= 17;
    State().workArea = area;
}

void CMainDlg::SetRowParity(platform::RowParity parity) {
    const platform::RowParity before = State().rowParity;
    State().rowParity = parity;
    if (CFrameDisplayDlg* w = m_slots[ops::kSlotComposite].window) w->RowParityChanged(before);
}

// --- Slot services.

void CMainDlg::ShowSlotImage(ops::FrameSlot slot, const image::ImageBuffer& image) {
    SlotDisplay& s = m_slots[slot];
    if (s.window) {
        CFrameDisplayDlg& w = *s.window;
        w.m_imageWidth = image.width;
        w.m_imageHeight = image.height;
        const image::ImageBuffer empty = image::ImageBuffer::Placeholder();
        w.m_empty = !image.pixels && image.width == empty.width && image.height == empty.height;
        char title[300];
        std::snprintf(title, sizeof title, "%s (%dx%dx%d)", s.caption.c_str(), static_cast<int>(w.m_imageWidth),
                      static_cast<int>(w.m_imageHeight), static_cast<int>(image.bitsPerPixel));
        w.SetFrameImage(image.pixels ? image.pixels.data() : nullptr, title);
        if (IsButtonChecked(s.switchId)) w.Window().Show(true);
    }
    m_window.BringToFront();
}

void CMainDlg::LoadSlotImage(ops::FrameSlot slot) {
    const std::string name = Name(slot);
    image::ImageBuffer image;
    // Where nobody sees the displays, a refresh reads no file and shows the placeholder. A name
    // that is no file yet (a new output name, a wildcard) is not an error either: the placeholder
    // shows without a message; a file that exists and cannot be read still reports. A stereo
    // source shows its right eye as Image 2, else its left eye.
    const image::StereoEye eye = slot == ops::kSlotImage2 ? image::kRightEye : image::kLeftEye;
    const bool isFile = name.find_first_of("*?") == std::string::npos && platform::NameExists(name);
    if (!isFile || !m_backend.ReadsFilesForDisplay() || !ReadShownImage(name, eye, image, ShowErrors()))
        image = image::ImageBuffer::Placeholder();
    ShowSlotImage(slot, image);
}

void CMainDlg::UpdateSlotDisplay(ops::FrameSlot slot) {
    SlotDisplay& s = m_slots[slot];
    if (IsButtonChecked(s.switchId)) {
        TakeFields();
        if (s.window) s.window->Window().Show(true);
        LoadSlotImage(slot);
    } else if (s.window) {
        s.window->Window().Show(false);
    }
}

// --- Set-up.

void CMainDlg::AdoptDisplayWindow(ops::FrameSlot slot, std::unique_ptr<CFrameDisplayDlg> window) {
    window->m_runState = &State();
    // Closed by the user: the switch goes off with it, so that its next click shows it again.
    window->m_closed = [this, slot] { SetDisplaySwitch(slot, false); };
    // Only the Composite is looked at on a line-interleaved monitor.
    if (slot == ops::kSlotComposite) window->m_rowParity = &State().rowParity;
    m_displays[slot] = std::move(window);
    m_slots[slot].window = m_displays[slot].get();
}

void CMainDlg::SetUpSlotDisplays() {
    for (int i = 0; i < 3; ++i) {
        m_slots[i].caption = kCaptions[i];
        m_slots[i].switchId = kSwitches[i];
        m_slots[i].window = m_displays[i].get();
    }
}

void CMainDlg::DestroyDisplayWindows() {
    for (int i = 0; i < 3; ++i) {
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
    if (!state.stopRequested &&
        m_backend.AskYesNo("Stop the run after the current job?") == platform::Answer::Yes)
        state.stopRequested = true;
}

void CMainDlg::OnDropFiles(platform::Point client, const std::vector<std::string>& paths) {
    const int id = m_window.ControlAt(client);
    const int slot = SlotOfField(id);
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
    SaveSettings();
    DialogOK();
}

void CMainDlg::OnClearName(ops::FrameSlot slot) {
    Name(slot).clear();
    ShowNames();
    LoadSlotImage(slot);
}

}  // namespace vx::ui
