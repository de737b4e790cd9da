// Writes that fail part-way or cannot start: the file that was there keeps its content, no
// temporary file stays behind, and the failure is reported. Each fault runs in a forked child,
// so limits, user changes and mounts never leak into the other tests.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "image/format_registry.h"
#include "ops/compose_job.h"
#include "ops/split_job.h"
#include "platform/ascii.h"
#include "platform/error_box.h"
#include "support/files.h"
#include "support/headless_app.h"
#include "support/images.h"
#include "support/limits.h"
#include "support/unprivileged.h"

namespace vx {
namespace {

using test::Bytes;
using test::TempDir;
using Names = std::vector<std::string>;

constexpr int kChildSkipped = 77;

image::ImageBuffer Pattern(int width, int height, int seed) {
    image::ImageBuffer image = test::AllocateImage(width, height);
    const size_t bytes = image.pixels.size();
    uint32_t state = 2463534242u + static_cast<uint32_t>(seed);
    for (size_t i = 0; i < bytes; ++i) {
        // Noise, so that a JPEG of it is not tiny.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        image.pixels.data()[i] = static_cast<uint8_t>(state);
    }
    return image;
}

// The name under which each format is written.
const char* const kTargets[] = {"OLD.BMP", "OLD.TGA", "OLD.JPG", "OLD.PNG"};

// Writes a small valid file of the target's format and returns its bytes.
Bytes WriteOldFile(const std::string& path) {
    // The registry upper-cases the whole path; the name resolves to the folders as they are.
    std::string name = path;
    WriteImage(name, Pattern(8, 8, 1), image::ErrorSink::Hidden());
    return test::ReadFile(path);
}

// Runs fn in a child; its exit status is 0 for success, kChildSkipped for "not possible here".
// Returns that status, or -1 when the child did not exit normally.
int InChild(const std::function<int()>& fn) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) _exit(fn());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The write the faults act on: an image far larger than the room left. 0 when the write failed, said
// so through its result and reported an error; 1 otherwise.
int FailingWrite(const std::string& path) {
    platform::ErrorRecorder recorder;
    const long before = platform::ErrorReportCount();
    std::string name = path;
    if (WriteImage(name, Pattern(256, 256, 2), image::ErrorSink::Shown())) return 1;
    if (recorder.messages.empty() || platform::ErrorReportCount() == before) return 1;
    return 0;
}

void ExpectUntouched(const std::string& folder, const std::string& path, const Bytes& old) {
    EXPECT_EQ(test::ReadFile(path), old) << path;
    const std::string name = path.substr(path.rfind('/') + 1);
    EXPECT_EQ(test::ListDir(folder), Names{name}) << "a temporary file was left in " << folder;
}

TEST(WriteFaults, FullDiskByFileSizeLimit) {
    for (const char* target : kTargets) {
        SCOPED_TRACE(target);
        TempDir dir;
        const std::string path = dir / target;
        const Bytes old = WriteOldFile(path);
        ASSERT_FALSE(old.empty());
        const int status = InChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail with EFBIG instead
            rlimit small{};
            getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 2048;  // the new file needs several times that
            if (setrlimit(RLIMIT_FSIZE, &small) != 0) return kChildSkipped;
            return FailingWrite(path);
        });
        EXPECT_EQ(status, 0);
        ExpectUntouched(dir.path(), path, old);
    }
}

