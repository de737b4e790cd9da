#include "batch/jobs_ahead.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <system_error>
#include <utility>

#include "image/image_buffer.h"
#include "ops/compose_job.h"
#include "ops/job_outline.h"
#include "ops/split_job.h"
#include "ops/thread_budget.h"
#include "platform/error_box.h"
#include "platform/process.h"
#include "platform/turn_gate.h"

namespace vx::batch {
namespace {

std::atomic<int64_t> g_memoryBudget{0};
std::atomic<long> g_runFromAhead{0};

// Something a job showed, kept until its turn.
struct Event {
    enum class Kind { Message, Progress, Error, Report, Slot, Names, Question };
    explicit Event(Kind k, int n = 0, std::string a = {}, std::string b = {}, std::string c = {})
        : kind(k), number(n), text{std::move(a), std::move(b), std::move(c)} {}
    Kind kind;
    int number;  // the percent; a report's show flag; the slot
    std::string text[3];
    image::ImageBuffer image;                  // a slot's image as shown (its copy, or its size alone)
    const image::ImageBuffer* shown = nullptr;  // or the job's own, shown while the job waits
};

// Whether two sorted lists share a value.
bool Share(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) {
    for (auto i = a.begin(), j = b.begin(); i != a.end() && j != b.end();) {
        if (*i == *j) return true;
        *i < *j ? ++i : ++j;
    }
    return false;
}

void SortUnique(std::vector<uint64_t>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

}  // namespace

// One job worked on ahead of its turn, on a worker thread: the job context it runs on keeps what
// it shows, and its gate holds back every change on disk until its turn. What it shows and
// whether it is in its turn are guarded by its own lock; how it counts among the pool's jobs by
// the pool's.
class AheadJob final : public ops::JobContext, public platform::TurnGate, public platform::ReportKeeper {
public:
    AheadJob(JobsAhead& pool, const JobKey& key) : m_pool(pool), m_key(key) {}

    // --- The worker's thread. Once Work has returned, the job may be gone.
    void Work() {
        {
            const platform::TurnGateScope gate(this);
            const platform::ReportKeeperScope keeper(this);
            const int64_t bytes = ops::PeakBytesOf(m_key.request, m_key.compose, m_pool.m_copiesShown);
            int share;
            {
                std::unique_lock<std::mutex> lock(m_pool.m_mutex);
                share = m_pool.Reserve(*this, bytes, lock);
            }
            if (share > 0) {
                const ops::JobThreadShare threads(share);
                StartRun();
                if (m_key.compose)
                    ops::RunComposeJob(*this, m_key.request);
                else
                    ops::RunSplitJob(*this, m_key.request);
            }
        }
        {
            const std::lock_guard<std::mutex> lock(m_pool.m_mutex);
            m_pool.Finished(*this);
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }

    void SetMessageLine(const std::string& text) override { Post(Event(Event::Kind::Message, 0, text)); }
    void SetProgress(int percent) override { Post(Event(Event::Kind::Progress, percent)); }
    void ErrorBox(const std::string& text) override { Post(Event(Event::Kind::Error, 0, text)); }
    void Keep(int show, const std::string& text) override { Post(Event(Event::Kind::Report, show, text)); }
    void PutJobNames(const std::string& composite, const std::string& image1, const std::string& image2) override {
        Post(Event(Event::Kind::Names, 0, composite, image1, image2));
    }
    bool ShowErrors() override { return m_key.showErrors; }
    bool SlotShown(ops::FrameSlot slot) override { return (m_key.shownSlots >> slot & 1) != 0; }

    // A question is asked in the job's turn, after everything the job showed before it.
    platform::Answer QuestionBox(const std::string& text) override {
        if (!AwaitTurn()) return platform::Answer::Cancel;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!PostAndWait(Event(Event::Kind::Question, 0, text), lock)) return platform::Answer::Cancel;
        return m_answer;
    }

