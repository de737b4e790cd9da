// One job in a process of its own, over dialog services that do nothing: what vellamorix-cli is
// compared with to find its own cost (start-up, dialog, console, exit).
//   vx-job insert|overwrite COMPOSITE IMAGE1 IMAGE2 [LAYOUT]
//   vx-job none|duplicate|average COMPOSITE IMAGE1 IMAGE2 [LAYOUT]
// LAYOUT is a layout's settings word (ROWS, the default, COLUMNS, ...), with "+" after it for the
// eyes swapped.
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "ops/compose_job.h"
#include "ops/split_job.h"
#include "quiet_dialog.h"
#include "layout_word.h"

using namespace vxbench;

int main(int argc, char** argv) {
    Job job;
    vx::ops::LayoutSetting layout;
    if ((argc != 5 && argc != 6) || !ParseJob(argv[1], job) || (argc == 6 && !ParseLayout(argv[5], layout))) {
        std::fprintf(stderr, "usage: vx-job JOB COMPOSITE IMAGE1 IMAGE2 [LAYOUT]\n");
        return 2;
    }
    QuietDialog dlg;
    dlg.StartRun();
    static const int kFunction[] = {vx::ops::kFunctionInsert, vx::ops::kFunctionOverwrite, vx::ops::kFunctionNone,
                                    vx::ops::kFunctionDuplicate, vx::ops::kFunctionAverage};
    const int function = kFunction[static_cast<int>(job)];
    const vx::ops::JobRequest request{argv[2], argv[3], argv[4], function, false, false, false, layout};
    if (IsCompose(job))
        vx::ops::RunComposeJob(dlg, request);
    else
        vx::ops::RunSplitJob(dlg, request);
    if (dlg.KeepRunning() && dlg.m_lastError.empty()) return 0;
    std::fprintf(stderr, "vx-job: %s\n", dlg.m_lastError.c_str());
    return 1;
}
