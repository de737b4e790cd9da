// The safe writer: a save replaces its target only when complete, keeps its mode, writes through
// links, refuses what it must not replace, and a save killed at any moment leaves the old or the
// new file and nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/fs.h"
#include "platform/fs_test_hooks.h"
#include "platform/interrupt.h"
#include "platform/safe_file_writer.h"
#include "support/files.h"
#include "support/limits.h"
#include "support/unprivileged.h"

namespace vx::platform {
namespace {

using test::MakeDir;
using test::TempDir;
using Names = std::vector<std::string>;

void Save(const std::string& name, const std::string& text) { test::SaveThroughWriter(name, text); }

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(SafeFileWriter, ReplacesOnlyOnCommit) {
    TempDir dir;
    const std::string target = dir / "out.bmp";
    test::WriteText(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.Open(dir / "OUT.BMP"));  // resolved to the existing file
        std::fputs("new content", writer.File());
        std::fflush(writer.File());
        EXPECT_EQ(test::ReadText(target), "old");
        ASSERT_TRUE(writer.Commit());
    }
    EXPECT_EQ(test::ReadText(target), "new content");
    EXPECT_EQ(ModeOf(target), 0640u);
    EXPECT_EQ(test::ListDir(dir.path()), Names{"out.bmp"});
}

TEST(SafeFileWriter, NewFileTakesTheUmaskMode) {
    TempDir dir;
    const mode_t old = umask(027);
    {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.Open(dir / "NEW.BMP"));
        std::fputs("x", writer.File());
        ASSERT_TRUE(writer.Commit());
    }
    umask(old);
    EXPECT_EQ(ModeOf(dir / "NEW.BMP"), 0640u);
}

