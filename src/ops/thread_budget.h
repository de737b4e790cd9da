#pragma once
// How many threads one job may use. 1 runs every step of a job on the job's own thread.
namespace vx::ops {

// The largest budget taken from the environment.
inline constexpr int kMaxJobThreads = 64;

// VELLAMORIX_THREADS when it holds a whole number from 1 to kMaxJobThreads, else the number of
// processors the process may run on (its affinity mask); a value that is set but not such a
// number is said in one line on standard error. Read from the environment once, the first time
// it is asked for; later changes to the environment do not count.
int JobThreadBudget();

// The process's budget, whatever share the current thread's jobs have: for choices that must not
// depend on how a run shares the threads out (the bytes of a file).
int ProcessThreadBudget();

// The budget a VELLAMORIX_THREADS text asks for, or fallback when text is missing or is not a
// whole number from 1 to kMaxJobThreads.
int ParseThreadBudget(const char* text, int fallback);

// Sets the budget for the rest of the process (values below 1 count as 1).
void SetJobThreadBudget(int threads);

// The budget of the jobs that run on the current thread while it lives: a run that works on
// several jobs at once gives each its share of the process's budget (values below 1 count as 1).
class JobThreadShare {
public:
    explicit JobThreadShare(int threads);
    ~JobThreadShare();
    JobThreadShare(const JobThreadShare&) = delete;
    JobThreadShare& operator=(const JobThreadShare&) = delete;

private:
    int m_previous;
};

}  // namespace vx::ops
