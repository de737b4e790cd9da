#include "ui/settings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ops/align/stereo_window.h"
#include "ops/layout.h"
#include "platform/ascii.h"
#include "platform/error_box.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/safe_file_writer.h"
#include "platform/settings_dir.h"
#include "ui/about_dlg.h"
#include "ui/main_dlg.h"

namespace vx::ui {
namespace {

// Keywords in the order the writer uses, with their controls 1006 to 1016.
struct Keyword {
    const char* text;
    int id;
};
constexpr Keyword kKeywords[] = {
    {"IDC_DISPLAYCOMPOSITE", ctl::kDisplayComposite},
    {"IDC_DISPLAYFRAME1", ctl::kDisplayFrame1},
    {"IDC_DISPLAYFRAME2", ctl::kDisplayFrame2},
    {"IDC_DELETESRC", ctl::kDeleteSrc},
    {"IDC_WARNOVERWRITE", ctl::kWarnOverwrite},
    {"IDC_VERIFYSAVE", ctl::kVerifySave},
    {"IDC_FUNCNONE", ctl::kFuncNone},
    {"IDC_FUNCDUPLICATE", ctl::kFuncDuplicate},
    {"IDC_FUNCAVERAGE", ctl::kFuncAverage},
    {"IDC_FUNCINSERT", ctl::kFuncInsert},
    {"IDC_FUNCOVERWRITE", ctl::kFuncOverwrite},
};

// The Composite window's row parity, after the keywords; Anywhere has no line. Older programs
// ignore these lines, and a file without them leaves the parity Anywhere.
struct ParityKeyword {
    const char* text;
    platform::RowParity parity;
};
constexpr ParityKeyword kParityKeywords[] = {
    {"ROWPARITY EVEN", platform::RowParity::Even},
    {"ROWPARITY ODD", platform::RowParity::Odd},
};

// The layout and swap eyes, after the row parity: "LAYOUT WORD" with the layout's word (rows,
// the default, has no line) and "SWAPEYES ON" (off has none). Older programs ignore these lines,
// and a file without them gives rows and no swap.
constexpr std::string_view kLayoutLine = "LAYOUT ";
constexpr std::string_view kSwapEyesOn = "SWAPEYES ON";
constexpr std::string_view kSwapEyesOff = "SWAPEYES OFF";

// The pairs' alignment and stereo window, after the layout: "ALIGN ON" (off has no line) and
// "PARALLAX N" or "PARALLAX AUTO" (0 has none). Older programs ignore these lines, and a file
// without them leaves the pairs as they are.
constexpr std::string_view kAlignOn = "ALIGN ON";
constexpr std::string_view kAlignOff = "ALIGN OFF";
constexpr std::string_view kParallaxLine = "PARALLAX ";

// The Composite window's view, after the parallax: "VIEW WORD" (as written has no line). Older
// programs ignore it, and a file without it shows the Composite as written.
constexpr std::string_view kViewLine = "VIEW ";

constexpr const char* kSaveError = "Error saving settings to file";

// Lines are read whole up to this many characters; the rest of a longer line is passed over,
// so a damaged file cannot make the reader hold more than this.
constexpr size_t kMaxSettingsLine = 64 * 1024;

// Reads one line without its line end (LF, and a CR before it). False at the end of the file.
bool ReadLine(FILE* file, std::string& line) {
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < kMaxSettingsLine) line.push_back(static_cast<char>(c));
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Reads one line with its line end, exactly as stored (a CR stays, so does a NUL). False at the
// end of the file.
bool ReadRawLine(FILE* file, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF) {
        if (line.size() < kMaxSettingsLine || c == '\n') line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !line.empty();
}

// "%d %d": a value that can't be parsed (or doesn't fit an int) keeps what was there, and the
// second is only looked at when the first was parsed.
void ParsePosition(const std::string& line, int& left, int& top) {
    const char* p = line.c_str();
    for (int* target : {&left, &top}) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return;
        *target = static_cast<int>(v);
        p = end;
    }
}

// A stored position plus a size, in 64 bits: a position near INT_MAX keeps the size beyond it,
// so the placement moves the whole rectangle back and not just its corner.
int64_t Beyond(int position, int extent) { return int64_t{position} + extent; }

}  // namespace

