/*
 * Generates random trade results from summary statistics and writes them into a market system as
 * undated trades. Each trade is a win or a loss by comparing a 15-bit random number with the
 * winning percentage, and its size is drawn uniformly from a band made by MakeDrawBand. Side keeps
 * a running mean and redraws high values while a cut band would push that mean above the average.
 * ApplyGeneratedTrades replaces or extends the sequence, makes sure the trades file layout has
 * profit/loss and size columns, and marks the analysis results stale.
 */
#include "dialogs/tools/core/trade_generator.h"

#include <string>

#include "platform/message_box.h"

#include <cmath>

#include "engine/market_system.h"

namespace keq::tools {

int CrtLcg15::Next()
{
    // A linear congruential step. Bits 16..30 of the new state are returned, so values run
    // 0..32767.
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
}

DrawBand MakeDrawBand(double average, double largest)
{
    DrawBand b;
    const double d = largest - average;
    double low;
    // The band is centred on the average. Example: average 100 and largest 150 give 50..150. When
    // it would dip below zero (average 100, largest 300), it is cut at 0, giving 0..300, whose
    // midpoint lies above the average.
    if (d > average) {
        b.cut = true;
        low = 0.0;
    } else {
        low = average - d;
    }
    b.start = std::fmin(low, largest);
    b.width = std::fabs(largest - low);
    return b;
}

namespace {

struct Side {
    DrawBand band;
    double average = 0.0;
    double mean = 0.0;
    int count = 0;

    double Draw(Random15& rng)
    {
        double v = 0.0;
        int draws = 0;
        do {
            const int u = rng.Next();
            v = band.width * (u / 32767.0) + band.start;
            ++draws;
        } while (band.cut && mean > average && v > average && draws < kMaxDrawsPerTrade);
        mean = (count * mean + v) / (count + 1);
        ++count;
        return v;
    }
};

} // namespace

bool GenerateTradeResults(TradeStatistics& stats, Random15& rng, std::vector<double>& out,
                          const std::atomic<int>* cancel, const std::function<void(int)>& progress)
{
    // Signs are dropped so the statistics may be typed as negatives. Losses are negated when they
    // are stored.
    stats.averageWin = std::fabs(stats.averageWin);
    stats.largestWin = std::fabs(stats.largestWin);
    stats.averageLoss = std::fabs(stats.averageLoss);
    stats.largestLoss = std::fabs(stats.largestLoss);
    Side win{MakeDrawBand(stats.averageWin, stats.largestWin), stats.averageWin};
    Side loss{MakeDrawBand(stats.averageLoss, stats.largestLoss), stats.averageLoss};
    // Example: 60% winners gives a threshold of 19660.8, so draws 0..19660 are wins, about 60% of
    // the 32768 values.
    const double threshold = stats.percentWinners / 100.0 * 32768.0;

    out.clear();
    out.reserve(static_cast<std::size_t>(std::max(stats.count, 0)));
    for (int i = 0; i < stats.count; ++i) {
        // Cancel and progress are polled every 1024 trades. Cancelling returns false with the
        // values drawn so far left in out.
        if ((i & 1023) == 0 && i > 0) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return false;
            if (progress)
                progress(i);
        }
        const int r = rng.Next();
        if (threshold > r)
            out.push_back(win.Draw(rng));
        else
            out.push_back(-loss.Draw(rng));
    }
    if (progress)
        progress(stats.count);
    return true;
}

bool AppendColumnCode(TextFileFmt& layout, int32_t code)
{
    // A layout that already has the column needs nothing added. A full layout leaves the column
    // out and tells the user, and the caller then still continues.
    if (layout.HasColumn(code))
        return true;
    if (layout.columnCount >= TextFileFmt::kMaxColumns) {
        PlatformMessageBox("KEQ",
                           std::string("The layout of the trades file already has ") +
                               std::to_string(TextFileFmt::kMaxColumns) + " columns, so the " +
                               ColumnCodeLabel(code) +
                               " column cannot be added: its values will not be written to the "
                               "trades file.",
                           MbOk, MbIconExclamation);
        return false;
    }
    layout.columnCodes[static_cast<size_t>(layout.columnCount)] = code;
    layout.columnCount += 1;
    return true;
}

bool ApplyGeneratedTrades(MarketSystem& system, const std::vector<double>& values, int size,
                          int append)
{
    Sequence& seq = system.sequence;
    // This is read before Reset changes the counts.
    const bool hadNothing = seq.tradeCount < 1 && seq.riskCount < 1;
    const int n = static_cast<int>(values.size());
    const int a = append ? 1 : 0;
    // An emptied list would also lose the system's name and locales.
    const std::string name = system.name;
    const Lcid account = system.accountLcid;
    const Lcid file = system.fileLcid;
    system.Reset(1, a, a, 0, 1, a ? n + seq.tradeCount : n);
    system.name = name;
    system.accountLcid = account;
    system.fileLcid = file;
    const OleDate none;
    for (double v : values)
        seq.AddTrade(v, 1, 0.0, size, 0.0, 0, none, 0.0, 0, none, 0.0, 0, 0, std::string(), 0.0,
                     1.0, TradeRegular);
    // Generated trades carry no dates, so the sequence is marked neither chronological nor dated.
    seq.chronological = 0;
    seq.dateStatus = 0;
    AppendColumnCode(system.tradesFileFormat, ColProfitLoss);
    AppendColumnCode(system.tradesFileFormat, ColSize);
    system.tradesUnsaved = 1;
    // The trades have changed, so earlier Monte Carlo, runs-test, t-test and method results no
    // longer describe them.
    system.analysis.monteCarloValid = 0;
    system.analysis.runsTestDone = 0;
    system.analysis.tTestDone = 0;
    system.ResetMethodResults(999);
    // True only when the system held no trades and no risks before the call.
    return hadNothing;
}

} // namespace keq::tools
