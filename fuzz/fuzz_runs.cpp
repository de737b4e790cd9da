// Fuzz target: whole runs. An option line, two command files and three image list files (their
// text from the input) are run over a private folder of small real pairs and Composites, with
// the save policy, the function and the answers to the jobs' questions taken from the input.
//
// Input: byte 0 = switches, function and thread budget (2, or 4 with the top bit; the coding
// workers and their abandonment on a No or Cancel run as in the programs), bytes 1-4 = sixteen 2-bit answers (Yes, No, Cancel,
// Yes), then up to six texts separated by 0x1E: the option line, A.CMD, B.CMD, L0.IFL, L1.IFL,
// L2.IFL. A missing text leaves that file out.
//
// Checked after every input, besides survival and the time limit (command files that run
// themselves, several times a line): every file that is new or changed in the folder is one a
// job announced saving, under its own field name; every file gone from it is one a job
// announced deleting, as a source of that job, with Delete Src on.
//
// The folder is the process's current folder, restored before each input. Texts holding '/' or
// ".." are refused, so every name a run meets is relative to the folder or a match found in it;
// a save or a delete whose resolved path lies outside the folder stops the process before it
// happens. '?' starting a token of the option texts is rewritten (the About box ends the
// process). A name holding ".CMD" or ".IFL" with more after it is refused, so that no run can
// write an image under a name that a later line then reads as a command or list file.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/control_ids.h"
#include "batch/options.h"
#include "fuzz/dialog_fixture.h"
#include "fuzz/fuzz_common.h"
#include "image/format_registry.h"
#include "ops/thread_budget.h"
#include "platform/ascii.h"
#include "platform/fs.h"

namespace fs = std::filesystem;

namespace {

using vx::fuzz::Require;

const char* const kTextFiles[] = {"A.CMD", "B.CMD", "L0.IFL", "L1.IFL", "L2.IFL"};

std::string g_pristine;  // the folder as every input finds it
std::string g_run;       // the current folder, where the runs work

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An image of width × height whose rows differ, so a wrong row shows up in a Composite.
vx::image::ImageBuffer TestImage(int32_t width, int32_t height, int seed) {
    vx::image::ImageBuffer image = vx::image::ImageBuffer::Allocate(width, height);
    Require(static_cast<bool>(image.pixels), "test image allocation");
    for (int32_t r = 0; r < height; ++r)
        for (int64_t i = 0; i < 3 * int64_t{width}; ++i)
            image.row(r)[i] = static_cast<uint8_t>(0x80 + ((seed * 31 + r * 17 + i * 5) & 0x7F));
    return image;
}

void WritePristineImage(const std::string& name, int32_t width, int32_t height, int seed) {
    std::string path = g_pristine + "/" + name;
    Require(vx::image::WriteImage(path, TestImage(width, height, seed), vx::image::ErrorSink::Hidden()), "cannot write a pristine image");
    // The writer upper-cases the file's name; the lower-case pair gets its own case back.
    const std::string upper = g_pristine + "/" + vx::platform::UpperAscii(name);
    if (upper != g_pristine + "/" + name) fs::rename(upper, g_pristine + "/" + name);
}

void MakePristine() {
    const std::string& base = vx::fuzz::PrivateDir();
    g_pristine = base + "/pristine";
    g_run = base + "/run";
    fs::create_directories(g_pristine);
    fs::create_directories(g_run);
    // Pairs with their Composites in every format, heights equal and one apart; a pair of
    // different sizes and formats; a lower-case pair. Then a file that is no image and a folder
    // with an image's name.
    const struct {
        const char* name;
        int32_t width, height;
    } kImages[] = {
        {"P_1.BMP", 4, 3}, {"P_2.BMP", 4, 3}, {"P.BMP", 4, 6}, {"Q_1.TGA", 5, 3}, {"Q_2.TGA", 5, 2},
        {"Q.TGA", 5, 5},   {"R_1.JPG", 8, 4}, {"R_2.JPG", 8, 4}, {"R.JPG", 8, 7}, {"S_1.BMP", 3, 3},
        {"S_2.TGA", 4, 3}, {"t_1.bmp", 2, 2}, {"t_2.bmp", 2, 2},
    };
    int seed = 0;
    for (const auto& image : kImages) WritePristineImage(image.name, image.width, image.height, ++seed);
    std::ofstream(g_pristine + "/N.BMP", std::ios::binary) << "BM not really a bitmap";
    fs::create_directories(g_pristine + "/D.BMP");
}

// The run folder is the current folder while an input runs; the caller's comes back after it
// (the replay program and the engine name their files relative to it).
class InRunFolder {
public:
    InRunFolder() : m_home(open(".", O_RDONLY | O_DIRECTORY)) {
        Require(m_home >= 0 && chdir(g_run.c_str()) == 0, "cannot enter the run folder");
    }
    ~InRunFolder() {
        Require(fchdir(m_home) == 0, "cannot leave the run folder");
        close(m_home);
    }
    InRunFolder(const InRunFolder&) = delete;
    InRunFolder& operator=(const InRunFolder&) = delete;

private:
    int m_home;
};

// The engine's timer signal can interrupt a copy (EINTR): such a restore is simply tried again.
void Restore() {
    std::error_code ec;
    for (int attempt = 0; attempt < 20; ++attempt) {
        ec.clear();
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(g_run, ec)) left.push_back(entry.path());
        for (const fs::path& path : left) fs::remove_all(path, ec);
        if (!ec) fs::copy(g_pristine, g_run, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        if (ec != std::errc::interrupted) break;
    }
    if (ec) std::fprintf(stderr, "restoring %s: %s\n", g_run.c_str(), ec.message().c_str());
    Require(!ec, "cannot restore the run folder");
}

// Every file under the run folder by its absolute path, with its bytes (all of them are tiny).
std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(g_run, ec)) {
        if (entry.is_directory(ec)) {
            files[entry.path().string() + "/"] = "";
            continue;
        }
        files[entry.path().string()] = ReadWhole(entry.path());
    }
    return files;
}

