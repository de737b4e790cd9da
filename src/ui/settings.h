#pragma once
// The settings file, Vellamorix.ini in the settings folder: three header lines kept byte for
// byte, the main dialog's and the three display windows' positions ("left top", one line each),
// then one keyword a line for each display switch, save switch and function that is on. The main
// dialog reads it in its initialisation (CMainDlg::LoadSettings, which makes a new file when
// there is none) and writes it back on Save & Exit (CMainDlg::SaveSettings); both live in
// settings.cpp with the rules below.
#include <cstdint>
#include <string>

#include "platform/geometry.h"

namespace vx::ui {

// The settings file's path in the settings folder.
std::string SettingsPath(const std::string& folder);

// The placement rule: the inclusive rectangle clamped to the work area's right and bottom edges,
// then a left or top below 0 moved to 1 (0 is kept). Result as a window rectangle (right and
// bottom exclusive).
platform::Rect PlaceRect(int64_t left, int64_t top, int64_t right, int64_t bottom, const platform::Rect& workArea);

}  // namespace vx::ui