    // For a host that shows its pixels, the image is shown from the job's own block in its turn,
    // and copied before (the job frees its blocks before its turn may come); where no copy can be
    // had, the job waits for its turn. Other hosts are given its size alone.
    void ShowSlotImage(ops::FrameSlot slot, const image::ImageBuffer& image) override {
        Event event(Event::Kind::Slot, slot);
        event.image.width = image.width;
        event.image.height = image.height;
        event.image.bitsPerPixel = image.bitsPerPixel;
        if (image.pixels && m_pool.m_copiesShown) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_inTurn) {
                    event.shown = &image;
                    PostAndWait(std::move(event), lock);
                    return;
                }
            }
            event.image.pixels = platform::PixelBlock::Allocate(static_cast<int64_t>(image.pixels.size()));
            if (!event.image.pixels) {
                if (!AwaitTurn()) return;
                event.shown = &image;
                std::unique_lock<std::mutex> lock(m_mutex);
                PostAndWait(std::move(event), lock);
                return;
            }
            std::memcpy(event.image.pixels.data(), image.pixels.data(), image.pixels.size());
        } else if (image.pixels) {
            event.image.pixels = platform::PixelBlock::Allocate(0);
        }
        Post(std::move(event));
    }

    // Waits for the turn and for everything posted before to be shown.
    bool AwaitTurn() override {
        if (!m_inTurn && !m_cancelled) {
            // Waiting costs no processor: another job may start meanwhile.
            const std::lock_guard<std::mutex> lock(m_pool.m_mutex);
            m_pool.Running(*this, false);
            m_pool.Schedule();
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_inTurn || m_cancelled; });
        m_changed.wait(lock, [this] { return m_executed == m_posted || m_cancelled; });
        return !m_cancelled;
    }

    // --- The run's thread.
    void GiveTurn() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_inTurn = true;
            m_changed.notify_all();
        }
        const std::lock_guard<std::mutex> lock(m_pool.m_mutex);
        m_pool.m_memoryFreed.notify_all();
    }

    void Cancel() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_cancelled = true;
        m_changed.notify_all();
    }

    void AwaitEnd() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_done; });
    }

    // Shows what the job kept and then what it shows in its turn, until it has ended.
    void Serve(ops::JobContext& host) {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return !m_events.empty() || m_done; });
            if (m_events.empty()) return;
            std::deque<Event> batch;
            batch.swap(m_events);
            lock.unlock();
            platform::Answer answer = platform::Answer::Cancel;
            for (Event& event : batch) Make(host, event, answer);
            lock.lock();
            m_answer = answer;
            m_executed += batch.size();
            m_changed.notify_all();
        }
    }

    JobsAhead& m_pool;
    const JobKey m_key;
    // Set under m_mutex, read also by the pool's waits for memory.
    std::atomic<bool> m_inTurn{false};
    std::atomic<bool> m_cancelled{false};
    // Under the pool's lock.
    bool m_running = false;  // counted among the jobs at work
    bool m_ended = false;    // its files are what they will be: later jobs that meet them may start
    int64_t m_reserved = 0;

private:
    void Post(Event&& event) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_cancelled) return;
        m_events.push_back(std::move(event));
        ++m_posted;
        if (m_inTurn) m_changed.notify_all();
    }

    // Posts and waits until the event has been made; false when the job was dropped meanwhile.
    bool PostAndWait(Event&& event, std::unique_lock<std::mutex>& lock) {
        if (m_cancelled) return false;
        m_events.push_back(std::move(event));
        const uint64_t mine = ++m_posted;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_executed >= mine || m_cancelled; });
        return !m_cancelled;
    }

    static void Make(ops::JobContext& host, const Event& event, platform::Answer& answer) {
        switch (event.kind) {
            case Event::Kind::Message: host.SetMessageLine(event.text[0]); break;
            case Event::Kind::Progress: host.SetProgress(event.number); break;
            case Event::Kind::Error: host.ErrorBox(event.text[0]); break;
            case Event::Kind::Report: platform::ReportError(event.number, event.text[0]); break;
            case Event::Kind::Slot:
                host.ShowSlotImage(static_cast<ops::FrameSlot>(event.number), event.shown ? *event.shown : event.image);
                break;
            case Event::Kind::Names: host.PutJobNames(event.text[0], event.text[1], event.text[2]); break;
            case Event::Kind::Question: answer = host.QuestionBox(event.text[0]); break;
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Event> m_events;
    uint64_t m_posted = 0;
    uint64_t m_executed = 0;
    platform::Answer m_answer = platform::Answer::Cancel;
    bool m_done = false;  // Work has returned
};

struct JobsAhead::Entry {
    JobKey key;
    std::vector<uint64_t> touches;  // the identities of every file it may read, write or delete
    std::vector<uint64_t> changes;  // of those it may write or delete
    std::unique_ptr<AheadJob> job;  // once started
    // Whether this job may meet a file that an earlier one changes.
    bool Meets(const Entry& earlier) const { return Share(touches, earlier.changes); }
    bool Ended() const { return job && job->m_ended; }
};

// A thread that works on the pool's jobs one after the other, so that a run of many small jobs
// does not start a thread for each.
struct JobsAhead::Worker {
    std::thread thread;
    std::condition_variable wake;
    AheadJob* job = nullptr;
    bool quit = false;
};

JobsAhead::JobsAhead(int threads, bool copiesShown)
    : m_threads(std::max(threads, 2)),
      m_copiesShown(copiesShown),
      // Jobs that wait for their turn hold their memory and their unnamed files: more of them
      // than there are threads measured no faster.
      m_maxStarted(static_cast<size_t>(std::clamp(threads, 4, 64))),
      m_memoryBudget(g_memoryBudget.load() > 0 ? g_memoryBudget.load() : platform::AvailableMemoryBytes() / 2) {}

JobsAhead::~JobsAhead() {
    Drop();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& worker : m_workers) {
            worker->quit = true;
            worker->wake.notify_all();
        }
    }
    for (auto& worker : m_workers) worker->thread.join();
}

void JobsAhead::SetMemoryBudget(int64_t bytes) { g_memoryBudget = std::max<int64_t>(bytes, 0); }

long JobsAhead::RunFromAheadTotal() { return g_runFromAhead.load(); }

size_t JobsAhead::Room() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const size_t planned = m_maxStarted + static_cast<size_t>(m_threads);
    return planned > m_entries.size() ? planned - m_entries.size() : 0;
}

