// vellamorix-cli as a process: exit codes, console questions answered on standard input, and
// the demo's round trip. The programs are found through VX_BUILD_DIR, which ctest sets.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/fs.h"
#include "support/files.h"
#include "support/images.h"
#include "support/stereo_texture.h"

namespace vx {
namespace {

using test::TempDir;
using Strings = std::vector<std::string>;

std::string Program(const char* name) {
    const char* dir = std::getenv("VX_BUILD_DIR");
    return dir && *dir ? std::string(dir) + "/" + name : std::string();
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Result {
    int code = -1;
    std::string out, err;
};

// Runs program with args in folder dir, standard input from input, settings in dir/config.
// A shell prefix (such as "ulimit -f 8 && ") runs before the program.
Result RunIn(const TempDir& dir, const std::string& program, const Strings& args, const std::string& input = "",
             const std::string& prefix = "") {
    test::WriteText(dir / "stdin.txt", input);
    std::string command = "cd " + Quote(dir.path()) + " && " + prefix + "VELLAMORIX_CONFIG_DIR=" + Quote(dir / "config") + " " +
                          Quote(program);
    for (const std::string& a : args) command += " " + Quote(a);
    command += " <stdin.txt >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = test::ReadText(dir / "stdout.txt");
    r.err = test::ReadText(dir / "stderr.txt");
    return r;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        cli = Program("vellamorix-cli");
        sample = Program("vellamorix-sample");
        if (cli.empty()) GTEST_SKIP() << "VX_BUILD_DIR is not set";
        ASSERT_TRUE(test::PathExists(cli)) << cli;
    }
    // A stereo pair made by the sample generator in the test's folder.
    void MakePair() {
        ASSERT_TRUE(test::PathExists(sample)) << sample;
        ASSERT_EQ(RunIn(dir, sample, {"."}).code, 0);
    }
    TempDir dir;
    std::string cli, sample;
};

TEST_F(Cli, ExitCodesAndOutput) {
    struct Case {
        Strings args;
        int code;
        std::string outStart;  // what standard output begins with
        std::string err;       // a line standard error holds; empty: nothing on it
    };
    const Case cases[] = {
        {{}, 0, "usage: vellamorix-cli", ""},
        {{"--help"}, 0, "usage: vellamorix-cli", ""},
        {{"--version"}, 0, "vellamorix-cli 1.3", ""},
        {{"?"}, 0, "Vellamorix Version 1.3\n", ""},
        {{"-h"}, 0, "usage: vellamorix-cli", ""},
        {{"-V"}, 0, "vellamorix-cli 1.3", ""},
        // An argument with a leading dash is refused before anything runs.
        {{"ta", "v1+", "-r"}, 2, "", "vellamorix-cli: unknown option '-r'\nusage: vellamorix-cli"},
        {{"--bogus"}, 2, "", "vellamorix-cli: unknown option '--bogus'\n"},
        {{"-h", "--bogus"}, 2, "", "unknown option '--bogus'"},
        {{"tn", "r"}, 2, "", "No files to work on!\n"},
        {{"e-", "tn", "r"}, 2, "", ""},
        {{"e-", "fcjobs.cmd", "r"}, 2, "", ""},
        {{"f1x_1.bmp", "f2x_2.bmp", "ti", "r"}, 2, "", "Error reading 'X_1.BMP'\n"},
        // A report that ends in its own line end is still one line.
        {{"f1x_1.bmp", "f2x_2.bmp", "ti", "r"}, 2, "", "Error opening 'X_1.BMP': No such file or directory\nError reading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Result r = RunIn(dir, cli, c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out.substr(0, c.outStart.size()), c.outStart);
        if (c.err.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // The settings file was created at the first start, in the folder the variable names.
    EXPECT_TRUE(test::PathExists(dir / "config/Vellamorix.ini"));

    // A refused start reads no settings.
    TempDir fresh;
    EXPECT_EQ(RunIn(fresh, cli, {"--bogus"}).code, 2);
    EXPECT_FALSE(test::PathExists(fresh / "config"));
}

TEST_F(Cli, AnUnusableSettingsFolderEndsTheProgramWithOneLineAndCode1) {
    test::WriteText(dir / "config", "a file where the settings folder should be");
    const Result r = RunIn(dir, cli, {"fcX.BMP", "tn", "r"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vellamorix: the settings folder cannot be found: '" + (dir / "config") + "' is not a folder\n");
}

TEST_F(Cli, ComposesAndSplitsTheDemoPair) {
    MakePair();
    const Result compose = RunIn(dir, cli, {"f1SCENE_1.BMP", "f2scene_2.bmp", "ti", "r"});
    EXPECT_EQ(compose.code, 0) << compose.err;
    EXPECT_EQ(compose.err, "");
    ASSERT_TRUE(test::PathExists(dir / "SCENE_1_C.BMP"));
    const Result split = RunIn(dir, cli, {"fcscene_1_c.bmp", "tn", "r"});
    EXPECT_EQ(split.code, 0) << split.err;
    EXPECT_EQ(test::ReadFile(dir / "SCENE_1_C_1.BMP"), test::ReadFile(dir / "SCENE_1.BMP"));
    EXPECT_EQ(test::ReadFile(dir / "SCENE_1_C_2.BMP"), test::ReadFile(dir / "SCENE_2.BMP"));
}

// Warn Overwrite asks on standard error and reads the answer from standard input.
TEST_F(Cli, QuestionsAreAnsweredOnStandardInput) {
    MakePair();
    struct Case {
        std::string input;
        int code;
        bool replaced;
    };
    const Case cases[] = {
        {"y\n", 0, true}, {"YES\n", 0, true}, {"n\n", 0, false}, {"No\n", 0, false},
        {"c\n", 2, false}, {"maybe\n", 2, false}, {"", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        test::WriteText(dir / "SCENE_1_C.BMP", "old");
        const Result r = RunIn(dir, cli, {"f1SCENE_1.BMP", "f2SCENE_2.BMP", "ti", "o+", "r"}, c.input);
        EXPECT_EQ(r.code, c.code);
        EXPECT_NE(r.err.find("Overwrite 'SCENE_1_C.BMP'? [y/n/c] "), std::string::npos) << r.err;
        EXPECT_EQ(test::ReadText(dir / "SCENE_1_C.BMP") != "old", c.replaced);
    }
}

// A No or Cancel while a worker codes the JPEG Composite abandons the coding: the program goes
// on (or stops the run) and leaves the old file, whatever row the coding had reached.
TEST_F(Cli, AbandonedJpegCodingEndsCleanly) {
    ASSERT_EQ(RunIn(dir, sample, {".", "1200", "900"}).code, 0);
    ASSERT_EQ(RunIn(dir, cli, {"f1SCENE_1.BMP", "f2SCENE_2.BMP", "ti", "r"}).code, 0);
    ASSERT_EQ(RunIn(dir, cli, {"fcSCENE_1_C.BMP", "f1A_1.JPG", "f2A_2.JPG", "tn", "r"}).code, 0);
    for (int round = 0; round < 4; ++round) {
        for (const auto& [answer, code] : {std::pair{"n\n", 0}, std::pair{"c\n", 2}}) {
            SCOPED_TRACE(answer);
            test::WriteText(dir / "C.JPG", "old");
            const Result r = RunIn(dir, cli, {"f1A_1.JPG", "f2A_2.JPG", "fcC.JPG", "ti", "o+", "r"}, answer,
                                   round % 2 ? "VELLAMORIX_THREADS=2 " : "VELLAMORIX_THREADS=4 ");
            EXPECT_EQ(r.code, code) << r.err;
            EXPECT_EQ(test::ReadText(dir / "C.JPG"), "old");
        }
    }
}

TEST_F(Cli, CommandFileAndWildcardCompose) {
    MakePair();
    test::WriteText(dir / "jobs.cmd", "ti\r\nf1SCENE_1.BMP f2SCENE_2.BMP fcPAIR.JPG r\r\n");
    Result r = RunIn(dir, cli, {"fcjobs.cmd", "r"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(test::PathExists(dir / "PAIR.JPG"));

    r = RunIn(dir, cli, {"f1*_1.bmp", "to", "r"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(test::PathExists(dir / "SCENE_1_C.BMP"));
}

// a+ on a pair with nothing to match: composed unaligned, said on standard error and in the exit
// code, and a command file goes on with its next pair; a pair that can be aligned ends with 0.
TEST_F(Cli, APairThatCannotBeAlignedIsReportedAndTheRunGoesOn) {
    const test::StereoPair flat = test::FlatPair(96, 64);
    for (const char* pair : {"A", "B"}) {
        test::WriteImageFile(dir / (std::string(pair) + "_1.BMP"), flat.image1);
        test::WriteImageFile(dir / (std::string(pair) + "_2.BMP"), flat.image2);
    }
    Result r = RunIn(dir, cli, {"a+", "f1a_1.bmp", "f2a_2.bmp", "ti", "r"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "'A_1.BMP': could not align (0 matching features)\n");
    EXPECT_TRUE(test::PathExists(dir / "A_1_C.BMP"));

    test::WriteText(dir / "pairs.cmd", "a+ ti\nf1A_1.BMP f2A_2.BMP fcA.BMP r\nf1B_1.BMP f2B_2.BMP fcB.BMP r\n");
    r = RunIn(dir, cli, {"fcpairs.cmd", "r"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "'A_1.BMP': could not align (0 matching features)\n'B_1.BMP': could not align (0 matching features)\n");
    EXPECT_TRUE(test::PathExists(dir / "A.BMP"));
    EXPECT_TRUE(test::PathExists(dir / "B.BMP"));

    const test::StereoPair textured = test::RenderPair({.width = 480, .height = 360, .seed = 2}, {3, 0.5, 1});
    test::WriteImageFile(dir / "T_1.BMP", textured.image1);
    test::WriteImageFile(dir / "T_2.BMP", textured.image2);
    r = RunIn(dir, cli, {"f1T_1.BMP", "f2T_2.BMP", "a+", "x4", "ti", "r"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(test::PathExists(dir / "T_1_C.BMP"));
}

// A Targa file cut short is still split, but the run tells a script with exit code 2.
TEST_F(Cli, ACutFileIsUsedAndReported) {
    const test::Bytes cut = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0x20, 1, 2, 3};  // 2 x 2, one pixel
    test::WriteFile(dir / "CUT.TGA", cut);
    const Result r = RunIn(dir, cli, {"fccut.tga", "tn", "r"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("ends before its pixels do (the missing pixels repeat the last one)"), std::string::npos) << r.err;
    EXPECT_TRUE(test::PathExists(dir / "CUT_1.TGA"));
    EXPECT_TRUE(test::PathExists(dir / "CUT_2.TGA"));
}

// Runs that used to end quietly with 0 without doing what was asked.
TEST_F(Cli, NoFailureEndsAsASuccess) {
    MakePair();
    // A Composite of one row: 2 x 1 pixels, 24 bits.
    test::WriteFile(dir / "ROW.BMP", test::Bmp({.width = 2, .height = 1, .fileSize = 62, .pixels = test::Bytes(8, 0)}));
    struct Case {
        Strings args;
        std::string err;  // what standard error holds
        const char* unwritten;  // a file that must not exist afterwards
    };
    const Case cases[] = {
        {{"f1SCENE_1.BMP", "f2SCENE_2.BMP", "fcPAIR.GIF", "ti", "r"},
         "File type mismatch: 'PAIR.GIF' does not end in .TGA, .JPG, .JPEG, .BMP, .PNG\n", "PAIR.GIF"},
        {{"f1SCENE_1.BMP", "f2SCENE_2", "ti", "r"}, "File type mismatch: 'SCENE_2' does not end in", "SCENE_1_C.BMP"},
        {{"fc*.TGA", "tn", "r"}, "No files match '*.TGA'\n", nullptr},
        {{"f1ROW*.BMP", "ti", "r"}, "No '_1.' file with a '_2.' partner matches 'ROW*.BMP'\n", nullptr},
        {{"fcROW.BMP", "tn", "r"}, "Can't split 'ROW.BMP': its 1 row leaves Image 2 without rows\n", "ROW_1.BMP"},
        {{"f1SCENE_1.BMP", "f2SCENE_2.BMP", "fcNO/PAIR.BMP", "ti", "r"},
         "while Creating 'NO/PAIR.BMP': No such file or directory\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const Result r = RunIn(dir, cli, c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        if (c.unwritten) {
            EXPECT_FALSE(test::PathExists(dir / c.unwritten));
        }
    }
}

// A file-size limit makes the save fail with a message and exit code 2; the process is not
// killed, the target is not created and the sources are kept.
TEST_F(Cli, AFileSizeLimitIsAWriteError) {
    MakePair();
    const Result r = RunIn(dir, cli, {"f1SCENE_1.BMP", "f2SCENE_2.BMP", "ti", "d+", "r"}, "", "ulimit -f 100 && ");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("'SCENE_1_C.BMP'"), std::string::npos) << r.err;
    EXPECT_FALSE(test::PathExists(dir / "SCENE_1_C.BMP"));
    EXPECT_TRUE(test::PathExists(dir / "SCENE_1.BMP"));
    EXPECT_TRUE(test::PathExists(dir / "SCENE_2.BMP"));
}

// VELLAMORIX_MAX_PIXELS sets the pixel limit; a value that is no whole number from 1 leaves the
// default, and says so in one line. A limit below a megapixel is said in pixels.
TEST_F(Cli, PixelLimitFromTheEnvironment) {
    MakePair();
    const Strings compose = {"f1SCENE_1.BMP", "f2SCENE_2.BMP", "ti", "r"};
    const Result low = RunIn(dir, cli, compose, "", "VELLAMORIX_MAX_PIXELS=100 ");
    EXPECT_EQ(low.code, 2);
    EXPECT_NE(low.err.find("'SCENE_1.BMP' is too large: "), std::string::npos) << low.err;
    EXPECT_NE(low.err.find(" pixels (the limit is 100 pixels; set VELLAMORIX_MAX_PIXELS to raise it)\n"), std::string::npos)
        << low.err;
    EXPECT_FALSE(test::PathExists(dir / "SCENE_1_C.BMP"));
    const Result one = RunIn(dir, cli, compose, "", "VELLAMORIX_MAX_PIXELS=1 ");
    EXPECT_NE(one.err.find(" pixels (the limit is 1 pixel; set VELLAMORIX_MAX_PIXELS to raise it)\n"), std::string::npos)
        << one.err;
    for (const char* value : {"0", "-5", "12x", "1e99", "0x10", "1.5", "99999999999999999999", ""}) {
        SCOPED_TRACE(value);
        const Result r = RunIn(dir, cli, compose, "", std::string("VELLAMORIX_MAX_PIXELS='") + value + "' ");
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string warning = std::string("vellamorix: VELLAMORIX_MAX_PIXELS is '") + value +
                                    "', not a whole number from 1 up: using 268435456\n";
        EXPECT_EQ(r.err, *value ? warning : "");
    }
    EXPECT_NE(RunIn(dir, cli, {"-h"}).out.find("VELLAMORIX_MAX_PIXELS"), std::string::npos);
}

// A VELLAMORIX_THREADS that is no whole number from 1 to 64 leaves the processors' count, and
// says so in one line; the job runs as it would.
TEST_F(Cli, ThreadBudgetFromTheEnvironment) {
    MakePair();
    const Strings compose = {"f1SCENE_1.BMP", "f2SCENE_2.BMP", "ti", "r"};
    for (const char* value : {"-1", "0", "1e99", "0x10", "abc", "1.5", "99999", "65"}) {
        SCOPED_TRACE(value);
        const Result r = RunIn(dir, cli, compose, "", std::string("VELLAMORIX_THREADS='") + value + "' ");
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string start = std::string("vellamorix: VELLAMORIX_THREADS is '") + value +
                                  "', not a whole number from 1 to 64: using ";
        EXPECT_EQ(r.err.rfind(start, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(test::PathExists(dir / "SCENE_1_C.BMP"));
        std::remove((dir / "SCENE_1_C.BMP").c_str());
    }
    EXPECT_EQ(RunIn(dir, cli, compose, "", "VELLAMORIX_THREADS=3 ").err, "");
}

// Files named by path or file: URI, as a file manager passes them: a pair (in either order) is
// composed by r, a Composite split; alone, the names are set and nothing runs.
TEST_F(Cli, FilesNamedByPathOrUri) {
    ASSERT_EQ(mkdir((dir / "my pics").c_str(), 0700), 0);
    ASSERT_EQ(RunIn(dir, sample, {"my pics"}).code, 0);
    const std::string folder = dir / "my pics";
    const Result nothing = RunIn(dir, cli, {folder + "/SCENE_1.BMP"});
    EXPECT_EQ(nothing.code, 0) << nothing.err;
    EXPECT_EQ(nothing.out, "");  // no usage: the file is an argument
    EXPECT_FALSE(test::PathExists(folder + "/SCENE_1_C.BMP"));

    const Result compose = RunIn(dir, cli, {folder + "/SCENE_2.BMP", "file://" + dir.path() + "/my%20pics/SCENE_1.BMP", "r"});
    EXPECT_EQ(compose.code, 0) << compose.err;
    ASSERT_TRUE(test::PathExists(folder + "/SCENE_1_C.BMP"));
    const Result split = RunIn(dir, cli, {"tn", "file://localhost" + folder + "/SCENE_1_C.BMP", "r"});
    EXPECT_EQ(split.code, 0) << split.err;
    EXPECT_EQ(test::ReadFile(folder + "/SCENE_1_C_1.BMP"), test::ReadFile(folder + "/SCENE_1.BMP"));
    EXPECT_EQ(test::ReadFile(folder + "/SCENE_1_C_2.BMP"), test::ReadFile(folder + "/SCENE_2.BMP"));

    const Result elsewhere = RunIn(dir, cli, {"file://elsewhere.example/a.bmp"});
    EXPECT_EQ(elsewhere.code, 2);
    EXPECT_EQ(elsewhere.err, "'file://elsewhere.example/a.bmp' does not name a file on this machine\n");
}

// Each argument is one token: a name may hold spaces.
TEST_F(Cli, AnArgumentIsOneToken) {
    ASSERT_EQ(mkdir((dir / "my pics").c_str(), 0700), 0);
    ASSERT_EQ(RunIn(dir, sample, {"my pics"}).code, 0);
    const Result r = RunIn(dir, cli, {"f1my pics/SCENE_1.BMP", "f2my pics/SCENE_2.BMP", "ti", "r"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(test::PathExists(dir / "my pics/SCENE_1_C.BMP"));
}

// A run of many jobs, worked on several at once, interrupted at any moment (SIGINT from outside,
// taken by whichever thread) leaves what the one-at-a-time run leaves at some moment: the jobs
// before one done (each Composite there, its sources deleted), the jobs after it untouched, that
// one at any of its steps; never a temporary file, nor a Composite of a job before its turn.
TEST_F(Cli, AnInterruptedRunOfManyJobsLeavesAStateOfTheOneAtATimeRun) {
    constexpr int kPairs = 24;
    const std::string folder = dir / "w";
    for (const int delayMs : {0, 2, 5, 10, 20, 40, 80}) {
        SCOPED_TRACE(delayMs);
        ASSERT_EQ(std::system(("rm -rf " + Quote(folder)).c_str()), 0);
        test::MakeDir(folder);
        for (int k = 0; k < kPairs; ++k) {
            const std::string base = folder + "/p" + std::to_string(10 + k);
            test::WriteImageFile(base + "_1.jpg", test::TaggedImage(480, 320, 2 * k));
            test::WriteImageFile(base + "_2.jpg", test::TaggedImage(480, 320, 2 * k + 1));
        }
        // The jobs' order: the run's own search, last match first.
        Strings order;
        for (const platform::FindMatch& m : platform::FindFiles(folder + "/*_1.JPG"))
            order.insert(order.begin(), m.name.substr(0, m.name.size() - 6));
        ASSERT_EQ(order.size(), size_t{kPairs});
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0), dup2(null, 1), dup2(null, 2);
            setenv("VELLAMORIX_THREADS", "4", 1);
            setenv("VELLAMORIX_CONFIG_DIR", (dir / "config").c_str(), 1);
            if (chdir(dir.path().c_str()) == 0)
                execl(cli.c_str(), cli.c_str(), "e+", "c-", "o-", "d+", "f1w/*_1.JPG", "ti", "r", nullptr);
            _exit(127);
        }
        usleep(static_cast<useconds_t>(delayMs * 1000));
        kill(child, SIGINT);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Ended by the signal itself: it came before the program had set up its handler.
        const bool early = WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
        ASSERT_TRUE(WIFEXITED(status) || early) << status;
        const int code = early ? 128 + SIGINT : WEXITSTATUS(status);
#ifdef __SANITIZE_THREAD__
        // ThreadSanitizer reports the threads the interrupt leaves running, and ends with its own code.
        EXPECT_TRUE(code == 128 + SIGINT || code == 0 || code == 66) << code;
#else
        EXPECT_TRUE(code == 128 + SIGINT || code == 0) << code;
#endif
        Strings left = test::ListDir(folder);
        const auto has = [&](const std::string& name) {
            const auto at = std::find(left.begin(), left.end(), name);
            if (at == left.end()) return false;
            left.erase(at);
            return true;
        };
        bool reached = false;  // a job not done: every later one is untouched
        for (const std::string& p : order) {
            const bool composite = has(platform::UpperAscii(p) + "_1_C.JPG");
            const bool source1 = has(p + "_1.jpg"), source2 = has(p + "_2.jpg");
            const bool done = composite && !source1 && !source2;
            const bool untouched = !composite && source1 && source2;
            if (!reached && !done) {
                reached = true;
                EXPECT_TRUE(untouched || (composite && source2)) << p;
            } else if (reached) {
                EXPECT_TRUE(untouched) << p << " changed after a job that was not done";
            }
        }
        EXPECT_EQ(left, Strings{}) << "files left that no one-at-a-time run leaves";
        if (code == 0) {
            EXPECT_FALSE(reached);
        }
    }
}

}  // namespace
}  // namespace vx