std::string SettingsPath(const std::string& folder) { return folder + "/Vellamorix.ini"; }

platform::Rect PlaceRect(int64_t left, int64_t top, int64_t right, int64_t bottom, const platform::Rect& workArea) {
    // 64-bit arithmetic: stored positions come from a file and may be anything.
    int64_t l = left, t = top, r = right, b = bottom;
    if (b > workArea.bottom) {
        t += workArea.bottom - b;
        b = workArea.bottom;
    }
    if (r > workArea.right) {
        l += workArea.right - r;
        r = workArea.right;
    }
    // A corner off the screen is brought to 1. One on its edge (0) is where the program itself puts
    // windows at their first start: it stays, or every start and Save Exit would move them a pixel.
    if (t < 0) {
        b = b - t + 1;
        t = 1;
    }
    if (l < 0) {
        r = r - l + 1;
        l = 1;
    }
    auto clamp = [](int64_t v) { return static_cast<int>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); };
    return {clamp(l), clamp(t), clamp(r + 1), clamp(b + 1)};
}

template <class AnyWindow>
void CMainDlg::PlaceWindow(AnyWindow& window, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    const platform::Rect r = PlaceRect(left, top, right, bottom, State().workArea);
    window.Move(r.left, r.top, r.width(), r.height());
}

void CMainDlg::LoadSettings() {
    std::string folder, why;
    if (!platform::SettingsFolder(folder, why)) {
        const std::string text = "vellamorix: the settings folder cannot be found: " + why;
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        m_backend.ShowStartFailure(text);
        platform::ExitAtOnce(1);
    }
    const std::string path = SettingsPath(folder);
    // A FIFO or a device in the file's place is refused without waiting on it, and is not
    // opened for writing either: it is a file that can be neither read nor created.
    FILE* file = platform::OpenPathForRead(path, /*text*/ true);
    if (!file) {
        if (FILE* created = errno == platform::kNotRegularFile ? nullptr : std::fopen(path.c_str(), "w")) {
            std::fprintf(created, "Vellamorix version %s\n\n\n", TheAboutBox().m_version.c_str());
            std::fclose(created);
        }
        SetButton(ctl::kFuncAverage, true);
        // The dialog opens centred on the work area, and the new file records that place, so
        // that the next start opens it there too.
        const platform::Rect outer = m_window.OuterRect();
        const platform::Rect& area = State().workArea;
        m_window.Move(area.left + (area.width() - outer.width()) / 2, area.top + (area.height() - outer.height()) / 2,
                      outer.width(), outer.height());
        SaveSettings();
        return;
    }
    std::string line;
    bool more = true;
    for (int i = 0; i < 3 && more; ++i) more = ReadLine(file, line);

    // An unparsable value keeps the one before it, also from the line before.
    const platform::Rect main = m_window.OuterRect();
    int left = main.left, top = main.top;
    if (more && ReadLine(file, line)) {
        ParsePosition(line, left, top);
        PlaceWindow(m_window, left, top, Beyond(main.right, left), Beyond(main.bottom, top));
    } else {
        more = false;
    }
    for (int i = 0; i < 3 && more; ++i) {
        if (!ReadLine(file, line)) {
            more = false;
            break;
        }
        ParsePosition(line, left, top);
        if (CFrameDisplayDlg* w = m_slots[i].window)
            PlaceWindow(w->Window(), left, top, Beyond(left, 1), Beyond(top, 1));
    }
    while (more && ReadLine(file, line)) {
        for (const ParityKeyword& k : kParityKeywords)
            if (line == k.text) SetRowParity(k.parity);
        for (const ops::Layout& layout : ops::Layouts())
            if (line.starts_with(kLayoutLine) && line.substr(kLayoutLine.size()) == layout.word)
                SetLayout({layout.id, Layout().swapEyes});
        if (line == kSwapEyesOn || line == kSwapEyesOff) SetLayout({Layout().id, line == kSwapEyesOn});
        if (line == kAlignOn || line == kAlignOff) SetAlign(line == kAlignOn);
        // A value this program can't take (from a newer one, or damaged) is passed over.
        if (ops::ParallaxSetting parallax;
            line.starts_with(kParallaxLine) && line.size() > kParallaxLine.size() &&
            ops::ParseParallax(std::string_view(line).substr(kParallaxLine.size()), parallax))
            SetParallax(parallax);
        if (CFrameDisplayDlg* w = m_slots[ops::kSlotComposite].window; w && line.starts_with(kViewLine))
            for (const ViewEntry& view : ViewEntries())
                if (view.word && line.substr(kViewLine.size()) == view.word) w->SetView(view.id);
        for (const Keyword& k : kKeywords) {
            if (line != k.text) continue;
            SetButton(k.id, true);
            for (SlotDisplay& s : m_slots)
                if (s.switchId == k.id && s.window) s.window->Window().Show(true);
        }
    }
    ShowNames();
    std::fclose(file);
}

