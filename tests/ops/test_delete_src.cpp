// Delete Src: what a job wrote reaches the disk before any of its sources is deleted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ops/compose_job.h"
#include "ops/split_job.h"
#include "platform/fs_test_hooks.h"
#include "support/files.h"
#include "support/images.h"
#include "support/job_run.h"
#include "support/unprivileged.h"

namespace vx {
namespace {

using namespace test::job_options;
using test::TaggedImage;
using test::WriteImageFile;
using Events = std::vector<std::string>;

struct Recording {
    Recording() { platform::RecordFileEventsForTesting(&events); }
    ~Recording() { platform::RecordFileEventsForTesting(nullptr); }
    Events events;
};

TEST(DeleteSrc, WrittenFilesReachTheDiskBeforeAnySourceIsDeleted) {
    test::JobRun run;
    const std::string d = run.dir.path();
    WriteImageFile(run.dir / "a_1.bmp", TaggedImage(3, 4, 1));
    WriteImageFile(run.dir / "a_2.bmp", TaggedImage(3, 4, 2));
    SetOptions(run.app.services(), kDelete);
    {
        Recording r;
        RunComposeJob(run.app.services(),
                      run.app.services().Request("", run.Name("a_1.bmp"), run.Name("a_2.bmp"), ops::kFunctionInsert));
        EXPECT_EQ(r.events, (Events{"fsync file " + d + "/A_1_C.BMP", "fsync dir " + d, "unlink " + d + "/a_1.bmp",
                                    "unlink " + d + "/a_2.bmp"}));
    }
    {
        Recording r;
        RunSplitJob(run.app.services(), run.app.services().Request(run.Name("A_1_C.BMP"), "", "", ops::kFunctionNone));
        EXPECT_EQ(r.events, (Events{"fsync file " + d + "/A_1_C_1.BMP", "fsync dir " + d,
                                    "fsync file " + d + "/A_1_C_2.BMP", "fsync dir " + d, "unlink " + d + "/A_1_C.BMP"}));
    }
    EXPECT_EQ(test::ListDir(d), (Events{"A_1_C_1.BMP", "A_1_C_2.BMP"}));
}

TEST(DeleteSrc, NoFlushWithoutADeletion) {
    test::JobRun run;
    WriteImageFile(run.dir / "a_1.bmp", TaggedImage(3, 4, 1));
    WriteImageFile(run.dir / "a_2.bmp", TaggedImage(3, 4, 2));
    struct Case {
        int options;
        std::vector<platform::Answer> answers;
    } cases[] = {
        {0, {}},                      // Delete Src off
        {kDelete | kVerify, {N, N, N}},  // nothing saved, each source kept
    };
    for (const Case& c : cases) {
        SetOptions(run.app.services(), c.options);
        run.Script(c.answers);
        Recording r;
        RunComposeJob(run.app.services(),
                      run.app.services().Request("", run.Name("a_1.bmp"), run.Name("a_2.bmp"), ops::kFunctionInsert));
        EXPECT_EQ(r.events, Events{}) << c.options;
        EXPECT_TRUE(run.AllAnswersUsed());
    }
}

// A source that can't be deleted (its folder is read-only to whoever runs the job) is said so,
// and the job ends as a failure, so that a script is not told that everything was done; the
// outputs stay, and so do the sources.
TEST(DeleteSrc, AFailedDeletionIsReported) {
    test::TempDir dir;
    const std::string src = dir / "SRC", out = dir / "OUT";
    ASSERT_EQ(mkdir(src.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(out.c_str(), 0777), 0);
    ASSERT_EQ(chmod(out.c_str(), 0777), 0);
    WriteImageFile(src + "/A_1.BMP", TaggedImage(3, 4, 1));
    WriteImageFile(src + "/A_2.BMP", TaggedImage(3, 4, 2));
    WriteImageFile(src + "/C.BMP", TaggedImage(3, 8, 3));
    ASSERT_EQ(chmod(src.c_str(), 0555), 0);
    const auto attempt = [&](bool compose) {
        if (access(src.c_str(), W_OK) == 0) return true;  // nobody here is kept out of it
        test::HeadlessApp app;
        SetOptions(app.services(), kDelete);
        Events wanted;
        if (compose) {
            RunComposeJob(app.services(), app.services().Request(out + "/C.BMP", src + "/A_1.BMP", src + "/A_2.BMP",
                                                                 ops::kFunctionInsert));
            wanted = {"Could not delete '" + src + "/A_1.BMP': Permission denied",
                      "Could not delete '" + src + "/A_2.BMP': Permission denied"};
        } else {
            RunSplitJob(app.services(), app.services().Request(src + "/C.BMP", out + "/F_1.BMP", out + "/F_2.BMP",
                                                               ops::kFunctionNone));
            wanted = {"Could not delete '" + src + "/C.BMP': Permission denied"};
        }
        const bool outputs = compose ? test::PathExists(out + "/C.BMP")
                                     : test::PathExists(out + "/F_1.BMP") && test::PathExists(out + "/F_2.BMP");
        return app.errors() == wanted && app.messageLines().back() == "ERROR" && !app.services().KeepRunning() &&
               outputs && test::ListDir(src) == Events{"A_1.BMP", "A_2.BMP", "C.BMP"};
    };
    test::RunAsUnprivileged(dir, [&] { return attempt(true); });
    test::RunAsUnprivileged(dir, [&] { return attempt(false); });
    ASSERT_EQ(chmod(src.c_str(), 0755), 0);  // so that the folder can be removed
}

}  // namespace
}  // namespace vx
