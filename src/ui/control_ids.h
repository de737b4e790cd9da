#pragma once
// Control numbers of the main dialog (template 102) and the About box (template 100).
namespace vx::ui::ctl {

inline constexpr int kEditComposite = 1000;
inline constexpr int kEditImage1 = 1001;
inline constexpr int kEditImage2 = 1002;
inline constexpr int kBrowseComposite = 1003;
inline constexpr int kBrowseImage1 = 1004;
inline constexpr int kBrowseImage2 = 1005;
inline constexpr int kDisplayComposite = 1006;
inline constexpr int kDisplayFrame1 = 1007;
inline constexpr int kDisplayFrame2 = 1008;
inline constexpr int kDeleteSrc = 1009;
inline constexpr int kWarnOverwrite = 1010;
inline constexpr int kVerifySave = 1011;
inline constexpr int kFuncNone = 1012;
inline constexpr int kFuncDuplicate = 1013;
inline constexpr int kFuncAverage = 1014;
inline constexpr int kFuncInsert = 1015;
inline constexpr int kFuncOverwrite = 1016;
inline constexpr int kExecute = 1017;
inline constexpr int kProgress = 1018;
inline constexpr int kMessages = 1019;
inline constexpr int kAboutVersion = 1021;
inline constexpr int kLabelComposite = 1026;
inline constexpr int kLabelImage1 = 1027;
inline constexpr int kLabelImage2 = 1028;
inline constexpr int kClearComposite = 1032;
inline constexpr int kClearImage2 = 1033;
inline constexpr int kClearImage1 = 1034;
inline constexpr int kLayout = 1035;    // the Layout drop-down
inline constexpr int kSwapEyes = 1036;  // the Swap eyes switch
inline constexpr int kAlign = 1037;     // the Align switch
inline constexpr int kParallax = 1038;  // the Parallax field (the stereo window)
inline constexpr int kHelp = 57670;
inline constexpr int kSaveExit = 57671;

}  // namespace vx::ui::ctl
