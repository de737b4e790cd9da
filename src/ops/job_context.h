#pragma once
// What a compose or split job needs from the world around it: the message line, the progress bar,
// the error and question boxes, the slot displays, the names shown in the fields, the run flag and
// the show-errors flag. The dialog provides it; a job knows nothing of dialogs, batches or consoles.
#include <cstddef>
#include <string>

#include "image/image_buffer.h"
#include "ops/align/stereo_window.h"
#include "ops/layout.h"
#include "platform/answer.h"

namespace vx::ops {

enum FrameSlot : int { kSlotComposite = 0, kSlotImage1 = 1, kSlotImage2 = 2 };

// The function of a job: the values follow the order of the function radio buttons; 5 when none
// is selected. What each one does is in FunctionOf.
enum FunctionMode : int {
    kFunctionNone = 0,
    kFunctionDuplicate = 1,
    kFunctionAverage = 2,
    kFunctionInsert = 3,
    kFunctionOverwrite = 4,
    kFunctionUnselected = 5,
};

// What a function does: a split with its fill, or a compose with its build. letter is the option
// t's second letter; a split's steps are the message line's texts while it makes Image 1 and 2.
struct Function {
    FunctionMode mode;
    char letter;
    bool split;
    Fill fill;
    Build build;
    const char* steps[2];
};
// The function of a value; nullptr for none (kFunctionUnselected or any other value).
const Function* FunctionOf(int mode);
// Whether a value makes a split run; the others, no function included, make compose runs.
inline bool IsSplitFunction(int mode) {
    const Function* f = FunctionOf(mode);
    return f && f->split;
}

using platform::Answer;

class JobContext {
public:
    virtual ~JobContext() = default;

    // The run flag: every Execute starts it, and only jobs stop it (when they fail and when a
    // question is cancelled); the runs of many jobs look at it after each job. Nested runs share it.
    bool KeepRunning() const { return m_keepRunning; }
    void StartRun() { m_keepRunning = true; }
    void StopRun() { m_keepRunning = false; }

    virtual void SetMessageLine(const std::string& text) = 0;
    virtual void SetProgress(int percent) = 0;
    // Shown only while ShowErrors() is set; counted always.
    virtual void ErrorBox(const std::string& text) = 0;
    // Asked whatever ShowErrors() says.
    virtual Answer QuestionBox(const std::string& text) = 0;
    virtual void ShowSlotImage(FrameSlot slot, const image::ImageBuffer& image) = 0;
    // Whether anyone sees the pixels of an image shown in the slot: not when its display is
    // switched off, nor where nobody sees the displays (the console). A job then builds no block
    // that only the display would take, and shows it a stand-in of the image's size
    // (SizedStandIn). Asked on the job's thread, at any step.
    virtual bool SlotShown(FrameSlot slot) {
        (void)slot;
        return true;
    }
    // Takes the job's three names as the current names and puts them in the fields.
    virtual void PutJobNames(const std::string& compositeName, const std::string& image1Name,
                             const std::string& image2Name) = 0;
    // Whether error boxes are shown; passed on to the reads and writes.
    virtual bool ShowErrors() = 0;

private:
    bool m_keepRunning = false;
};

// The longest name the program works with: a name field, a job's name, a chosen or dropped
// path and a line of a command or list file hold at most this many characters; longer ones are
// refused before anything is read, written or deleted.
inline constexpr size_t kMaxNameLength = 255;

// One job: the names (upper-cased; an empty one is derived), the save policy, the function, the
// layout, and what is done to the pair before anything is built from it: its alignment and its
// stereo window.
struct JobRequest {
    std::string compositeName;
    std::string image1Name;
    std::string image2Name;
    int function = kFunctionUnselected;
    bool deleteSource = false;
    bool warnOverwrite = false;
    bool verifySave = false;
    LayoutSetting layout{};
    bool align = false;
    ParallaxSetting parallax{};
    bool operator==(const JobRequest&) const = default;
};

}  // namespace vx::ops