TEST(SafeFileWriter, WritesThroughASymbolicLink) {
    TempDir dir;
    MakeDir(dir / "real");
    test::WriteText(dir / "real/target.bmp", "old");
    ASSERT_EQ(symlink("real/target.bmp", (dir / "link.bmp").c_str()), 0);
    SafeFileWriter writer;
    ASSERT_TRUE(writer.Open(dir / "link.bmp"));
    std::fputs("new", writer.File());
    ASSERT_TRUE(writer.Commit());
    struct stat st {};
    ASSERT_EQ(lstat((dir / "link.bmp").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(test::ReadText(dir / "real/target.bmp"), "new");
    EXPECT_EQ(test::ListDir(dir / "real"), Names{"target.bmp"});
}

TEST(SafeFileWriter, AbandonedWriteLeavesOldContentAndNoTemporary) {
    TempDir dir;
    const std::string target = dir / "out.bmp";
    test::WriteText(target, "old");
    {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.Open(target));
        std::fputs("partial", writer.File());
    }  // never committed
    EXPECT_EQ(test::ReadText(target), "old");
    EXPECT_EQ(test::ListDir(dir.path()), Names{"out.bmp"});
}

TEST(SafeFileWriter, FailedFlushFailsCommit) {
    TempDir dir;
    const std::string target = dir / "out.bmp";
    test::WriteText(target, "old");
    bool committed = true;
    {
        const test::ScopedFileSizeLimit full(10);
        ASSERT_TRUE(full.ok());
        SafeFileWriter writer;
        if (writer.Open(target)) {
            std::fputs("more than ten bytes, kept in the stdio buffer until the commit", writer.File());
            committed = writer.Commit();
        }
    }
    EXPECT_FALSE(committed);
    EXPECT_EQ(test::ReadText(target), "old");
    EXPECT_EQ(test::ListDir(dir.path()), Names{"out.bmp"});
}

TEST(SafeFileWriter, RefusesFolderTargetsAndMissingFolders) {
    TempDir dir;
    MakeDir(dir / "sub");
    SafeFileWriter writer;
    EXPECT_FALSE(writer.Open(dir / "sub"));
    EXPECT_FALSE(writer.Open(dir / "none/x.bmp"));
    EXPECT_FALSE(writer.Open(""));
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(test::ListDir(dir.path()), Names{"sub"});
}

TEST(SafeFileWriter, LongTargetNameAndReadOnlyTarget) {
    TempDir dir;
    const std::string longName(250, 'n');
    {
        SafeFileWriter writer;
        ASSERT_TRUE(writer.Open(dir / longName));
        std::fputs("x", writer.File());
        ASSERT_TRUE(writer.Commit());
    }
    EXPECT_EQ(test::ListDir(dir.path()), Names{longName});

    const std::string locked = dir / "locked.bmp";
    test::WriteText(locked, "old");
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    const auto refused = [&] {
        SafeFileWriter writer;
        return !writer.Open(locked);
    };
    test::RunAsUnprivileged(dir, refused, 0777);  // the folder itself may be written
    EXPECT_EQ(test::ReadText(locked), "old");
    EXPECT_EQ(test::ListDir(dir.path()), (Names{"locked.bmp", longName}));
}

// A child saves a large file, over an old one or as a new one, and is ended at some moment of it;
// afterwards the target holds one whole version (or, for a new file, nothing) and the folder holds
// nothing else. A SIGKILL can leave one thing by design: replacing an existing file links the
// finished file under a temporary name and renames that over the target, and a kill between those
// two calls leaves the temporary name, with the whole new content; a named temporary file (no
// unnamed files) is left with a part of it. The next save of the same target removes it.
struct KillCase {
    const char* name;
    int sig;
    bool named;           // the named temporary file, as on a file system without unnamed ones
    bool replacing = true;  // an old file is there before each save
};
void PrintTo(const KillCase& kc, std::ostream* os) { *os << kc.name; }

void SaveKilledAtManyPoints(const KillCase& kc) {
    TempDir dir;
    const std::string target = dir / "big.bmp";
    const std::string oldText(100000, 'o');
    const std::string newText(24 << 20, 'n');
    const bool leftoverAllowed = kc.sig == SIGKILL && (kc.replacing || kc.named);
    int finished = 0, interrupted = 0, leftovers = 0;
    for (int trial = 0; trial < 24; ++trial) {
        if (kc.replacing)
            test::WriteText(target, oldText);
        else
            unlink(target.c_str());
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            UseNamedTemporaryFilesForTesting(kc.named);
            InstallInterruptCleanup();
            close(ready[0]);
            if (write(ready[1], "r", 1) != 1) _exit(3);
            SafeFileWriter writer;
            if (!writer.Open(kc.replacing ? dir / "BIG.BMP" : target)) _exit(4);
            for (size_t at = 0; at < newText.size(); at += 1 << 16)
                std::fwrite(newText.data() + at, 1, 1 << 16, writer.File());
            _exit(writer.Commit() ? 0 : 5);
        }
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        usleep(static_cast<useconds_t>(trial * trial * 60));  // from at once to well past the end
        kill(child, kc.sig);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            ++finished;
        } else {
            ++interrupted;
            if (kc.sig == SIGKILL)
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
            else
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + kc.sig) << status;
        }
        if (kc.replacing || test::PathExists(target)) {
            const std::string now = test::ReadText(target);
            EXPECT_TRUE(now == newText || (kc.replacing && now == oldText))
                << "trial " << trial << ": " << now.size() << " bytes";
        }
        for (const std::string& name : test::ListDir(dir.path())) {
            if (name == "big.bmp") continue;
            const std::string text = leftoverAllowed ? test::ReadText(dir / name) : std::string();
            const bool whole = text == newText || (kc.named && newText.compare(0, text.size(), text) == 0);
            EXPECT_TRUE(leftoverAllowed && name.rfind(".big.bmp.vx-", 0) == 0 && name.size() == 18 && whole)
                << "trial " << trial << " left " << name;
            ++leftovers;
        }
        Save(target, "next");
        EXPECT_EQ(test::ListDir(dir.path()), Names{"big.bmp"}) << "trial " << trial;
    }
    EXPECT_GT(interrupted, 0);
    ::testing::Test::RecordProperty("finished", finished);
    ::testing::Test::RecordProperty("leftovers", leftovers);
}

const KillCase kKillCases[] = {
    {"UnnamedFileSigkillOverAnOldFile", SIGKILL, false},
    {"UnnamedFileSigkillAsANewFile", SIGKILL, false, false},
    {"UnnamedFileSigterm", SIGTERM, false},
    {"NamedTemporarySigkill", SIGKILL, true},
    {"NamedTemporarySigint", SIGINT, true},
    {"NamedTemporarySigterm", SIGTERM, true},
    {"NamedTemporarySighup", SIGHUP, true},
};

// One case each, so that the cases run side by side and a failure names its row.
class KilledSaveAtManyPoints : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledSaveAtManyPoints, LeavesOneWholeVersionAndNothingElse) { SaveKilledAtManyPoints(GetParam()); }

