#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

namespace vx::platform {

void ExitAtOnce(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace vx::platform
