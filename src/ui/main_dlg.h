#pragma once
// The main dialog as logic over the platform layer: it holds the JobSettings, provides the
// dialog services and handles the dialog's commands. The backend builds its window from
// template 102 and delivers the user's actions through the DialogHandler operations.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "batch/run_host.h"
#include "platform/dialog.h"
#include "ui/control_ids.h"
#include "ui/frame_display.h"

namespace vx::ui {

inline constexpr int kAboutCommand = 16;  // the window menu's About entry
inline constexpr int kAboutString = 101;   // its text in the string table
inline constexpr int kProgramIcon = 128;
inline constexpr uint32_t kMainHelpContext = 0x20066;  // 0x20000 + the dialog's template number

// What the dialog keeps for each slot to drive its display.
struct SlotDisplay {
    CFrameDisplayDlg* window = nullptr;
    std::string caption;
    int switchId = 0;
};

// What the start-up gives the main dialog, for its initialisation.
struct StartOptions {
    std::string programName;                // argv[0]; the program's folder holds the help file
    std::vector<std::string> optionTokens{};  // the option tokens, one per argument
    bool consoleRules = false;              // the console's exit rule applies to the command line
    std::vector<std::string> fileArguments{};  // the arguments that name files, opened before the tokens
};

class CMainDlg : public batch::RunHost, public platform::DialogHandler {
public:
    CMainDlg(platform::Backend& backend, batch::RunState& state, StartOptions start = {});
    ~CMainDlg() override;
    CMainDlg(const CMainDlg&) = delete;
    CMainDlg& operator=(const CMainDlg&) = delete;

    // --- Job context and run host.
    bool TakeFields() override;
    void ShowNames() override;
    void SetMessageLine(const std::string& text) override;
    void SetProgress(int percent) override;
    bool SaveSwitchOn(batch::SaveSwitch which) override;
    void SetSaveSwitch(batch::SaveSwitch which, bool on) override;
    void SetDisplaySwitch(ops::FrameSlot slot, bool on) override;
    ops::FunctionMode function() override;
    void SelectFunction(ops::FunctionMode mode) override;
    // The Layout drop-down and the Swap eyes switch.
    ops::LayoutSetting Layout() override;
    void SetLayout(ops::LayoutSetting layout) override;
    // The Align switch and the Parallax field.
    bool AlignOn() override;
    void SetAlign(bool on) override;
    bool Parallax(ops::ParallaxSetting& setting, std::string& text) override;
    void SetParallax(ops::ParallaxSetting setting) override;
    void EnableInputs(bool enable) override;
    void SetWaitCursor(bool wait) override;
    void ErrorBox(const std::string& text) override;
    platform::Answer QuestionBox(const std::string& text) override;
    void DialogOK() override;
    void ShowAboutBox() override;
    void ShowSlotImage(ops::FrameSlot slot, const image::ImageBuffer& image) override;
    bool SlotShown(ops::FrameSlot slot) override;
    void LoadSlotImage(ops::FrameSlot slot) override;
    // Where nobody sees the displays (the console), a display takes an image's size alone.
    bool DisplaysPixels() override { return m_backend.ReadsFilesForDisplay(); }
    void SetRunPosition(int index, int count) override { m_backend.SetRunPosition(index, count); }
    // Kept in the run state and applied to the Composite window at once.
    void SetRowParity(platform::RowParity parity) override;

    // The dialog's buttons by control number (ui/control_ids.h). SetButton sets a button's state
    // directly: no click handling, no radio exclusivity.
    bool IsButtonChecked(int id);
    void SetButton(int id, bool on);
    void EnableControl(int id, bool enable);

    // Refreshes the work area ("Getting screen size" on failure; bottom raised either way,
    // RaisedWorkArea).
    void RefreshWorkArea();
    // A display switch: on takes the fields, shows the window and loads the slot's file; off hides it.
    void UpdateSlotDisplay(ops::FrameSlot slot);

    // --- What the platform delivers.
    // PrepareDialog, the settings file, the command line, the displays.
    void OnInitDialog() override;
    // The initialisation up to the settings file: names, show-errors on, displays hidden and set
    // up, work area, title, message line, cursor. The test fixtures start from here.
    void PrepareDialog();
    void OnCommand(int id) override;
    void OnCancel() override;
    void OnDropFiles(platform::Point client, const std::vector<std::string>& paths) override;
    bool OnContextMenu(int id, platform::Point screen) override;
    void OnSysCommand(int command) override;
    void OnDestroy() override;

    // --- Settings file.
    void LoadSettings();
    void SaveSettings();
    // Moves a window (the dialog's or a display window) to the inclusive rectangle, clamped to
    // the work area.
    template <class AnyWindow>
    void PlaceWindow(AnyWindow& window, int64_t left, int64_t top, int64_t right, int64_t bottom);

    // --- Handlers.
    void OnSaveExit();
    void OnClearName(ops::FrameSlot slot);
    void OnBrowse(ops::FrameSlot slot);
    void OnHelp();

    // --- Set up by the start-up before the modal run.
    // The display windows, created by the start-up; the dialog owns them from here on.
    void AdoptDisplayWindow(ops::FrameSlot slot, std::unique_ptr<CFrameDisplayDlg> window);
    // The slot records: captions, switches and windows (initialisation step of its own so that
    // a test fixture can run it without the rest of the initialisation).
    void SetUpSlotDisplays();
    // Releases the display windows (the dialog's clean-up).
    void DestroyDisplayWindows();

    CFrameDisplayDlg* DisplayWindow(ops::FrameSlot slot) { return m_slots[slot].window; }
    // What the display windows share; each window is made with it.
    DisplayWindowsShared& DisplayShared() { return m_displayShared; }
    platform::DialogWindow& Window() { return m_window; }
    platform::Backend& Backend() { return m_backend; }

    // The program's exit code once the dialog has closed: the command line's when it ended the
    // program, else 0.
    int EndCode() const { return m_endCode; }

    platform::Cursor cursor() const { return m_cursor; }
    // The program's folder and the help file found there, from the initialisation on.
    const std::string& ProgramDir() const { return m_programDir; }
    const std::string& HelpPath() const { return m_helpPath; }
    // The help file the Help button and the help requests use from now on.
    void UseHelpFile(std::string path) { m_helpPath = std::move(path); }

private:
    platform::Cursor m_cursor = platform::Cursor::Arrow;
    std::string m_programDir;
    std::string m_helpPath;
    std::array<SlotDisplay, 3> m_slots;
    // One record per Browse button, set up by the initialisation and reused for the whole run.
    std::array<platform::OpenFileRecord, 3> m_openFile;
    StartOptions m_start;
    int m_endCode = 0;
    platform::Backend& m_backend;
    platform::DialogWindow& m_window;
    DisplayWindowsShared m_displayShared;
    std::array<std::unique_ptr<CFrameDisplayDlg>, 3> m_displays;
};

}  // namespace vx::ui
