#include "app/recalculation.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <thread>

#include "engine/market_system.h"
#include "framework/posted_messages.h"
#include "portfolio/portfolio.h"

namespace keq::app {

int RecalculateMarketSystem(MarketSystem& ms, int& sizingError)
{
    ms.cancel = 0;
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
    portfolio.combined.cancel = 0;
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
                      std::function<void()> work, std::function<void()> done)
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
    std::thread([context = QPointer<QObject>(context), &busy, guarded = std::move(guarded),
                 done = std::move(done)]() mutable {
        guarded();
        // The document refuses to close while busy, so `busy` outlives the
        // run; the reset and the result go back to the GUI thread.
        ui::Post(qApp, [context, &busy, done = std::move(done)] {
            busy = 0;
            if (context)
                done();
        });
    }).detach();
    return false;
}

} // namespace keq::app
