#pragma once
// A market-system optimisation dialog whose worker waits where a test (or
// a screenshot) needs the run to stand still, whatever the machine's speed:
// before the engine starts when holdStart is set, and at trial holdAt until
// release is set.
#include <atomic>
#include <chrono>
#include <thread>

#include "dialogs/optimisation_dlg.h"
#include "engine/optimisation.h"

namespace keq::ui::testing {

class HeldOptimisationDlg : public MarketSystemOptimisationDlg {
public:
    using MarketSystemOptimisationDlg::MarketSystemOptimisationDlg;
    ~HeldOptimisationDlg() override
    {
        startRelease = true;
        release = true;
        stopWorker();
    }

    int holdAt = 5;
    std::atomic<bool> holdStart{false};
    std::atomic<bool> startRelease{false};
    std::atomic<int> trials{0};
    std::atomic<bool> release{false};

protected:
    int runEngine() override
    {
        if (holdStart)
            WaitFor(startRelease);
        OptimHooks hooks;
        hooks.beforeTrial = [this] {
            if (++trials == holdAt)
                WaitFor(release);
        };
        // Monte Carlo trials draw the same orders on every run, so whether a
        // trial is feasible does not depend on chance.
        hooks.monteCarlo.workers = 2;
        hooks.monteCarlo.seed = [](int32_t worker) {
            return 4099u + static_cast<uint32_t>(worker);
        };
        OptimHookScope scope(hooks);
        return MarketSystemOptimisationDlg::runEngine();
    }

private:
    static void WaitFor(const std::atomic<bool>& flag)
    {
        while (!flag)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

} // namespace keq::ui::testing
