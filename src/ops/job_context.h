#pragma once
// What a compose or split job needs from the world around it: the message line, the progress bar,
// the error and question boxes, the slot displays, the names shown in the fields, the run flag and
// the show-errors flag. The dialog provides it; a job knows nothing of dialogs, batches or consoles.
#include <cstddef>
#include <string>

#include "image/image_buffer.h"
#include "platform/answer.h"

namespace vx::ops {

enum FrameSlot : int { kSlotComposite = 0, kSlotImage1 = 1, kSlotImage2 = 2 };

// The values follow the order of the function radio buttons; 5 when none is selected.
enum FunctionMode : int {
    kFunctionNone = 0,
    kFunctionDuplicate = 1,
    kFunctionAverage = 2,
    kFunctionInsert = 3,
    kFunctionOverwrite = 4,
    kFunctionUnselected = 5,
};

using platform::Answer;

class JobContext {
public:
    virtual ~JobContext() = default;

    // The run flag: every Execute sets it, only jobs clear it. Nested runs share it.
    bool m_keepRunning = false;

    virtual void SetMessageLine(const std::string& text) = 0;
    virtual void SetProgress(int percent) = 0;
    // Shown only while ShowErrors() is set; counted always.
    virtual void ErrorBox(const std::string& text) = 0;
    // Asked whatever ShowErrors() says.
    virtual Answer QuestionBox(const std::string& text) = 0;
    virtual void ShowSlotImage(FrameSlot slot, const image::ImageBuffer& image) = 0;
    // Takes the job's three names as the current names and puts them in the fields.
    virtual void PutJobNames(const std::string& compositeName, const std::string& image1Name,
                             const std::string& image2Name) = 0;
    // Whether error boxes are shown; passed on to the reads and writes.
    virtual bool ShowErrors() = 0;
};

// The longest name the program works with: a name field, a job's name, a chosen or dropped
// path and a line of a command or list file hold at most this many characters; longer ones are
// refused before anything is read, written or deleted.
inline constexpr size_t kMaxNameLength = 255;

// One job: the names (upper-cased; an empty one is derived), the save policy and the function.
struct JobRequest {
    std::string compositeName;
    std::string image1Name;
    std::string image2Name;
    int function = kFunctionUnselected;
    bool deleteSource = false;
    bool warnOverwrite = false;
    bool verifySave = false;
};

}  // namespace vx::ops