// ".CMD" or ".IFL" followed by anything but the end of a name.
bool HasMarkerInside(const std::string& text, const char* marker) {
    const std::string upper = vx::platform::UpperAscii(text);
    for (size_t at = upper.find(marker); at != std::string::npos; at = upper.find(marker, at + 1)) {
        const size_t next = at + std::strlen(marker);
        if (next < upper.size() && upper[next] != ' ' && upper[next] != '\n' && upper[next] != '\r') return true;
    }
    return false;
}

bool Acceptable(const std::string& text) {
    return text.find('/') == std::string::npos && text.find("..") == std::string::npos &&
           !HasMarkerInside(text, ".CMD") && !HasMarkerInside(text, ".IFL");
}

// '?' at the start of a token becomes '_'.
void DropAboutTokens(std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '?' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\n')) text[i] = '_';
}

std::string Absolute(const std::string& name) {
    const std::string resolved = vx::platform::ResolveName(name);
    const fs::path path = fs::path(resolved).is_absolute() ? fs::path(resolved) : fs::path(g_run) / resolved;
    return path.lexically_normal().string();
}

// While a run works no file may grow past 64 KiB (a write beyond fails with EFBIG, as on a full
// disk). A Composite saved over its own source doubles at every level of a nest, which would
// otherwise take each input to the 2 GiB pixel limit: legitimate work, but it buries the search.
class FileSizeCap {
public:
    FileSizeCap() : m_signal(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit capped = m_saved;
        capped.rlim_cur = std::min<rlim_t>(m_saved.rlim_cur, rlim_t{64} << 10);
        setrlimit(RLIMIT_FSIZE, &capped);
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

private:
    void (*m_signal)(int);
    rlimit m_saved{};
};

bool InsideRun(const std::string& path) { return path.compare(0, g_run.size() + 1, g_run + "/") == 0; }

// Watches the message line: the job's kind, its names (its fields once it has shown them) and
// the files it announces saving and deleting, checked before the job touches them.
class RunRecorder {
public:
    RunRecorder(vx::fuzz::FuzzDialog& fixture) : m_fixture(fixture) {}

    void OnMessage(const std::string& text) {
        if (text == m_last) return;  // the same text again
        m_last = text;
        if (std::getenv("VX_FUZZ_RUNS_TRACE")) std::fprintf(stderr, "message: %s\n", text.c_str());
        if (text == "Executing....") m_kind = Kind::Unknown;
        if (text == "Compositing with overwrite") m_kind = Kind::Compose;
        if (text.rfind("Separating Image", 0) == 0 || text.rfind("Duplicating Image", 0) == 0 ||
            text.rfind("Averaging Image", 0) == 0)
            m_kind = Kind::Split;
        std::string name;
        if (Quoted(text, "Saving '", name)) {
            Require(m_kind != Kind::Unknown, "a save outside a job");
            const int field = m_kind == Kind::Compose ? vx::ui::ctl::kEditComposite : -1;
            Require(field == -1 ? (name == Field(vx::ui::ctl::kEditImage1) || name == Field(vx::ui::ctl::kEditImage2))
                                : name == Field(field),
                    "a job saves under a name that is not its output's");
            const std::string path = Absolute(name);
            Require(InsideRun(path), "a save outside the run folder");
            saved.insert(path);
        }
        if (Quoted(text, "Deleting '", name)) {
            Require(m_kind != Kind::Unknown, "a delete outside a job");
            Require(m_fixture.backend().dialog.controls[vx::ui::ctl::kDeleteSrc].checked, "a delete with Delete Src off");
            const bool source = m_kind == Kind::Compose
                                    ? (name == Field(vx::ui::ctl::kEditImage1) || name == Field(vx::ui::ctl::kEditImage2))
                                    : name == Field(vx::ui::ctl::kEditComposite);
            Require(source, "a job deletes a file that is not its source");
            const std::string path = Absolute(name);
            Require(InsideRun(path), "a delete outside the run folder");
            deleted.insert(path);
        }
    }

