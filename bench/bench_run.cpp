// Runs one command and reports, on standard output, its wall time in seconds, its peak resident
// memory in KiB, its minor page faults and its exit status. The command's standard output goes
// to /dev/null; its standard error is passed through.
//   vx-run PROGRAM ARG...
// A child's ru_maxrss starts at its parent's peak when it execs, so the driver (a big Python
// process) does not start the measured programs itself.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: vx-run PROGRAM ARG...\n");
        return 2;
    }
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    if (pid < 0) return 2;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) * 1e-9;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("%.6f %ld %ld %d\n", seconds, usage.ru_maxrss, usage.ru_minflt, code);
    return 0;
}
