// Placeholder until the jobs land.
#include "ops/compose_job.h"
#include "ops/split_job.h"

namespace vx {
void RunComposeJob(DialogServices&, std::string, std::string, std::string, int) {}
void RunSplitJob(DialogServices&, std::string, std::string, std::string, int) {}
}  // namespace vx
