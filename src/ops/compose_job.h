#pragma once
#include <string>

#include "ops/job_context.h"

namespace vx::ops {

// Builds a Composite from Image 1 and Image 2 (Insert or Overwrite), shows the three images, saves
// the Composite under the save policy and deletes the sources on request. The names arrive
// upper-cased. The outcome reaches the caller only through ctx.m_keepRunning.
void RunComposeJob(JobContext& ctx, const JobRequest& request);

}  // namespace vx::ops
