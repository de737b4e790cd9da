#pragma once
// The jobs of a run of many that are worked on ahead of their turn. The run goes on one job after
// the other as before, and tells this object which jobs it foresees next; each of those is started
// on one of the run's worker threads as soon as its files meet no file that a job before it may
// write or delete, a thread is free and its memory fits. Such a job reads, builds and codes at once, and
// writes its files unnamed; what it would show (the message line, the progress, error boxes, the
// displays, the names in the fields) is kept. When the run reaches the job, and it is the one
// foreseen, what it kept is shown in order and the job goes on in its turn: its files take their
// names, its questions are asked and its sources are deleted only then, with everything it showed
// before already shown. A job that is not reached (the run stopped, or went another way) is
// dropped with all it made: nothing of it is shown, no file of it takes a name.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ops/job_context.h"
#include "platform/fs.h"

namespace vx::batch {

// What tells one job of a run from another: the request, compose or split, whether error
// boxes are shown, and which slots' displays are seen (bit 1 << slot, see SlotShown).
struct JobKey {
    ops::JobRequest request;
    bool compose = true;
    bool showErrors = true;
    int shownSlots = 7;
    bool operator==(const JobKey&) const = default;
};

class AheadJob;

class JobsAhead {
public:
    // threads: the process's thread budget, shared by the jobs and their own workers (at least 2:
    // with 1 a run works on one job at a time). copiesShown: the host shows the images' pixels,
    // so an image a job shows ahead of its turn is copied until it is shown.
    JobsAhead(int threads, bool copiesShown);
    ~JobsAhead();  // drops what is left
    JobsAhead(const JobsAhead&) = delete;
    JobsAhead& operator=(const JobsAhead&) = delete;

    // How many more jobs the run may foresee now.
    size_t Room();
    // Appends the next job the run foresees.
    void Foresee(const JobKey& key);
    // Runs the job of key in its turn on host: true when it was the next job foreseen (what it did
    // ahead is shown first, then it goes on). False when no job was foreseen, or another (then
    // every job foreseen is dropped): the caller runs the job itself.
    bool RunInTurn(ops::JobContext& host, const JobKey& key);
    // Drops every job foreseen: their work is abandoned and nothing they made is kept.
    void Drop();
    // Changes each time jobs foreseen are dropped: the run then foresees anew from where it is.
    unsigned Generation();
    // How many jobs of all runs so far ran in their turn after being foreseen (for the tests and
    // the benchmarks).
    static long RunFromAheadTotal();

    // The memory that the jobs worked on ahead may take together (0: the default, half the memory
    // available when the run starts). The next job always goes on, whatever it takes.
    static void SetMemoryBudget(int64_t bytes);

private:
    friend class AheadJob;
    struct Entry;
    struct Worker;

    // Under m_mutex.
    void Schedule();
    void Start(Entry& entry);
    int Reserve(AheadJob& job, int64_t bytes, std::unique_lock<std::mutex>& lock);
    void Running(AheadJob& job, bool running);
    void Finished(AheadJob& job);
    // A worker's thread: the jobs it is given, one after the other, until the pool ends.
    void WorkOn(Worker& worker);

    const int m_threads;
    const bool m_copiesShown;
    const size_t m_maxStarted;
    const int64_t m_memoryBudget;
    std::mutex m_mutex;  // the entries, the counts, the workers
    std::condition_variable m_memoryFreed;
    std::deque<std::unique_ptr<Entry>> m_entries;  // foreseen, in their order
    std::unique_ptr<Entry> m_serving;              // the job in its turn
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<Worker*> m_idle;
    int m_running = 0;     // jobs at work, not waiting
    size_t m_started = 0;  // started and not ended
    int64_t m_reserved = 0;
    unsigned m_generation = 0;
    platform::FolderCache m_folders;  // of the files of the jobs foreseen (the run's thread only)
};

}  // namespace vx::batch
