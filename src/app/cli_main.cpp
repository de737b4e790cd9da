// vellamorix-cli: the program on the in-memory dialog, for scripts and terminals. It runs the
// same start-up as the desktop program and always ends after its command line.
#include <cstdio>

#include "platform/headless/console_backend.h"
#include "platform/interrupt.h"
#include "ui/dialog_templates.h"
#include "ui/startup.h"

namespace {

const char kUsage[] =
    "usage: vellamorix-cli OPTION... [FILE...]\n"
    "       vellamorix-cli -h | --help | -V | --version\n"
    "\n"
    "Each argument is one option token, so a quoted name may hold spaces\n"
    "(\"f1my pics/a_1.jpg\"); option tokens have no leading dash, and any other\n"
    "argument that starts with '-' is refused (exit status 2). Lines of command\n"
    "files are split at spaces. The option tokens:\n"
    "  fcNAME f1NAME f2NAME  Composite, Image 1 and Image 2 names\n"
    "  tn td ta              split: None, Duplicate, Average\n"
    "  ti to                 compose: Insert, Overwrite\n"
    "  c+ c-                 Verify Save on/off\n"
    "  o+ o-                 Warn Overwrite on/off\n"
    "  d+ d-                 Delete Src on/off\n"
    "  e+ e-                 error messages shown/hidden\n"
    "  vc+ v1+ v2+ (or -)    display switches\n"
    "  pe po pn              the desktop program's Composite window on a line-interleaved\n"
    "                        (polarised) 3D monitor: Image 1's rows on the even screen rows,\n"
    "                        on the odd ones, or anywhere (the default); kept by Save Exit\n"
    "  lr lc lk ls lo        layout: rows (the default), columns, checkerboard, side by side,\n"
    "                        over-under\n"
    "  la lag lah lac lm ly  layout: anaglyph red-cyan (Dubois), red-cyan grey, half colour,\n"
    "                        colour, green-magenta, amber-blue (an anaglyph can't be split)\n"
    "  s+ s-                 swap eyes on/off: Image 2 in Image 1's place of the layout\n"
    "  a+ a-                 align the pairs on/off: vertical offset, rotation and scale taken\n"
    "                        out before a compose or a stereo source's split; a pair that can't\n"
    "                        be aligned is composed as it is and reported (exit status 2)\n"
    "  xN                    stereo window: the eyes N pixels apart, cut to their common width\n"
    "                        (positive: the scene further behind the screen); x alone: the\n"
    "                        parallax an MPO's camera noted, else 0\n"
    "  r                     run (a .CMD Composite is a command file; .IFL names are image\n"
    "                        lists; a * in the Composite (split) or Image 1 (compose) name\n"
    "                        runs one job per match)\n"
    "  q                     close after the line\n"
    "  ?                     show the version and end\n"
    "  /PATH, file:URI       a file, taken before the options: one goes to Image 1, two to\n"
    "                        Image 1 and Image 2, a stereo source to both, NAME_C.EXT to\n"
    "                        the Composite; Insert (None for a Composite) is selected unless\n"
    "                        a compose (a split) is already\n"
    "\n"
    "Example: vellamorix-cli f1A_1.JPG f2A_2.JPG ti r    writes A_1_C.JPG\n"
    "Formats: BMP (.BMP), Targa (.TGA), JPEG (.JPG, .JPEG), PNG (.PNG).\n"
    "\n"
    "Stereo sources hold both eyes in one file: MPO (two JPEG pictures, left eye first), JPS\n"
    "and PNS (one JPEG or PNG picture, the right eye on the left half unless a JPS descriptor\n"
    "says otherwise), known by .mpo, .jps, .pns in their names (an MPO named .jpg also by its\n"
    "content as Image 1 alone). As Image 1 with Image 2 empty, the eyes are composed; as a\n"
    "split's Composite, the eyes are written as the frames:\n"
    "  vellamorix-cli f1TRIP.MPO ti r          writes TRIP_C.JPG (.PNG for a PNS)\n"
    "  vellamorix-cli fcTRIP.MPO tn r          writes TRIP_1.JPG and TRIP_2.JPG\n"
    "  vellamorix-cli \"f1F1*.MPO\" ti r         one compose per stereo source matched\n"
    "  vellamorix-cli f1SOURCES.IFL ti r       an Image 1 list of stereo sources, no Image 2\n"
    "\n"
    "Exit status: 0 when everything asked was done; 2 when a run failed or was cancelled or\n"
    "any error was reported; 1 when the settings folder can't be used; 128 + the signal's\n"
    "number when ended by SIGINT, SIGTERM or SIGHUP (no temporary file is left, no source\n"
    "deleted).\n"
    "Settings: $VELLAMORIX_CONFIG_DIR, else $XDG_CONFIG_HOME/vellamorix, else\n"
    "~/.config/vellamorix (Vellamorix.ini).\n"
    "Threads: $VELLAMORIX_THREADS (1 to 64; default: the processors available) is how many\n"
    "threads a job may use; a run of many jobs shares them among the jobs it works on at once;\n"
    "1 runs every step on one thread, one job after the other. The files and messages are the\n"
    "same for every setting.\n"
    "Pixel limit: $VELLAMORIX_MAX_PIXELS (a whole number from 1; default 268435456, 16384 x\n"
    "16384) is the most pixels of any image read or made; a larger one is refused before its\n"
    "memory is taken.\n";

}  // namespace

int main(int argc, char** argv) {
    vx::platform::InstallInterruptCleanup();
    const vx::ui::ProgramArguments args = vx::ui::ParseProgramArguments(argc, argv);
    if (const int code = vx::ui::AnswerProgramArguments(args, "vellamorix-cli", kUsage); code >= 0) return code;
    if (args.tokens.empty() && args.files.empty()) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    vx::platform::headless::ConsoleBackend backend(vx::ui::ProgramTemplates());
    return vx::ui::RunProgram(backend, argc, argv, /*console=*/true);
}
