#pragma once
// The program's dialog templates (res/*.def) as data for the backend.
#include "platform/dialog_template.h"

namespace vx {

const platform::DialogTemplate& MainDialogTemplate();    // 102
const platform::DialogTemplate& FrameDisplayTemplate();  // 129
// Both, as a backend is made with them.
platform::DialogTemplates ProgramTemplates();

}  // namespace vx