void CMainDlg::SaveSettings() {
    TakeFields();
    std::string folder, why;
    if (!platform::SettingsFolder(folder, why)) return;
    const std::string path = SettingsPath(folder);
    std::string header[3];
    {
        FILE* file = platform::OpenPathForRead(path, /*text*/ true);
        if (!file) {
            ErrorBox(kSaveError);
            return;
        }
        // The header lines go back byte for byte, line ends included. Missing header lines are
        // written as empty lines, and a last line without its line end gets one, so the positions
        // stay on lines 4 to 7.
        bool more = true;
        for (std::string& h : header) {
            if (more && !ReadRawLine(file, h)) more = false;
            if (h.empty() || h.back() != '\n') h.push_back('\n');
        }
        std::fclose(file);
    }
    // Written through a temporary file: a failed write leaves the old file as it was.
    platform::SafeFileWriter writer;
    if (!writer.Open(path)) {
        ErrorBox(kSaveError);
        return;
    }
    FILE* out = writer.File();
    for (const std::string& h : header) std::fwrite(h.data(), 1, h.size(), out);
    const platform::Rect main = m_window.OuterRect();
    std::fprintf(out, "%d %d\n", main.left, main.top);
    for (SlotDisplay& s : m_slots) {
        const platform::Rect r = s.window ? s.window->WindowedRect() : platform::Rect{};
        std::fprintf(out, "%d %d\n", r.left, r.top);
    }
    for (const Keyword& k : kKeywords)
        if (IsButtonChecked(k.id)) std::fprintf(out, "%s\n", k.text);
    for (const ParityKeyword& k : kParityKeywords)
        if (State().rowParity == k.parity) std::fprintf(out, "%s\n", k.text);
    const ops::LayoutSetting layout = Layout();
    if (layout.id != ops::LayoutId::Rows) std::fprintf(out, "LAYOUT %s\n", ops::LayoutOf(layout.id).word);
    if (layout.swapEyes) std::fprintf(out, "%s\n", kSwapEyesOn.data());
    if (AlignOn()) std::fprintf(out, "%s\n", kAlignOn.data());
    // The field as it stands; a text that is no stereo window is not kept.
    ops::ParallaxSetting parallax;
    if (std::string text; Parallax(parallax, text) && parallax != ops::ParallaxSetting{})
        std::fprintf(out, "PARALLAX %s\n", platform::UpperAscii(ops::ParallaxText(parallax)).c_str());
    if (CFrameDisplayDlg* w = m_slots[ops::kSlotComposite].window)
        for (const ViewEntry& view : ViewEntries())
            if (view.word && w->View() == view.id) std::fprintf(out, "%s%s\n", kViewLine.data(), view.word);
    if (!writer.Commit()) ErrorBox(kSaveError);
}

}  // namespace vx::ui
