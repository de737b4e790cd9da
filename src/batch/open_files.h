#pragma once
// Files named on the command line, as a file manager opens them with the program ("Open with"):
// arguments that are paths from the root or file: URIs, not option tokens.
//
//   one file      Image 1; a stereo source (MPO, JPS, PNS) is Image 1 and Image 2 both, so
//                 that Execute composes its eyes and both frame windows show them; a name with
//                 _C before its extension is a Composite and goes to the Composite field
//   two files     Image 1 and Image 2 (NAME_2.EXT given before NAME_1.EXT is taken in its order)
//
// The slots given a name get their display switch on. A compose or a split the names call for
// is selected when the function is not one already (Insert, or None). Options on the same command
// line are applied afterwards and override all of it.
#include <string>
#include <vector>

#include "batch/run_host.h"

namespace vx::batch {

// Puts the files named by the arguments (each one that platform::IsFileArgument takes) into the
// name fields. An argument that names no local file, a name too long for a field, or more than
// two files is reported in the error box and leaves the fields as they were.
void OpenFileArguments(RunHost& dlg, const std::vector<std::string>& arguments);

// Whether a file's name holds _C (any case) just before its extension: the name a compose gives
// its Composite.
bool IsCompositeName(const std::string& path);

}  // namespace vx::batch
