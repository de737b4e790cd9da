#pragma once
// One compose or split job's world: a fresh folder, the dialog and the error boxes shown, with the
// questions that the job tests ask of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ascii.h"
#include "support/files.h"
#include "support/headless_app.h"

namespace vx::test {

// The save policy's three buttons as bits, and the answers by letter, for tables of cases.
namespace job_options {
inline constexpr int kDelete = 1, kWarn = 2, kVerify = 4;
inline constexpr platform::Answer Y = platform::Answer::Yes, N = platform::Answer::No, X = platform::Answer::Cancel;

inline void SetOptions(batch::RunHost& dlg, int options) {
    dlg.SetSaveSwitch(batch::SaveSwitch::DeleteSource, options & kDelete);
    dlg.SetSaveSwitch(batch::SaveSwitch::WarnOverwrite, options & kWarn);
    dlg.SetSaveSwitch(batch::SaveSwitch::VerifySave, options & kVerify);
}
}  // namespace job_options

struct JobRun {
    // Names reach a job upper-cased, folder included; the files on disk keep their own case.
    std::string Name(const std::string& file) const { return file.empty() ? "" : platform::UpperAscii(dir / file); }

    // Scripted answers; past the script a question is answered Cancel and counted.
    void Script(const std::vector<platform::Answer>& answers) {
        for (platform::Answer a : answers)
            app.backend().answers.push_back(a);
    }
    bool AllAnswersUsed() { return app.backend().answers.empty() && app.unscriptedQuestions() == 0; }
    bool Shown(ops::FrameSlot slot) { return app.slot(slot).imagesInstalled > 0; }
    // The slot shows the 10 × 10 placeholder that a deleted source leaves.
    bool ShowsPlaceholder(ops::FrameSlot slot) {
        const auto state = app.slot(slot);
        return state.imageWidth == 10 && state.imageHeight == 10;
    }
    std::vector<std::string> Fields() {
        return {app.field(ui::ctl::kEditComposite), app.field(ui::ctl::kEditImage1), app.field(ui::ctl::kEditImage2)};
    }
    // "@C", "@1", "@2" in a text stand for the job's three names.
    std::string Expand(std::string text, const std::string& composite, const std::string& image1,
                       const std::string& image2) const {
        for (auto [token, file] : {std::pair{"@C", composite}, {"@1", image1}, {"@2", image2}}) {
            const size_t at = text.find(token);
            if (at != std::string::npos) text.replace(at, 2, Name(file));
        }
        return text;
    }
    // How the job ended on the dialog: its last error box (error already expanded; null: none),
    // the message line from "Executing...." to the last message (null: never set), and the
    // progress bar back at 0 after "Finished" or never moved when the line was never set.
    void ExpectEnd(const std::string* error, const char* lastMessage) {
        if (error) {
            ASSERT_FALSE(app.errors().empty());
            EXPECT_EQ(app.errors().back(), *error);
        } else {
            EXPECT_EQ(app.errors(), std::vector<std::string>{});
        }
        if (lastMessage) {
            ASSERT_FALSE(app.messageLines().empty());
            EXPECT_EQ(app.messageLines().front(), "Executing....");
            EXPECT_EQ(app.messageLines().back(), lastMessage);
        } else {
            EXPECT_EQ(app.messageLines(), std::vector<std::string>{});
        }
        if (lastMessage && std::string(lastMessage) == "Finished") {
            ASSERT_FALSE(app.progress().empty());
            EXPECT_EQ(app.progress().back(), 0);
        } else if (!lastMessage) {
            EXPECT_EQ(app.progress(), std::vector<int>{});
        }
    }

    HeadlessApp app;  // g_showErrors set and the run started
    TempDir dir;
};

}  // namespace vx::test