TEST(WriteFaults, FullDiskOnSmallTmpfs) {
    for (const char* target : kTargets) {
        SCOPED_TRACE(target);
        TempDir dir;
        const std::string disk = dir / "DISK";
        ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
        const std::string path = disk + "/" + target;
        // The mount lives in the child's own mount namespace and goes away with it, so the
        // child also makes the old file and reports its content afterwards through a file
        // outside the mount.
        const std::string oldCopy = dir / "old-content";
        const std::string listing = dir / "listing";
        const int status = InChild([&] {
            if (unshare(CLONE_NEWNS) != 0) return kChildSkipped;
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return kChildSkipped;
            if (mount("vxtest", disk.c_str(), "tmpfs", 0, "size=16k,mode=0700") != 0) return kChildSkipped;
            const Bytes old = WriteOldFile(path);
            if (old.empty()) return 3;
            const int result = FailingWrite(path);
            const Bytes now = test::ReadFile(path);
            test::WriteFile(oldCopy, now == old ? Bytes{1} : Bytes{0});
            std::string names;
            for (const auto& n : test::ListDir(disk)) names += n + "\n";
            test::WriteText(listing, names);
            return result;
        });
        if (status == kChildSkipped) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
        EXPECT_EQ(status, 0);
        EXPECT_EQ(test::ReadFile(oldCopy), Bytes{1}) << "the old file changed";
        EXPECT_EQ(test::ReadText(listing), std::string(target) + "\n") << "a temporary file was left";
    }
}

TEST(WriteFaults, ReadOnlyFolder) {
    for (const char* target : kTargets) {
        SCOPED_TRACE(target);
        TempDir dir;
        const std::string folder = dir / "RO";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/" + target;
        const Bytes old = WriteOldFile(path);
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        const int status = InChild([&] {
            // Root writes anywhere: drop to an unprivileged user first.
            if (!test::BecomeUnprivileged()) return kChildSkipped;
            if (access(folder.c_str(), W_OK) == 0) return kChildSkipped;
            return FailingWrite(path);
        });
        if (status == kChildSkipped) GTEST_SKIP() << "folder permissions are not enforced here";
        EXPECT_EQ(status, 0);
        ExpectUntouched(folder, path, old);
    }
}

TEST(WriteFaults, FolderGoneBeforeTheWrite) {
    for (const char* target : kTargets) {
        SCOPED_TRACE(target);
        TempDir dir;
        const std::string folder = dir / "GONE";
        const std::string moved = dir / "MOVED";
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        const std::string path = folder + "/" + target;
        const Bytes old = WriteOldFile(path);
        // The folder leaves its place (as if removed by someone else) just before the write.
        ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
        EXPECT_EQ(InChild([&] { return FailingWrite(path); }), 0);
        EXPECT_FALSE(test::PathExists(folder)) << "the write made the folder again";
        ExpectUntouched(moved, moved + "/" + target, old);
        EXPECT_EQ(test::ListDir(dir.path()), Names{"MOVED"});
    }
}

// ---- Each format's own report of a write that cannot start or fails part-way, the old file
// kept and nothing left behind. The writes run in this process (the read-only folder's as the
// unprivileged user when the test runs as root).

enum class FormatFault { FileSizeLimit, ReadOnlyFolder, NoFolder, NoFiles };

struct FormatFaultCase {
    const char* target;
    FormatFault fault;
    int size;              // the image written is size × size
    const char* message;   // the one report, '@' standing for the path
    bool prefix = false;   // the report starts with message
    rlim_t limit = 0;      // FileSizeLimit: the bytes the file may take
};

// The report with '@' replaced by path.
std::string WithPath(const char* message, const std::string& path) {
    std::string text = message;
    const size_t at = text.find('@');
    if (at != std::string::npos) text.replace(at, 1, path);
    return text;
}

// Writes image to path through the format that the case's name chooses; true when the write
// failed with exactly the case's one report, or, to a sink that does not show, with none shown.
bool WriteFailsWithItsReport(const FormatFaultCase& c, const std::string& path, const image::ImageBuffer& image,
                             bool shown = true) {
    const image::ImageFormat* format = image::FormatForWriting(c.target);
    platform::ErrorRecorder recorder;
    if (!format || format->write(path, image.height, image.width, image.pixels.data(), image::ErrorSink::Of(shown), {}))
        return false;
    if (!shown) return recorder.messages.empty();
    if (recorder.messages.size() != 1) return false;
    const std::string expected = WithPath(c.message, path);
    return c.prefix ? recorder.messages[0].rfind(expected, 0) == 0 : recorder.messages[0] == expected;
}

