// Fuzz target: the settings reader on a settings file in a private settings folder, then the
// writer. What the writer produced must read back to the same state. The first save may still
// move windows (positions are clamped into the work area when read), so the check is that the
// second and third load-and-save give the same positions and keywords. The three header lines
// are left out of the comparison: they are read and ignored, and a header line ending in
// several CRs loses one with each save (a CR before the LF belongs to the line end).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/dialog_fixture.h"
#include "fuzz/fuzz_common.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// The saved file after its three header lines.
std::string LoadAndSave(const std::string& path) {
    vx::fuzz::FuzzDialog fixture;
    fixture.dlg().LoadSettings();
    fixture.dlg().SaveSettings();
    const std::string text = ReadAll(path);
    size_t pos = 0;
    for (int i = 0; i < 3 && pos != std::string::npos; ++i) {
        pos = text.find('\n', pos);
        if (pos != std::string::npos) ++pos;
    }
    return pos == std::string::npos ? std::string() : text.substr(pos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = vx::fuzz::FuzzConfigDir() + "/Vellamorix.ini";
    vx::fuzz::WriteInput("config/Vellamorix.ini", data, size);
    LoadAndSave(path);
    const std::string once = LoadAndSave(path);
    const std::string twice = LoadAndSave(path);
    if (once != twice && std::getenv("VX_FUZZ_VERBOSE"))
        std::fprintf(stderr, "first save:\n[%s]\nsecond save:\n[%s]\n", once.c_str(), twice.c_str());
    vx::fuzz::Require(once == twice, "the saved settings do not read back to the same state");
    return 0;
}
