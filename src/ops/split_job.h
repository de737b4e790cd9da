#pragma once
#include <string>

#include "ui/dialog_services.h"

namespace vx {

// Splits a Composite into its two frames (None, Duplicate or Average), shows the three images,
// saves the frames under the save policy and deletes the Composite on request.
void RunSplitJob(DialogServices& dlg, std::string compositeName, std::string image1Name, std::string image2Name,
                 int function);

}  // namespace vx
