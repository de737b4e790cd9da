#include "fuzz/dialog_fixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_common.h"
#include "platform/process.h"

namespace vx::fuzz {
namespace {

// Nothing a target feeds in may end the process.
[[noreturn]] void ExitIsAFinding(int code) {
    std::fprintf(stderr, "fuzz check failed: the program tried to end with code %d\n", code);
    std::abort();
}

}  // namespace

const std::string& FuzzConfigDir() {
    static const std::string dir = [] {
        const std::string d = PrivateDir() + "/config";
        mkdir(d.c_str(), 0700);
        setenv("VELLAMORIX_CONFIG_DIR", d.c_str(), 1);
        return d;
    }();
    return dir;
}

FuzzDialog::FuzzDialog() {
    QuietErrorBoxes();
    FuzzConfigDir();
    platform::SetExitHandler(ExitIsAFinding);
    m_dialog.emplace(/*readsFilesForDisplay=*/false);
    dlg().StartRun();
}

FuzzDialog::~FuzzDialog() = default;

}  // namespace vx::fuzz
