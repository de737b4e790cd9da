// Fuzz target: the settings reader on a settings file in a private settings folder, then the
// writer. What the writer produced must read back to the same state. The first save may still
// move windows (positions are clamped into the work area when read), so the check is that the
// second and third load-and-save give the same file, the three header lines included (they are
// copied back byte for byte).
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

// The file as saved.
std::string LoadAndSave(const std::string& path) {
    vx::fuzz::FuzzDialog fixture;
    fixture.dlg().LoadSettings();
    fixture.dlg().SaveSettings();
    return ReadAll(path);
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
