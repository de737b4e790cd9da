#pragma once
// The folder that holds the settings file: $VELLAMORIX_CONFIG_DIR when set and not empty; else
// $XDG_CONFIG_HOME/vellamorix when that is an absolute path; else $HOME/.config/vellamorix.
// Missing folders are created with mode 0700.
#include <string>

namespace vx::platform {

// False when the folder can't be determined or created; error then says why.
bool SettingsFolder(std::string& folder, std::string& error);

}  // namespace vx::platform
