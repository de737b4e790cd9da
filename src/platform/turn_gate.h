#pragma once
// Work done ahead of its turn. A run of many jobs may start a job before the jobs in front of it
// have ended; such a job reads and computes at once, but changes nothing on disk before its turn:
// its saves write their new files unnamed and give them their names, and its deletions happen,
// only once its thread's gate lets them through. The gate belongs to the job's own thread; the
// job's helper threads only read and code into memory, and never save.
namespace vx::platform {

class TurnGate {
public:
    virtual ~TurnGate() = default;
    // Waits until the work of the thread may change what is on disk: true then, false when it
    // never may (the work was abandoned, and what it made is to be dropped).
    virtual bool AwaitTurn() = 0;
};

// Gives the current thread a gate while it lives (nullptr: none).
class TurnGateScope {
public:
    explicit TurnGateScope(TurnGate* gate);
    ~TurnGateScope();
    TurnGateScope(const TurnGateScope&) = delete;
    TurnGateScope& operator=(const TurnGateScope&) = delete;

private:
    TurnGate* m_previous;
};

// The current thread's gate's answer; true at once on a thread without one.
bool AwaitTurn();
// Whether the current thread has a gate (works ahead of its turn until AwaitTurn says otherwise).
bool HasTurnGate();

}  // namespace vx::platform
