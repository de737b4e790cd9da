/*
 * Defines the process-wide variables: error boxes off, no main dialog yet.
 */
#include "ui/run_state.h"

namespace vx {

bool g_showErrors = false;
int32_t g_exitCode = 0;
Rect g_workArea;
DialogServices* g_mainDlg = nullptr;

}  // namespace vx
