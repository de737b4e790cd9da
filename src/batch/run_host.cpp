#include "batch/run_host.h"

namespace vx::batch {

std::string& RunHost::Name(ops::FrameSlot slot) {
    switch (slot) {
        case ops::kSlotImage1: return image1Name;
        case ops::kSlotImage2: return image2Name;
        default: return compositeName;
    }
}

ops::JobRequest RunHost::Request(std::string composite, std::string image1, std::string image2, int function) {
    ops::ParallaxSetting parallax;
    std::string text;
    Parallax(parallax, text);
    return {std::move(composite), std::move(image1), std::move(image2), function,
            SaveSwitchOn(SaveSwitch::DeleteSource), SaveSwitchOn(SaveSwitch::WarnOverwrite),
            SaveSwitchOn(SaveSwitch::VerifySave), Layout(), AlignOn(), parallax};
}

void RunHost::PutJobNames(const std::string& composite, const std::string& image1, const std::string& image2) {
    compositeName = composite;
    image1Name = image1;
    image2Name = image2;
    ShowNames();
}

}  // namespace vx::batch
