#pragma once
// The answer to a question box, the one answer every layer speaks of.
namespace vx::platform {

enum class Answer { Yes, No, Cancel };

}  // namespace vx::platform