unsigned JobsAhead::Generation() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_generation;
}

void JobsAhead::Foresee(const JobKey& key) {
    auto entry = std::make_unique<Entry>();
    entry->key = key;
    const ops::JobOutline outline = ops::OutlineOf(key.request, key.compose);
    const auto add = [this](const std::vector<std::string>& names, std::vector<uint64_t>& to) {
        for (const std::string& name : names)
            for (const std::string& identity : platform::FileIdentities(name, m_folders))
                to.push_back(std::hash<std::string>()(identity));
    };
    add(outline.reads, entry->touches);
    add(outline.writes, entry->changes);
    add(outline.deletes, entry->changes);
    entry->touches.insert(entry->touches.end(), entry->changes.begin(), entry->changes.end());
    SortUnique(entry->touches);
    SortUnique(entry->changes);
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(std::move(entry));
    Schedule();
}

bool JobsAhead::RunInTurn(ops::JobContext& host, const JobKey& key) {
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_entries.empty()) return false;
        if (!(m_entries.front()->key == key)) {
            lock.unlock();
            Drop();
            return false;
        }
        m_serving = std::move(m_entries.front());
        m_entries.pop_front();
        if (!m_serving->job) Start(*m_serving);  // in its turn, whatever the counts
        if (!m_serving->job) {                   // no thread could be had: the caller runs it
            m_serving.reset();
            return false;
        }
    }
    AheadJob& job = *m_serving->job;
    job.GiveTurn();
    job.Serve(host);
    bool keepRunning;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        keepRunning = job.KeepRunning();
        m_serving.reset();
        ++g_runFromAhead;
        Schedule();
    }
    if (!keepRunning) host.StopRun();
    return true;
}

void JobsAhead::Drop() {
    std::deque<std::unique_ptr<Entry>> dropped;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_entries);
        ++m_generation;
    }
    for (auto& entry : dropped)
        if (entry->job) entry->job->Cancel();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_memoryFreed.notify_all();
    }
    for (auto& entry : dropped)
        if (entry->job) entry->job->AwaitEnd();
}

void JobsAhead::Schedule() {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_running >= m_threads || m_started >= m_maxStarted) return;
        Entry& entry = *m_entries[i];
        if (entry.job) continue;
        // Not before every earlier job that may change one of its files has ended.
        bool clear = !(m_serving && !m_serving->Ended() && entry.Meets(*m_serving));
        for (size_t j = 0; clear && j < i; ++j) clear = m_entries[j]->Ended() || !entry.Meets(*m_entries[j]);
        if (clear) Start(entry);
    }
}

void JobsAhead::Start(Entry& entry) {
    auto job = std::make_unique<AheadJob>(*this, entry.key);
    if (m_idle.empty()) {
        auto worker = std::make_unique<Worker>();
        Worker* const w = worker.get();
        try {
            worker->thread = std::thread([this, w] { WorkOn(*w); });
        } catch (const std::system_error&) {
            return;  // left to its turn
        }
        m_workers.push_back(std::move(worker));
        m_idle.push_back(w);
    }
    Worker* const worker = m_idle.back();
    m_idle.pop_back();
    worker->job = job.get();
    worker->wake.notify_all();
    job->m_running = true;
    ++m_running;
    ++m_started;
    entry.job = std::move(job);
}

void JobsAhead::WorkOn(Worker& worker) {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        worker.wake.wait(lock, [&] { return worker.job || worker.quit; });
        if (!worker.job) return;
        AheadJob* const job = worker.job;
        lock.unlock();
        job->Work();
        lock.lock();
        worker.job = nullptr;
        m_idle.push_back(&worker);
    }
}

int JobsAhead::Reserve(AheadJob& job, int64_t bytes, std::unique_lock<std::mutex>& lock) {
    const auto fits = [&] { return job.m_cancelled || job.m_inTurn || m_reserved + bytes <= m_memoryBudget; };
    if (!fits()) {
        Running(job, false);
        Schedule();
        m_memoryFreed.wait(lock, fits);
        Running(job, true);
    }
    if (job.m_cancelled) return 0;
    m_reserved += bytes;
    job.m_reserved = bytes;
    // The threads are shared by the jobs that may run together: those foreseen, as many as fit.
    int64_t together = std::min<int64_t>(m_threads, static_cast<int64_t>(m_entries.size()) + (m_serving ? 1 : 0));
    if (bytes > 0) together = std::min<int64_t>(together, std::max<int64_t>(m_memoryBudget / bytes, 1));
    return std::max(1, m_threads / static_cast<int>(std::max<int64_t>(together, 1)));
}

void JobsAhead::Running(AheadJob& job, bool running) {
    if (job.m_running == running) return;
    job.m_running = running;
    m_running += running ? 1 : -1;
}

void JobsAhead::Finished(AheadJob& job) {
    Running(job, false);
    job.m_ended = true;
    --m_started;
    m_reserved -= job.m_reserved;
    job.m_reserved = 0;
    m_memoryFreed.notify_all();
    Schedule();
}

}  // namespace vx::batch
