#include "batch/open_files.h"

#include "image/stereo/stereo_source.h"
#include "platform/ascii.h"
#include "platform/file_uri.h"

namespace vx::batch {
namespace {

bool IsCompose(ops::FunctionMode mode) { return mode == ops::kFunctionInsert || mode == ops::kFunctionOverwrite; }

bool IsSplit(ops::FunctionMode mode) {
    return mode == ops::kFunctionNone || mode == ops::kFunctionDuplicate || mode == ops::kFunctionAverage;
}

// The wildcard compose's partner rule: the first "_1." turned into "_2.".
bool IsPartnerOf(const std::string& second, const std::string& first) {
    const std::string lower = platform::LowerAscii(first);
    const size_t at = lower.find("_1.");
    if (at == std::string::npos) return false;
    std::string partner = lower;
    partner[at + 1] = '2';
    return partner == platform::LowerAscii(second);
}

void Name(RunHost& dlg, ops::FrameSlot slot, const std::string& path) {
    dlg.Name(slot) = path;
    dlg.SetDisplaySwitch(slot, true);
}

}  // namespace

bool IsCompositeName(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return dot >= nameStart + 2 && path[dot - 2] == '_' && platform::LowerAsciiChar(path[dot - 1]) == 'c';
}

void OpenFileArguments(RunHost& dlg, const std::vector<std::string>& arguments) {
    std::vector<std::string> paths;
    for (const std::string& argument : arguments) {
        std::string path;
        if (!platform::FileArgumentPath(argument, path)) {
            dlg.ErrorBox("'" + argument + "' does not name a file on this machine");
            return;
        }
        if (path.size() > ops::kMaxNameLength) {
            dlg.ErrorBox("'" + path + "' is longer than the " + std::to_string(ops::kMaxNameLength) +
                         " characters a name field holds");
            return;
        }
        paths.push_back(std::move(path));
    }
    if (paths.empty()) return;
    if (paths.size() > 2) {
        dlg.ErrorBox("Open one file or one pair of frames at a time (" + std::to_string(paths.size()) +
                     " files were given)");
        return;
    }

    bool compose = false, split = false;
    if (paths.size() == 2) {
        if (IsPartnerOf(paths[0], paths[1])) std::swap(paths[0], paths[1]);
        Name(dlg, ops::kSlotImage1, paths[0]);
        Name(dlg, ops::kSlotImage2, paths[1]);
        compose = true;
    } else if (paths[0].find('*') == std::string::npos && image::stereo::StereoKindOfFile(paths[0]) != image::stereo::StereoKind::None) {
        // Both frames name the source: Image 1 shows its left eye, Image 2 its right one. (A
        // wildcard stays Image 1's alone: each stereo source it matches is a compose of its own.)
        Name(dlg, ops::kSlotImage1, paths[0]);
        Name(dlg, ops::kSlotImage2, paths[0]);
        compose = true;
    } else if (IsCompositeName(paths[0])) {
        Name(dlg, ops::kSlotComposite, paths[0]);
        split = true;
    } else {
        Name(dlg, ops::kSlotImage1, paths[0]);
    }
    if (compose && !IsCompose(dlg.function())) dlg.SelectFunction(ops::kFunctionInsert);
    if (split && !IsSplit(dlg.function())) dlg.SelectFunction(ops::kFunctionNone);
    dlg.ShowNames();
}

}  // namespace vx::batch
