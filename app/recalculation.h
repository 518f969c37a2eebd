#pragma once
// Recalculation of a document's analysis off the GUI thread when it is
// long: a small list is recalculated at once (well within a frame), a long
// one on a worker while the system is marked busy, with the result posted
// back to the GUI thread.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>

namespace keq {
class MarketSystem;
class Portfolio;
} // namespace keq

namespace keq::app {

// Trades above which the work goes to a worker thread.
inline constexpr int kForegroundRecalcTrades = 20000;

// The steps of a market-system recalculation: largest loss, Kelly and
// optimal f, default starting equity, the equity run, the t-test of the
// average trade and the dependency analysis. Returns CalcEquity's result;
// the caller clears the cancel flag before it starts the work, so that Esc
// at any time after that stops it (ms.cutShort then tells).
int RecalculateMarketSystem(MarketSystem& ms, int& sizingError);
// The steps of a portfolio recalculation: the members' Kelly and optimal f,
// the simulation, the runs test of the combined trades, the t-test of the
// average trade and the correlations. Returns Simulate's result.
// `memberStatistics`: the members' statistics even while the portfolio is
// marked busy (see Portfolio::Simulate).
int RecalculatePortfolio(Portfolio& portfolio, int& sizingError, bool memberStatistics = false);

// Runs `work` at once or on a worker that `startWorker` starts (marking
// `busy` meanwhile), then `done` on the GUI thread in `context`'s thread
// unless context is gone. True when the run is over (done has run), false
// while a worker runs it. Where no worker can be started, the work runs at
// once.
bool RunRecalculation(QObject* context, std::atomic<int32_t>& busy, int tradeCount,
                      std::function<void()> work, std::function<void()> done,
                      const std::function<bool(std::function<void()>)>& startWorker);

} // namespace keq::app
