#pragma once
// Process-wide run state shared by the dialog, the jobs and the display windows.
#include <cstdint>

#include "platform/geometry.h"

namespace vx {

using Rect = platform::Rect;

class DialogServices;

extern bool g_showErrors;          // error boxes are shown only while set
extern int32_t g_exitCode;         // 6 after a drop of several files; gates the option r
extern Rect g_workArea;            // desktop work area, bottom raised by 17 pixels
extern DialogServices* g_mainDlg;  // the main dialog

}  // namespace vx
