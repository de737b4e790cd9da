#pragma once
#include <string>

#include "ops/job_context.h"

namespace vx::ops {

// Splits a Composite into its two frames (None, Duplicate or Average), shows the three images,
// saves the frames under the save policy and deletes the Composite on request.
void RunSplitJob(JobContext& ctx, const JobRequest& request);

}  // namespace vx::ops
