#include <gtest/gtest.h>

#include "image/format_registry.h"

namespace vx {
namespace {

TEST(HasSupportedExtension, IsUpperCaseAndWhole) {
    struct Case { const char* name; int expected; } cases[] = {
        {"A.TGA", 1}, {"A.JPG", 1}, {"A.BMP", 1}, {"A.jpg", 0}, {"A.JPEG", 0}, {"FILE", 0}, {"DIR.TGA/FILE", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CFormatRegistry::HasSupportedExtension(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace vx
