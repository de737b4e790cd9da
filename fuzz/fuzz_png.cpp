// Fuzz target: a file named in.png read through the format registry.
#include "fuzz/reader_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return vx::fuzz::ReadThroughRegistry(data, size, "PNG");
}