INSTANTIATE_TEST_SUITE_P(KilledSave, KilledSaveAtManyPoints, ::testing::ValuesIn(kKillCases),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// A child's save is held just before its rename, its finished file under the temporary name;
// meanwhile this process saves the same target. The child's file is left alone and then takes
// the target's name.
int g_holdRelease = -1;
void HoldUntilReleased() {
    char c = 0;
    if (write(g_holdRelease, "h", 1) != 1 || read(g_holdRelease, &c, 1) != 1) _exit(6);
}

TEST(KilledSave, LiveWritersTemporaryIsLeftAlone) {
    for (const bool named : {false, true}) {
        TempDir dir;
        test::WriteText(dir / "t.bmp", "old");
        int channel[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, channel), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(channel[0]);
            g_holdRelease = channel[1];
            UseNamedTemporaryFilesForTesting(named);
            BeforeRenameForTesting(HoldUntilReleased);
            SafeFileWriter writer;
            if (!writer.Open(dir / "T.BMP")) _exit(4);
            std::fputs("child", writer.File());
            _exit(writer.Commit() ? 0 : 5);
        }
        close(channel[1]);
        char c = 0;
        ASSERT_EQ(read(channel[0], &c, 1), 1);
        const Names held = test::ListDir(dir.path());
        ASSERT_EQ(held.size(), 2u) << named;
        EXPECT_EQ(held[0].rfind(".t.bmp.vx-", 0), 0u) << held[0];
        Save(dir / "T.BMP", "parent");
        EXPECT_EQ(test::ListDir(dir.path()), held) << named;
        EXPECT_EQ(test::ReadText(dir / "t.bmp"), "parent");
        ASSERT_EQ(write(channel[0], "r", 1), 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(channel[0]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(test::ReadText(dir / "t.bmp"), "child");
        EXPECT_EQ(test::ListDir(dir.path()), Names{"t.bmp"});
    }
}

// Only the dead temporary files of the target itself are removed: regular files of ours under
// exactly its temporary name.
TEST(KilledSave, NextSaveRemovesOnlyTheTargetsDeadTemporaries) {
    TempDir dir;
    test::WriteText(dir / "t.bmp", "old");
    EXPECT_EQ(ResolveName(dir / "T.BMP"), dir / "t.bmp");  // the folder's listing is kept from here
    const Names dead = {".t.bmp.vx-AbC123", ".t.bmp.vx-000000"};
    Names kept = {".T.BMP.vx-AbC123", ".other.bmp.vx-AbC123", ".t.bmp.vx-AbC12", ".t.bmp.vx-AbC1234",
                  ".t.bmp.vx-AbC_23", "t.bmp.vx-AbC123", ".t.bmp.vx-Link01", ".t.bmp.vx-Fifo01", ".t.bmp.vx-Dir001"};
    for (const auto& name : dead) test::WriteText(dir / name, "dead");
    for (size_t k = 0; k < 6; ++k) test::WriteText(dir / kept[k], "look-alike");
    ASSERT_EQ(symlink("t.bmp", (dir / ".t.bmp.vx-Link01").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / ".t.bmp.vx-Fifo01").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir / ".t.bmp.vx-Dir001").c_str(), 0700), 0);
    if (geteuid() == 0) {  // someone else's file under the target's temporary name
        test::WriteText(dir / ".t.bmp.vx-Other1", "theirs");
        ASSERT_EQ(chown((dir / ".t.bmp.vx-Other1").c_str(), 4321, 4321), 0);
        kept.push_back(".t.bmp.vx-Other1");
    }
    Save(dir / "T.BMP", "new");
    kept.push_back("t.bmp");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(test::ListDir(dir.path()), kept);
    EXPECT_EQ(test::ReadText(dir / "t.bmp"), "new");
    EXPECT_EQ(test::ReadText(dir / ".t.bmp.vx-AbC12"), "look-alike");
}

TEST(KilledSave, NamedTemporaryFallbackWritesAndLeavesNothing) {
    TempDir dir;
    UseNamedTemporaryFilesForTesting(true);
    Save(dir / "NEW.BMP", "new");
    test::WriteText(dir / "old.bmp", "old");
    Save(dir / "OLD.BMP", "replaced");
    {
        SafeFileWriter abandoned;
        ASSERT_TRUE(abandoned.Open(dir / "OLD.BMP"));
        std::fputs("partial", abandoned.File());
    }
    UseNamedTemporaryFilesForTesting(false);
    EXPECT_EQ(test::ReadText(dir / "NEW.BMP"), "new");
    EXPECT_EQ(test::ReadText(dir / "old.bmp"), "replaced");
    EXPECT_EQ(test::ListDir(dir.path()), (Names{"NEW.BMP", "old.bmp"}));
}

}  // namespace
}  // namespace vx::platform