TEST(WriteFaults, EachFormatsReportAndTheOldFileKept) {
    const FormatFaultCase cases[] = {
        {"OUT.BMP", FormatFault::ReadOnlyFolder, 2, "while Creating '@': Permission denied"},
        {"OUT.BMP", FormatFault::NoFiles, 2, "while Creating '@': Too many open files"},
        {"OUT.BMP", FormatFault::FileSizeLimit, 100, "Error writing '@': File too large", false, 1000},
        {"OUT.TGA", FormatFault::NoFolder, 1, "while Creating '@': No such file or directory"},
        {"OLD.TGA", FormatFault::ReadOnlyFolder, 1, "while Creating '@': Permission denied"},
        {"OLD.TGA", FormatFault::FileSizeLimit, 100, "Error writing '@': File too large", false, 4096},
        {"OUT.JPG", FormatFault::FileSizeLimit, 128, "Error writing '@': ", true, 2000},
        {"OUT.JPG", FormatFault::ReadOnlyFolder, 128, "couldn't open '@' for writing: Permission denied"},
        {"OUT.JPG", FormatFault::NoFolder, 128, "couldn't open '@' for writing: No such file or directory"},
    };
    for (const FormatFaultCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << " fault " << static_cast<int>(c.fault));
        TempDir dir;
        const image::ImageBuffer image = Pattern(c.size, c.size, 3);
        std::string folder = dir.path();
        switch (c.fault) {
            case FormatFault::ReadOnlyFolder: {
                folder = dir / "ro";
                ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
                const std::string path = folder + "/" + c.target;
                test::WriteText(path, "old");
                ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
                test::RunAsUnprivileged(dir, [&] { return WriteFailsWithItsReport(c, path, image); });
                break;
            }
            case FormatFault::NoFolder: {
                // No old file: the target's folder is not there. With show-errors clear nothing is said.
                const std::string path = dir / (std::string("NO/SUCH/DIR/") + c.target);
                EXPECT_TRUE(WriteFailsWithItsReport(c, path, image));
                EXPECT_TRUE(WriteFailsWithItsReport(c, path, image, 0));
                EXPECT_TRUE(test::ListDir(dir.path()).empty());
                continue;
            }
            case FormatFault::NoFiles: {
                const std::string path = dir / c.target;
                test::WriteText(path, "old");
                // The same failure once beforehand with files still allowed, so that the
                // sanitizers' run-time has loaded what its checks of this path need.
                WriteFailsWithItsReport(c, dir / "none/OUT.BMP", image);
                bool failed = false;
                {
                    test::ScopedLimit noFiles(RLIMIT_NOFILE, 0);  // no new file can be opened, whoever runs the test
                    failed = WriteFailsWithItsReport(c, path, image);
                }
                EXPECT_TRUE(failed);
                break;
            }
            case FormatFault::FileSizeLimit: {
                const std::string path = dir / c.target;
                test::WriteText(path, "old");
                bool failed = false;
                {
                    test::ScopedFileSizeLimit small(c.limit);  // fails the way a full disk does, even for root
                    ASSERT_TRUE(small.ok());
                    failed = WriteFailsWithItsReport(c, path, image);
                }
                EXPECT_TRUE(failed);
                break;
            }
        }
        EXPECT_EQ(test::ReadText(folder + "/" + c.target), "old");
        EXPECT_EQ(test::ListDir(folder), Names{c.target});
    }
}

// ---- Jobs: a save that fails deletes no source, even with Delete Src on.

enum class Fault { FileSizeLimit, ReadOnlyFolder, FolderGone };

struct JobCase {
    const char* name;
    bool compose;
    Fault fault;
};
void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

