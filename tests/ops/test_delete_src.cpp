// Delete Src: what a job wrote reaches the disk before any of its sources is deleted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ops/compose_job.h"
#include "ops/split_job.h"
#include "platform/fs_test_hooks.h"
#include "support/files.h"
#include "support/images.h"
#include "support/job_run.h"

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

}  // namespace
}  // namespace vx
