#include "app/recalculation.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <memory>

#include "engine/market_system.h"
#include "framework/posted_messages.h"
#include "portfolio/portfolio.h"

namespace keq::app {

int RecalculateMarketSystem(MarketSystem& ms, int& sizingError)
{
    // The passes below read the same per-unit results of the trades.
    struct KeptResults {
        MarketSystem& ms;
        explicit KeptResults(MarketSystem& system) : ms(system) { ms.KeepDataUnitResults(true); }
        ~KeptResults() { ms.KeepDataUnitResults(false); }
    } kept(ms);
    ms.CalcLargestLoss();
    ms.CalcKellyAndOptimalF();
    ms.SetDefaultStartingEquity();
    int32_t error = 0;
    const int result = ms.CalcEquity(error);
    sizingError = error;
    ms.analysis.TestAverageTrade();
    ms.RunDependencyAnalysis();
    return result;
}

int RecalculatePortfolio(Portfolio& portfolio, int& sizingError, bool memberStatistics)
{
    // Kelly Formula and Optimal f follow each member's own trades, whatever
    // their parameter source.
    portfolio.RefreshKellyParameters();
    int32_t error = 0;
    const int result = portfolio.Simulate(error, memberStatistics);
    sizingError = error;
    portfolio.RunDependencyAnalysis();
    portfolio.combined.analysis.TestAverageTrade();
    portfolio.CalcCorrelations();
    return result;
}

bool RunRecalculation(QObject* context, std::atomic<int32_t>& busy, int tradeCount,
                      std::function<void()> work, std::function<void()> done,
                      const std::function<bool(std::function<void()>)>& startWorker)
{
    // An engine failure ends this recalculation, never the program.
    auto guarded = [work = std::move(work)] {
        try {
            work();
            return true;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "KEQ: recalculation failed: %s\n", e.what());
            return false;
        }
    };
    if (tradeCount <= kForegroundRecalcTrades) {
        guarded();
        done();
        return true;
    }
    busy = 1;
    struct Job {
        std::function<bool()> work;
        std::function<void()> done;
    };
    auto job = std::make_shared<Job>(Job{std::move(guarded), std::move(done)});
    const bool started = startWorker([context = QPointer<QObject>(context), &busy, job] {
        job->work();
        // The document refuses to close while busy, so `busy` outlives the
        // run; the reset and the result go back to the GUI thread.
        ui::Post(qApp, [context, &busy, job] {
            busy = 0;
            if (context)
                job->done();
        });
    });
    if (started)
        return false;
    // Without a thread the work is done here rather than not at all.
    busy = 0;
    job->work();
    job->done();
    return true;
}

} // namespace keq::app
