#pragma once
// The program's dialog templates (res/*.def) as data for the backend.
#include "platform/dialog_template.h"

namespace vx::ui {

const platform::DialogTemplate& MainDialogTemplate();    // 102
const platform::DialogTemplate& FrameDisplayTemplate();  // 129
const platform::DialogTemplate& AboutBoxTemplate();      // 100
// All three, as a backend is made with them.
platform::DialogTemplates ProgramTemplates();

// String `id` of the program's string table (res/strings.def); empty when there is none.
const char* ProgramString(int id);

}  // namespace vx::ui
