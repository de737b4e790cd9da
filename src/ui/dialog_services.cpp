#include "ui/dialog_services.h"

namespace vx {

std::string& DialogServices::Name(FrameSlot slot) {
    switch (slot) {
        case kSlotImage1: return image1Name;
        case kSlotImage2: return image2Name;
        default: return compositeName;
    }
}

FunctionMode DialogServices::function() {
    for (int id = ctl::kFuncNone; id <= ctl::kFuncOverwrite; ++id)
        if (IsButtonChecked(id)) return static_cast<FunctionMode>(id - ctl::kFuncNone);
    return kFunctionUnselected;
}

}  // namespace vx
