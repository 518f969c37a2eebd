#include "platform/event.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace keq {

// One thread blocked in a wait; it registers with every event it waits on,
// and set() wakes it to look again.
struct EventWaiter {
    std::condition_variable cv;
};

namespace {

// One mutex for the state of every event: a wait on several events must see
// and consume them atomically, and the critical sections are a few loads.
std::mutex& EventMutex()
{
    static std::mutex m;
    return m;
}

using Clock = std::chrono::steady_clock;

// Longer timeouts (decades) wait without limit rather than overflow the clock.
constexpr int64_t kLongestTimedWaitMs = int64_t{1} << 40;

} // namespace

struct EventWaitAccess {
    static bool& signalled(Event& e) { return e.signalled_; }
    static std::vector<EventWaiter*>& waiters(Event& e) { return e.waiters_; }

    // Blocks until `ready` (called under the lock) returns true or the
    // timeout passes; returns the last result of `ready`.
    template <class Ready>
    static bool Wait(std::span<Event* const> events, int64_t timeoutMs, Ready ready)
    {
        std::unique_lock lock(EventMutex());
        if (ready())
            return true;
        if (timeoutMs == 0)
            return false;
        EventWaiter self;
        for (Event* e : events)
            e->waiters_.push_back(&self);
        bool ok;
        if (timeoutMs < 0 || timeoutMs > kLongestTimedWaitMs) {
            self.cv.wait(lock, ready);
            ok = true;
        } else {
            const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
            ok = self.cv.wait_until(lock, deadline, ready);
        }
        for (Event* e : events) {
            auto& w = e->waiters_;
            const auto it = std::find(w.begin(), w.end(), &self);
            if (it != w.end())
                w.erase(it);
        }
        return ok;
    }
};

Event::Event(bool manualReset, bool initiallySet) : manual_(manualReset), signalled_(initiallySet)
{
}

Event::~Event()
{
    // Destroying an event that a thread still waits on is a caller error.
    assert(waiters_.empty());
}

void Event::set()
{
    std::lock_guard lock(EventMutex());
    signalled_ = true;
    // Every registered waiter looks again: one of them may be waiting for
    // all of a set and leave this event for another waiter to consume.
    for (EventWaiter* w : waiters_)
        w->cv.notify_one();
}

void Event::reset()
{
    std::lock_guard lock(EventMutex());
    signalled_ = false;
}

bool Event::isSet() const
{
    std::lock_guard lock(EventMutex());
    return signalled_;
}

bool Event::wait(int64_t timeoutMs)
{
    Event* self = this;
    return EventWaitAccess::Wait(std::span<Event* const>(&self, 1), timeoutMs, [this] {
        if (!signalled_)
            return false;
        if (!manual_)
            signalled_ = false;
        return true;
    });
}

int WaitForAny(std::span<Event* const> events, int64_t timeoutMs)
{
    if (events.empty())
        return -1;
    int index = -1;
    const bool ok = EventWaitAccess::Wait(events, timeoutMs, [&] {
        for (size_t i = 0; i < events.size(); ++i) {
            Event& e = *events[i];
            if (EventWaitAccess::signalled(e)) {
                if (!e.isManualReset())
                    EventWaitAccess::signalled(e) = false;
                index = static_cast<int>(i);
                return true;
            }
        }
        return false;
    });
    return ok ? index : -1;
}

int WaitForAny(std::initializer_list<Event*> events, int64_t timeoutMs)
{
    return WaitForAny(std::span<Event* const>(events.begin(), events.size()), timeoutMs);
}

bool WaitForAll(std::span<Event* const> events, int64_t timeoutMs)
{
    return EventWaitAccess::Wait(events, timeoutMs, [&] {
        for (Event* e : events)
            if (!EventWaitAccess::signalled(*e))
                return false;
        for (Event* e : events)
            if (!e->isManualReset())
                EventWaitAccess::signalled(*e) = false;
        return true;
    });
}

bool WaitForAll(std::initializer_list<Event*> events, int64_t timeoutMs)
{
    return WaitForAll(std::span<Event* const>(events.begin(), events.size()), timeoutMs);
}

} // namespace keq
