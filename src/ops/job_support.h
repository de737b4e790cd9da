#pragma once
// Pieces shared by the compose and split jobs: derived names, the name-length limit and the
// dialog steps both take the same way.
#include <functional>
#include <string>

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

// "W x H" of an image, for messages.
std::string SizeText(const image::ImageBuffer& image);

// Shows the message in an error box and stops the run; markError also puts "ERROR" on the message line.
void FailJob(JobContext& ctx, const std::string& message, bool markError);

// "Finished" on the message line and the progress bar back at zero.
void FinishJob(JobContext& ctx);

// Refuses an over-long name (and stops the run) before the names reach the dialog, so such a name
// never becomes a field's text; otherwise puts the three names in the dialog's fields.
bool ShowJobNames(JobContext& ctx, const std::string& compositeName, const std::string& image1Name,
                  const std::string& image2Name);

// The answer to a save or overwrite question. Yes keeps going; No withdraws the save and the consent
// to delete; Cancel also stops the run.
void ApplySaveAnswer(JobContext& ctx, Answer answer, bool& save, bool& consent);

// Before a source is deleted without consent: Yes gives it, Cancel stops the run.
void AskDeleteConsent(JobContext& ctx, const std::string& name, bool& consent);

// The save step of a job that writes two frames from one source file: Verify Save, then for each
// frame its overwrite question and write(k) (false when the write failed and was reported; the
// other frame is still saved), then release() (the job's blocks and workers go), and Delete Src of
// the source once both written frames are on disk. A frame written over the source holds that
// frame, so the source is then kept. write(k) may put names[k] in the form it wrote. Returns false when the job ended with an error (the run
// stopped); true when it may finish, with sourceDeleted telling whether the source went.
bool SaveFramesAndDeleteSource(JobContext& ctx, const JobRequest& request, std::string (&names)[2],
                               const std::string& source, const std::function<bool(int)>& write,
                               const std::function<void()>& release, bool& sourceDeleted);

}  // namespace vx::ops
