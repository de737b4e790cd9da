#pragma once
// What a job will do, told from its request before it runs: the names it will show in the fields,
// the files it may read, write and delete, and about how much memory it takes. A run that works
// on several jobs at once uses it to keep a job that meets another's files waiting for its turn
// (so the file sets err on the side of too many), and to foresee the names a command file's next
// lines start from.
#include <cstdint>
#include <string>
#include <vector>

#include "ops/job_context.h"

namespace vx::ops {

struct JobOutline {
    // Whether the job puts names in the fields, and which (derived ones included).
    bool showsNames = false;
    std::string names[3];
    // Whether the job ends without a try at its files (a name missing or refused): it stops a run.
    bool stops = false;
    std::vector<std::string> reads;
    std::vector<std::string> writes;   // every name an output may take
    std::vector<std::string> deletes;  // with Delete Src on
};

// The outline of a compose job (compose) or a split job on request. Looks at no file's content
// but a JPEG-named Image 1's, to tell a stereo source by its content as the job does.
JobOutline OutlineOf(const JobRequest& request, bool compose);

// About the most memory the job takes at once, from its files' headers: the frames, the
// Composite and the coded file, and with copiesShown as much again for the copies of the images
// shown that are kept until they are shown. 0 when a header can't be read (the job fails early).
int64_t PeakBytesOf(const JobRequest& request, bool compose, bool copiesShown);

}  // namespace vx::ops
