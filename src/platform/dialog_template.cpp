#include "platform/dialog_template.h"

#include <cmath>

namespace vx::platform {

int DialogUnitsToPixelsX(int units) { return static_cast<int>(std::lround(units * 1.5)); }
int DialogUnitsToPixelsY(int units) { return static_cast<int>(std::lround(units * 1.625)); }

}  // namespace vx::platform
