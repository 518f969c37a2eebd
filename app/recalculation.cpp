#include "app/recalculation.h"

#include <QCoreApplication>
#include <thread>

#include "engine/market_system.h"
#include "framework/posted_messages.h"
#include "portfolio/portfolio.h"

namespace keq::app {

int RecalculateMarketSystem(MarketSystem& ms, int& sizingError)
{
    ms.cancel = 0;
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

int RecalculatePortfolio(Portfolio& portfolio, int& sizingError)
{
    portfolio.combined.cancel = 0;
    int32_t error = 0;
    const int result = portfolio.Simulate(error);
    sizingError = error;
    return result;
}

void RunRecalculation(QObject* context, std::atomic<int32_t>& busy, int tradeCount,
                      std::function<void()> work, std::function<void()> done)
{
    if (tradeCount <= kForegroundRecalcTrades) {
        work();
        done();
        return;
    }
    busy = 1;
    QPointer<QObject> guard(context);
    std::thread([guard, &busy, work = std::move(work), done = std::move(done)]() mutable {
        work();
        // The document refuses to close while busy, so `busy` outlives us.
        ui::Post(qApp, [guard, &busy, done = std::move(done)] {
            busy = 0;
            if (guard)
                done();
        });
    }).detach();
}

} // namespace keq::app
