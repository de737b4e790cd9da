#pragma once
// Pieces shared by the compose and split jobs: derived names, the name-length limit, the start of
// a split, the save step and the dialog steps all jobs take the same way.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ops/job_context.h"

namespace vx::ops {

// A name split at its last '.': base is the text before it, extension the rest from the '.' on,
// cut to five characters. Without a '.' the base is the whole name and the extension is empty.
struct NameParts {
    std::string base;
    std::string extension;
};
NameParts SplitAtLastDot(const std::string& name);

// base + suffix + extension, e.g. "C:/PICS/FRAME1" "_C" ".BMP".
std::string DerivedName(const NameParts& parts, const char* suffix);

// "File type mismatch" for a name without a supported extension, with the name and the
// extensions that are.
std::string UnsupportedTypeMessage(const std::string& name);

// "Name too long: 'NAME'", for a name longer than kMaxNameLength.
std::string NameTooLongMessage(const std::string& name);

// "W x H" of an image, for messages.
std::string SizeText(int64_t width, int64_t height);

// Shows the message in an error box and stops the run; markError also puts "ERROR" on the message line.
void FailJob(JobContext& ctx, const std::string& message, bool markError);

// "Finished" on the message line and the progress bar back at zero; with a note, "Finished. NOTE"
// (what the job did to the pair).
void FinishJob(JobContext& ctx, const std::string& note = "");

// Refuses an over-long name (and stops the run) before the names reach the dialog, so such a name
// never becomes a field's text; otherwise puts the three names in the dialog's fields.
bool ShowJobNames(JobContext& ctx, const std::string& compositeName, const std::string& image1Name,
                  const std::string& image2Name);

// Whether two names are one file: the same name on disk, or the same file reached two ways.
bool NameTheSameFile(const std::string& a, const std::string& b);

// A split's frame names: those of the request, an empty one derived from the Composite's with
// "_1" or "_2" and the given extension.
void SplitFrameNames(const JobRequest& request, const std::string& frameExtension, std::string (&names)[2]);

// The start of every split: "Executing....", the frame names (an empty one derived from the
// Composite's with "_1" or "_2" and the given extension) shown in the fields, their extensions
// checked ("File type mismatch", then "Finished", the run going on), and frames that would be
// written to one file refused. False when the job ended here.
bool StartSplit(JobContext& ctx, const JobRequest& request, const std::string& frameExtension,
                std::string (&names)[2]);

// The answer to a save or overwrite question. Yes keeps going; No withdraws the save and the consent
// to delete; Cancel also stops the run.
void ApplySaveAnswer(JobContext& ctx, Answer answer, bool& save, bool& consent);

// Before a source is deleted without consent: Yes gives it, Cancel stops the run.
void AskDeleteConsent(JobContext& ctx, const std::string& name, bool& consent);

// The save step of every job: its outputs saved under Verify Save and Warn Overwrite, then its
// sources deleted under Delete Src once every output written is on disk.
struct SavePlan {
    struct Output {
        std::string name;     // write may put it in the form it wrote
        std::string testing;  // the message line while its overwrite question is asked
        // Writes the output; false when the write failed and was reported (the other outputs
        // are still saved, the sources all kept).
        std::function<bool(std::string& name)> write;
    };
    struct Source {
        std::string name;
        std::vector<FrameSlot> slots;  // that show it, and the placeholder once it is deleted
    };
    const char* verifyQuestion = "";  // "Save Composite file?"
    std::vector<Output> outputs;
    std::vector<Source> sources;
    // Whether a source is still asked about after a Cancel (a split's is; a compose's are not).
    bool deleteAfterCancel = false;
    // Gives back the job's blocks and workers, after the writes and before any deletion.
    std::function<void()> release;
};
// False when the job ended with an error (a write, a flush or a deletion failed: "ERROR" and the
// run stopped); true when it may finish.
bool SaveAndDeleteSources(JobContext& ctx, const JobRequest& request, SavePlan& plan);

}  // namespace vx::ops
