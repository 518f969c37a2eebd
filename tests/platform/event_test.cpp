/*
 * Tests Event, a signal that is either auto-reset (a successful wait consumes it) or manual-reset
 * (it stays set until reset), and the WaitForAny and WaitForAll helpers that wait on a list of
 * events. Single-threaded cases pin down the return values and which signals each wait consumes.
 * Threaded cases check that waits wake when another thread sets an event, that an auto-reset
 * signal wakes exactly one waiter, and that a worker-slot pool built on WaitForAny never hands one
 * slot to two jobs at once.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace keq {
namespace {

// A nonzero timeout, so a wait that should fail has to block and time out, not only poll with 0.
constexpr int64_t kShortMs = 20;

// Spins with yield until the condition holds; there is no timeout, so a condition that never holds
// hangs the test instead of failing it.
void WaitUntil(const std::function<bool()>& condition)
{
    while (!condition())
        std::this_thread::yield();
}

TEST(Event, AutoAndManualResetSemantics)
{
    // firstWait is the expected result of a zero-timeout poll right after construction, and
    // secondWait of a timed wait after that poll. For "auto, set" they are true then false because
    // the first poll consumes the initial signal.
    struct Case {
        const char* name;
        bool manual;
        bool initiallySet;
        bool firstWait;
        bool secondWait;
    };
    const Case cases[] = {
        {"auto, clear", false, false, false, false},
        {"auto, set", false, true, true, false},
        {"manual, clear", true, false, false, false},
        {"manual, set", true, true, true, true},
    };
    for (const auto& c : cases) {
        Event e(c.manual, c.initiallySet);
        EXPECT_EQ(e.wait(0), c.firstWait) << c.name;
        EXPECT_EQ(e.wait(kShortMs), c.secondWait) << c.name;
        e.set();
        e.set(); // setting twice is still one signal
        EXPECT_TRUE(e.wait(0)) << c.name;
        // A second poll after the signal: a manual event is still set, so true; an auto event was
        // consumed by the poll above, so false.
        EXPECT_EQ(e.wait(0), c.manual) << c.name;
        e.reset();
        EXPECT_FALSE(e.wait(0)) << c.name;
        EXPECT_FALSE(e.isSet()) << c.name;
    }
}

// The sleep makes it likely that the set comes after the infinite wait has begun, so the wake-up
// path is tested and not only a pre-set event.
TEST(Event, WaitReturnsWhenAnotherThreadSets)
{
    Event e;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        e.set();
    });
    EXPECT_TRUE(e.wait(kWaitInfinite));
    setter.join();
    // A default-constructed Event behaves as auto-reset: the woken wait consumed the signal.
    EXPECT_FALSE(e.isSet());
}

TEST(Event, AutoResetReleasesExactlyOneWaiterPerSignal)
{
    Event e;
    constexpr int kWaiters = 4, kSignals = 20;
    std::atomic<int> released{0};
    std::atomic<bool> stop{false};
    std::atomic<int> exited{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
        waiters.emplace_back([&] {
            // A waiter leaves the loop only after a successful wait that sees stop, so each one
            // needs one more signal to exit.
            while (e.wait(kWaitInfinite) && !stop)
                ++released;
            ++exited;
        });
    }
    for (int k = 1; k <= kSignals; ++k) {
        e.set();
        // Waits for the k-th release, then checks that no more than one waiter was released by
        // this one signal.
        WaitUntil([&] { return released.load() >= k; });
        EXPECT_EQ(released.load(), k);
    }
    // Gives any extra wake-up time to show up as a count above kSignals.
    std::this_thread::sleep_for(std::chrono::milliseconds(kShortMs));
    EXPECT_EQ(released.load(), kSignals);
    EXPECT_FALSE(e.isSet());

    stop = true;
    // Each auto-reset set wakes at most one waiter, so sets are repeated until every waiter has
    // woken, seen stop and exited.
    while (exited.load() < kWaiters) {
        e.set();
        std::this_thread::yield();
    }
    for (auto& w : waiters)
        w.join();
}

TEST(Event, ManualResetReleasesEveryWaiter)
{
    // Manual-reset: a thread that starts waiting after the set still returns true, because the
    // signal stays set.
    Event e(true);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (e.wait(kWaitInfinite))
                ++released;
        });
    e.set();
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(released.load(), 4);
    EXPECT_TRUE(e.isSet());
}

TEST(WaitForAny, ReturnsTheLowestSignalledAndConsumesOnlyIt)
{
    Event a, b(true), c;
    std::vector<Event*> all = {&a, &b, &c};
    // Nothing is set, so both a poll and a timed wait give -1.
    EXPECT_EQ(WaitForAny(all, 0), -1);
    EXPECT_EQ(WaitForAny(all, kShortMs), -1);

    c.set();
    b.set();
    // c at index 2 is also set, but the lowest signalled index wins and c is left untouched.
    EXPECT_EQ(WaitForAny(all, 0), 1); // manual: stays set
    EXPECT_EQ(WaitForAny(all, 0), 1);
    b.reset();
    EXPECT_EQ(WaitForAny(all, 0), 2); // auto: consumed
    EXPECT_EQ(WaitForAny(all, 0), -1);
    EXPECT_FALSE(a.isSet());

    // An empty list has nothing to signal and gives -1.
    EXPECT_EQ(WaitForAny(std::vector<Event*>{}, 0), -1);
}

TEST(WaitForAny, WakesWhenAnyEventIsSetElsewhere)
{
    Event a, b, c;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        c.set();
    });
    EXPECT_EQ(WaitForAny({&a, &b, &c}, kWaitInfinite), 2);
    setter.join();
    EXPECT_FALSE(c.isSet());
}

TEST(WaitForAll, NeedsEverySignalAtOnceAndConsumesNothingBefore)
{
    Event a, b(true), c;
    a.set();
    b.set();
    // c is unset, so the wait fails; a (auto-reset) must not have been consumed while checking.
    EXPECT_FALSE(WaitForAll({&a, &b, &c}, 0));
    EXPECT_FALSE(WaitForAll({&a, &b, &c}, kShortMs));
    EXPECT_TRUE(a.isSet()); // a failed wait leaves the others signalled
    EXPECT_TRUE(b.isSet());

    c.set();
    // Now all three are set: the auto-reset a and c are consumed together, the manual b stays set.
    EXPECT_TRUE(WaitForAll({&a, &b, &c}, 0));
    EXPECT_FALSE(a.isSet());
    EXPECT_TRUE(b.isSet());
    EXPECT_FALSE(c.isSet());

    // An empty list is satisfied at once.
    EXPECT_TRUE(WaitForAll(std::vector<Event*>{}, 0));
}

TEST(WaitForAll, WakesWhenTheLastEventIsSet)
{
    constexpr int kCount = 6;
    // The events live behind unique_ptr so the raw pointers in ptrs stay valid while the vector
    // grows.
    std::vector<std::unique_ptr<Event>> events;
    std::vector<Event*> ptrs;
    for (int i = 0; i < kCount; ++i) {
        events.push_back(std::make_unique<Event>());
        ptrs.push_back(events.back().get());
    }
    std::vector<std::thread> workers;
    for (int i = 0; i < kCount; ++i)
        workers.emplace_back([&, i] { events[i]->set(); });
    EXPECT_TRUE(WaitForAll(ptrs, kWaitInfinite));
    for (auto& w : workers)
        w.join();
    for (Event* e : ptrs)
        EXPECT_FALSE(e->isSet());
}

// The worker-slot pattern of the analyses: an auto-reset event per slot,
// signalled while the slot is free; a job takes the first free slot and
// frees it when done. No slot may ever serve two jobs at once.
TEST(WaitForAny, WorkerSlotsAreNeverSharedConcurrently)
{
    constexpr int kSlots = 3, kJobs = 300;
    std::vector<std::unique_ptr<Event>> slots;
    std::vector<Event*> ptrs;
    for (int i = 0; i < kSlots; ++i) {
        // Each slot starts signalled, meaning free; the main thread takes one by consuming its
        // signal in WaitForAny.
        slots.push_back(std::make_unique<Event>(false, true));
        ptrs.push_back(slots.back().get());
    }
    std::atomic<int> busy[kSlots] = {};
    std::atomic<int> clashes{0}, done{0};
    std::vector<std::thread> jobs;
    for (int j = 0; j < kJobs; ++j) {
        const int slot = WaitForAny(ptrs, kWaitInfinite);
        ASSERT_GE(slot, 0);
        jobs.emplace_back([&, slot] {
            // fetch_add returns the previous count, so any nonzero value means another job held
            // this slot at the same time.
            if (busy[slot].fetch_add(1) != 0)
                ++clashes;
            std::this_thread::yield();
            busy[slot].fetch_sub(1);
            ++done;
            // The slot is signalled free only after its busy count is back to zero, so the next
            // job given this slot cannot overlap this one.
            slots[slot]->set();
        });
    }
    for (auto& t : jobs)
        t.join();
    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(done.load(), kJobs);
    // Every job has returned its slot, so all three are signalled and this wait succeeds (and
    // consumes them).
    EXPECT_TRUE(WaitForAll(ptrs, 0)); // every slot is free again
}

} // namespace
} // namespace keq
