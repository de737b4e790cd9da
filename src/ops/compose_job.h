#pragma once
#include <string>

#include "ui/dialog_services.h"

namespace vx {

// Builds a Composite from Image 1 and Image 2 (Insert or Overwrite), shows the three images, saves
// the Composite under the save policy and deletes the sources on request. The names arrive
// upper-cased. The outcome reaches the caller only through dlg.m_keepRunning.
void RunComposeJob(DialogServices& dlg, std::string compositeName, std::string image1Name, std::string image2Name,
                   int function);

}  // namespace vx
