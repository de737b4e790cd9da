#pragma once
// The state a run works from and what the Execute driver and the option language ask of the
// dialog: the names, the switches and the function, the fields, the About box. The main dialog provides it; nothing
// below this interface knows how it reaches the screen or the console.
#include <cstdint>
#include <string>

#include "ops/job_context.h"
#include "platform/geometry.h"
#include "platform/row_parity.h"

namespace vx::batch {

using Rect = platform::Rect;
class JobsAhead;

// The program's run state, one object made by the start-up and shared by the dialog and its runs.
struct RunState {
    bool showErrors = false;  // g_showErrors: error boxes are shown only while set
    int32_t exitCode = 0;     // g_exitCode: 6 after a drop of several files; gates the option r
    Rect workArea;            // g_workArea: desktop work area, bottom raised by 17 pixels
    int runNesting = 0;       // Execute levels in progress (a run that runs itself is stopped)
    // The job of a wildcard, list or command-file run under way (1-based) and how many it has;
    // 0 and 0 outside such runs. A nested run shows its own position while it runs.
    int runIndex = 0;
    int runCount = 0;
    bool nestStopped = false; // the nesting limit was reached: every level of that nest refuses to run
    // Set by a wildcard run for the Execute of one match, whose names are then each one file's
    // name, never a pattern ('*' is a character of the name); that Execute clears it.
    bool namesFromMatch = false;
    bool stopRequested = false;  // the user asked to stop the run after the job under way
    // The jobs that the run of many under way works on ahead of their turn (jobs_ahead.h); none
    // outside such runs and with a thread budget of 1.
    JobsAhead* ahead = nullptr;
    // Which screen rows the Composite window puts Image 1's rows on (kept in the settings file).
    platform::RowParity rowParity = platform::RowParity::Anywhere;
};

// The save policy's three switches.
enum class SaveSwitch { DeleteSource, WarnOverwrite, VerifySave };

class RunHost : public ops::JobContext {
public:
    explicit RunHost(RunState& state) : m_state(state) {}

    RunState& State() { return m_state; }
    bool ShowErrors() override { return m_state.showErrors; }

    // --- JobSettings: the names are members, the switches and the function live in the dialog.
    std::string compositeName;
    std::string image1Name;
    std::string image2Name;
    std::string& Name(ops::FrameSlot slot);

    virtual bool SaveSwitchOn(SaveSwitch which) = 0;
    // Sets a switch directly: no click handling.
    virtual void SetSaveSwitch(SaveSwitch which, bool on) = 0;
    // Sets a slot's display switch directly; the display itself follows with LoadSlotImage.
    virtual void SetDisplaySwitch(ops::FrameSlot slot, bool on) = 0;
    // The selected function, 0 to 4 (the first one when several are); none gives 5.
    virtual ops::FunctionMode function() = 0;
    // Selects mode and deselects the other functions, without click handling.
    virtual void SelectFunction(ops::FunctionMode mode) = 0;
    // The layout the jobs build and split, and whether the eyes swap places.
    virtual ops::LayoutSetting Layout() = 0;
    // Sets them directly, without click handling.
    virtual void SetLayout(ops::LayoutSetting layout) = 0;
    // Whether the jobs align the pairs (the Align switch); set directly, without click handling.
    virtual bool AlignOn() = 0;
    virtual void SetAlign(bool on) = 0;
    // The stereo window the jobs apply (the Parallax field). False, with the setting 0, when the
    // field holds neither a whole number of pixels nor auto; its text is then in text.
    virtual bool Parallax(ops::ParallaxSetting& setting, std::string& text) = 0;
    virtual void SetParallax(ops::ParallaxSetting setting) = 0;
    // Enables or disables the inputs: the functions, the layout, the save switches, the name
    // fields and their Browse buttons, and Execute.
    virtual void EnableInputs(bool enable) = 0;

    // A job on the given names with the current save policy, layout, alignment and stereo window.
    ops::JobRequest Request(std::string composite, std::string image1, std::string image2, int function);

    void PutJobNames(const std::string& composite, const std::string& image1, const std::string& image2) override;

    // Copies the three name fields into the names, each held to kMaxNameLength characters; false when a field
    // was too long (the taking stopped there).
    virtual bool TakeFields() = 0;
    // Puts the three names into the fields.
    virtual void ShowNames() = 0;
    virtual void SetWaitCursor(bool wait) = 0;
    // Takes the fields and, if that succeeds, closes the dialog with OK.
    virtual void DialogOK() = 0;
    virtual void ShowAboutBox() = 0;
    // Shows the named file of the slot (or the placeholder) in the slot's display.
    virtual void LoadSlotImage(ops::FrameSlot slot) = 0;
    // The Composite window's row parity (the option p, the settings file); a host with windows
    // applies it to the window at once.
    virtual void SetRowParity(platform::RowParity parity) { m_state.rowParity = parity; }
    // Whether ShowSlotImage shows the image's pixels (else its size alone is looked at).
    virtual bool DisplaysPixels() { return true; }
    // A host that only foresees what a run will do (foresight.h): Execute tells it each job it
    // would run (request; compose or split) or each run of its own it would start (nullptr), and
    // runs nothing.
    virtual bool Foresees() const { return false; }
    virtual void Foresee(const ops::JobRequest* request, bool compose) {
        (void)request;
        (void)compose;
    }
    // Which job of how many a run of many jobs is at (0, 0: none). Kept apart from the message
    // line, whose texts stay as they are; a host may show it or not.
    virtual void SetRunPosition(int index, int count) {
        (void)index;
        (void)count;
    }

private:
    RunState& m_state;
};

}  // namespace vx::batch