// A job whose output goes to the folder OUT, its sources in SRC; OUT holds an older output.
void RunJobWithFailingSave(const JobCase& c) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string src = dir / "SRC";
    const std::string out = dir / "OUT";
    ASSERT_EQ(mkdir(src.c_str(), 0777), 0);
    ASSERT_EQ(chmod(src.c_str(), 0777), 0);  // whoever runs the job could delete the sources
    ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
    std::vector<std::string> sources;
    std::vector<std::string> outputs;
    if (c.compose) {
        sources = {src + "/A_1.BMP", src + "/A_2.BMP"};
        outputs = {out + "/A_C.BMP"};
    } else {
        sources = {src + "/C.BMP"};
        outputs = {out + "/F_1.BMP", out + "/F_2.BMP"};
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        std::string name = sources[i];
        WriteImage(name, Pattern(64, c.compose ? 32 : 64, static_cast<int>(i) + 10), image::ErrorSink::Hidden());
    }
    std::vector<Bytes> sourceBytes;
    for (const auto& s : sources) sourceBytes.push_back(test::ReadFile(s));
    const Bytes old = WriteOldFile(outputs[0]);

    std::string outFolder = out;
    if (c.fault == Fault::ReadOnlyFolder) {
        ASSERT_EQ(chmod(out.c_str(), 0555), 0);
    }
    if (c.fault == Fault::FolderGone) {
        outFolder = dir / "MOVED";
        ASSERT_EQ(rename(out.c_str(), outFolder.c_str()), 0);
    }

    const int status = InChild([&] {
        if (c.fault == Fault::FileSizeLimit) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small{};
            getrlimit(RLIMIT_FSIZE, &small);
            small.rlim_cur = 4096;  // every output is larger
            if (setrlimit(RLIMIT_FSIZE, &small) != 0) return kChildSkipped;
        }
        if (c.fault == Fault::ReadOnlyFolder) {
            if (!test::BecomeUnprivileged()) return kChildSkipped;
            if (access(out.c_str(), W_OK) == 0) return kChildSkipped;
        }
        test::HeadlessApp app;
        app.dlg().SetButton(ui::ctl::kDeleteSrc, true);
        const auto upper = [](const std::string& name) { return platform::UpperAscii(name); };
        if (c.compose)
            RunComposeJob(app.services(), app.services().Request(upper(outputs[0]), upper(sources[0]), upper(sources[1]), ops::kFunctionInsert));
        else
            RunSplitJob(app.services(), app.services().Request(upper(sources[0]), upper(outputs[0]), upper(outputs[1]), ops::kFunctionNone));
        // The failure stops the run and is reported; nothing asked about deleting.
        const bool ok = !app.services().KeepRunning() && app.errorCount() > 0 && !app.errors().empty() &&
                        app.questions().empty();
        return ok ? 0 : 1;
    });
    if (status == kChildSkipped) GTEST_SKIP() << "this fault can't be made here";
    EXPECT_EQ(status, 0) << "the failed save was not reported as a failure";
    for (size_t i = 0; i < sources.size(); ++i) {
        EXPECT_EQ(test::ReadFile(sources[i]), sourceBytes[i]) << sources[i];
    }
    Names sourceNames;
    for (const auto& s : sources) sourceNames.push_back(s.substr(s.rfind('/') + 1));
    EXPECT_EQ(test::ListDir(src), sourceNames);
    const std::string oldName = outputs[0].substr(outputs[0].rfind('/') + 1);
    EXPECT_EQ(test::ReadFile(outFolder + "/" + oldName), old);
    EXPECT_EQ(test::ListDir(outFolder), Names{oldName}) << "a temporary or partial file was left";
    if (c.fault == Fault::FolderGone) {
        EXPECT_FALSE(test::PathExists(out)) << "the job made the folder again";
    }
}

const JobCase kJobCases[] = {
    {"ComposeFullDisk", true, Fault::FileSizeLimit},        {"SplitFullDisk", false, Fault::FileSizeLimit},
    {"ComposeReadOnlyFolder", true, Fault::ReadOnlyFolder}, {"SplitReadOnlyFolder", false, Fault::ReadOnlyFolder},
    {"ComposeFolderGone", true, Fault::FolderGone},         {"SplitFolderGone", false, Fault::FolderGone},
};

// Each row runs or is skipped on its own: a fault this machine can't make (no unprivileged user
// to become) leaves the other rows to run.
class FailedSaveOfAJob : public ::testing::TestWithParam<JobCase> {};

TEST_P(FailedSaveOfAJob, DeletesNoSource) { RunJobWithFailingSave(GetParam()); }

INSTANTIATE_TEST_SUITE_P(WriteFaults, FailedSaveOfAJob, ::testing::ValuesIn(kJobCases),
                         [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vx