    std::set<std::string> saved;
    std::set<std::string> deleted;

private:
    enum class Kind { Unknown, Compose, Split };

    static bool Quoted(const std::string& text, const char* prefix, std::string& name) {
        const size_t n = std::strlen(prefix);
        if (text.compare(0, n, prefix) != 0 || text.size() < n + 1 || text.back() != '\'') return false;
        name = text.substr(n, text.size() - n - 1);
        return true;
    }
    std::string Field(int id) { return m_fixture.backend().dialog.controls[id].text; }

    vx::fuzz::FuzzDialog& m_fixture;
    std::string m_last;
    Kind m_kind = Kind::Unknown;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return -1;
    std::vector<std::string> texts(1);
    for (size_t i = 5; i < size; ++i) {
        if (data[i] == 0x1E) {
            if (texts.size() == 6) break;
            texts.emplace_back();
        } else {
            texts.back() += static_cast<char>(data[i]);
        }
    }
    for (std::string& text : texts) {
        if (!Acceptable(text)) return -1;
    }
    for (size_t i = 0; i < texts.size() && i < 3; ++i) DropAboutTokens(texts[i]);

    static const bool ready = (MakePristine(), true);
    (void)ready;
    const InRunFolder inRunFolder;
    Restore();
    for (size_t i = 1; i < texts.size(); ++i) {
        std::ofstream out(kTextFiles[i - 1], std::ios::binary);
        out << texts[i];
        Require(static_cast<bool>(out), "cannot write a text file");
    }
    const std::map<std::string, std::string> before = Snapshot();

    vx::fuzz::FuzzDialog fixture;
    vx::ui::CMainDlg& dlg = fixture.dlg();
    const uint8_t switches = data[0];
    dlg.SetButton(vx::ui::ctl::kDeleteSrc, switches & 1);
    dlg.SetButton(vx::ui::ctl::kWarnOverwrite, switches & 2);
    dlg.SetButton(vx::ui::ctl::kVerifySave, switches & 4);
    for (int id = vx::ui::ctl::kFuncNone; id <= vx::ui::ctl::kFuncOverwrite; ++id) dlg.SetButton(id, false);
    const int function = (switches >> 3) & 7;
    if (function <= 4) dlg.SetButton(vx::ui::ctl::kFuncNone + function, true);
    dlg.State().showErrors = switches & 0x40;
    vx::ops::SetJobThreadBudget(switches & 0x80 ? 4 : 2);
    const vx::platform::Answer kAnswers[] = {vx::platform::Answer::Yes, vx::platform::Answer::No,
                                                     vx::platform::Answer::Cancel,
                                                     vx::platform::Answer::Yes};
    for (int i = 0; i < 16; ++i) fixture.backend().answers.push_back(kAnswers[(data[1 + i / 4] >> (2 * (i % 4))) & 3]);

    RunRecorder recorder(fixture);
    // The recorder reads each message as it comes, and nothing is kept: a run may set the
    // progress bar millions of times.
    vx::platform::headless::HeadlessDialog& window = fixture.backend().dialog;
    const auto recordMessages = std::move(window.onMessageLine);
    const auto recordProgress = std::move(window.onProgress);
    window.onMessageLine = [&recorder](const std::string& text) { recorder.OnMessage(text); };
    window.onProgress = nullptr;
    {
        const FileSizeCap cap;
        vx::batch::ApplyOptions(dlg, texts[0]);
    }
    window.onMessageLine = recordMessages;
    window.onProgress = recordProgress;

    const std::map<std::string, std::string> after = Snapshot();
    for (const auto& [path, bytes] : after) {
        const auto old = before.find(path);
        if (old != before.end() && old->second == bytes) continue;
        if (!recorder.saved.count(path)) {
            std::fprintf(stderr, "unannounced file: %s\n", path.c_str());
            Require(false, "a file was written that no job announced saving");
        }
    }
    for (const auto& [path, bytes] : before) {
        if (after.count(path)) continue;
        if (!recorder.deleted.count(path)) {
            std::fprintf(stderr, "lost file: %s\n", path.c_str());
            Require(false, "a file was deleted that no job announced deleting");
        }
    }
    if (std::getenv("VX_FUZZ_RUNS_TRACE")) {
        for (const std::string& path : recorder.saved) {
            const auto now = after.find(path);
            std::fprintf(stderr, "saved %s (%zu bytes)\n", path.c_str(), now == after.end() ? size_t{0} : now->second.size());
        }
        for (const std::string& path : recorder.deleted) std::fprintf(stderr, "deleted %s\n", path.c_str());
    }
    return 0;
}
