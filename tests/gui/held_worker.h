#pragma once
// The views' worker held by a test, so that each key or click comes at a
// known step of the work, whatever the machine's speed.
#include <functional>
#include <thread>

#include "app/document_views.h"

namespace keq::test {

// Holds the next work the views start on a worker (a recalculation of a
// long list, a Monte Carlo run) until the test lets it go, on a thread of
// its own (release) or here (runHere); later work starts as usual. Work
// still held at the end runs here, while the document still stands.
class HeldWorker {
public:
    HeldWorker() : saved_(app::ChartWorkerStarter())
    {
        app::ChartWorkerStarter() = [this](std::function<void()> work) {
            if (taken_)
                return saved_(std::move(work));
            taken_ = true;
            work_ = std::move(work);
            return true;
        };
    }
    ~HeldWorker()
    {
        app::ChartWorkerStarter() = saved_;
        runHere();
    }
    bool held() const { return bool(work_); }
    void release()
    {
        if (work_)
            std::thread(std::move(work_)).detach();
        work_ = nullptr;
    }
    // Runs the work to its end here; its end reaches the window later.
    void runHere()
    {
        if (work_)
            work_();
        work_ = nullptr;
    }

private:
    app::WorkerStarter saved_;
    bool taken_ = false;
    std::function<void()> work_;
};

} // namespace keq::test
