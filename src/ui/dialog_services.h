#pragma once
// The state a run works from and the services through which jobs, the Execute driver, the option
// language and the settings file reach the user interface. CMainDlg provides them; nothing below
// this interface knows how they reach the screen or the console.
#include <string>

#include "image/image_buffer.h"
#include "ui/control_ids.h"

namespace vx {

enum FrameSlot : int { kSlotComposite = 0, kSlotImage1 = 1, kSlotImage2 = 2 };

// The values follow the order of the radio buttons 1012 to 1016; 5 when none is selected.
enum FunctionMode : int {
    kFunctionNone = 0,
    kFunctionDuplicate = 1,
    kFunctionAverage = 2,
    kFunctionInsert = 3,
    kFunctionOverwrite = 4,
    kFunctionUnselected = 5,
};

enum class Answer { Yes, No, Cancel };

class DialogServices {
public:
    virtual ~DialogServices() = default;

    // --- JobSettings: the names are members, switches and function live in the buttons.
    std::string compositeName;
    std::string image1Name;
    std::string image2Name;
    std::string& Name(FrameSlot slot);

    bool showComposite() { return IsButtonChecked(ctl::kDisplayComposite); }
    bool showFrame1() { return IsButtonChecked(ctl::kDisplayFrame1); }
    bool showFrame2() { return IsButtonChecked(ctl::kDisplayFrame2); }
    bool deleteSource() { return IsButtonChecked(ctl::kDeleteSrc); }
    bool warnOverwrite() { return IsButtonChecked(ctl::kWarnOverwrite); }
    bool verifySave() { return IsButtonChecked(ctl::kVerifySave); }
    // The first selected of 1012 to 1016 gives 0 to 4; none gives 5.
    FunctionMode function();

    // The run flag: every Execute sets it, only jobs clear it.
    bool m_keepRunning = false;

    // --- Services.
    // Copies fields 1000-1002 into the names, each held to 256 characters; false when a field
    // was too long (the taking stopped there).
    virtual bool TakeFields() = 0;
    // Puts the three names into the fields.
    virtual void ShowNames() = 0;
    virtual void SetMessageLine(const std::string& text) = 0;
    virtual void SetProgress(int percent) = 0;
    virtual bool IsButtonChecked(int id) = 0;
    // Sets a button's state directly: no click handling, no radio exclusivity.
    virtual void SetButton(int id, bool on) = 0;
    virtual void EnableControl(int id, bool enable) = 0;
    virtual void SetWaitCursor(bool wait) = 0;
    // Shown only while g_showErrors is set; counted always.
    virtual void ErrorBox(const std::string& text) = 0;
    // Asked whatever g_showErrors says.
    virtual Answer QuestionBox(const std::string& text) = 0;
    // Takes the fields and, if that succeeds, closes the dialog with OK.
    virtual void DialogOK() = 0;
    virtual void ShowAboutBox() = 0;
    // Refreshes g_workArea ("Getting screen size" on failure; bottom raised by 17 either way).
    virtual void RefreshWorkArea() = 0;

    virtual void ShowSlotImage(FrameSlot slot, const ImageBuffer& image) = 0;
    virtual void LoadSlotImage(FrameSlot slot) = 0;
    virtual void UpdateSlotDisplay(FrameSlot slot) = 0;
};

}  // namespace vx
