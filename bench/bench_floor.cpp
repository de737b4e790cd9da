// The floor a job is measured against: the same files read and written row by row, no image held.
//   vx-floor JOB IN1 IN2 OUT          compose (insert, overwrite)
//   vx-floor JOB IN OUT1 OUT2         split (none, duplicate, average)
//   vx-floor read FILE                read a file through, keep nothing
#include <cstdio>
#include <string>

#include "bench_support.h"

using namespace vxbench;

int main(int argc, char** argv) {
    std::string error;
    if (argc == 3 && std::string(argv[1]) == "read") {
        if (StreamRead(argv[2], error)) return 0;
    } else {
        Job job;
        if (argc != 5 || !ParseJob(argv[1], job)) {
            std::fprintf(stderr, "usage: vx-floor insert|overwrite IN1 IN2 OUT | none|duplicate|average IN OUT1 OUT2 | read FILE\n");
            return 2;
        }
        const bool ok = IsCompose(job) ? RunFloorJob(job, argv[2], argv[3], argv[4], "", error)
                                       : RunFloorJob(job, argv[2], "", argv[3], argv[4], error);
        if (ok) return 0;
    }
    std::fprintf(stderr, "vx-floor: %s\n", error.c_str());
    return 1;
}
