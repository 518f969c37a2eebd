#pragma once
// Events in the manner of the threads the analyses were designed around:
// an auto-reset event releases exactly one wait and clears itself; a
// manual-reset event stays signalled, releasing every wait, until reset().
// WaitForAny and WaitForAll wait on several events at once; a timeout is in
// milliseconds, kWaitInfinite (or any negative value) waits without limit
// and 0 only tests.
//
// Waiting for all takes the events together: no auto-reset event is consumed
// until every one is signalled at the same moment.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace keq {

constexpr int64_t kWaitInfinite = -1;

struct EventWaiter;
struct EventWaitAccess;

class Event {
public:
    explicit Event(bool manualReset = false, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // True when the event was signalled within the timeout (an auto-reset
    // event is then cleared again); false on timeout.
    bool wait(int64_t timeoutMs = kWaitInfinite);

    bool isManualReset() const { return manual_; }
    // A snapshot; another thread may change it at once.
    bool isSet() const;

private:
    friend struct EventWaitAccess;
    const bool manual_;
    bool signalled_;                    // guarded by the shared event mutex
    std::vector<EventWaiter*> waiters_; // likewise
};

// Index of the lowest-numbered signalled event (consuming it when it is
// auto-reset), or -1 on timeout or when the list is empty.
int WaitForAny(std::span<Event* const> events, int64_t timeoutMs);
int WaitForAny(std::initializer_list<Event*> events, int64_t timeoutMs);
// True once all events are signalled together (the auto-reset ones are then
// cleared); false on timeout. An empty list is satisfied at once.
bool WaitForAll(std::span<Event* const> events, int64_t timeoutMs);
bool WaitForAll(std::initializer_list<Event*> events, int64_t timeoutMs);

} // namespace keq
