#pragma once
// The period part of the statistics pass over a chronological trade list:
// the trading-period lengths, the annual, monthly, weekly and daily tables of
// the all-trades record, the monthly tables the long and short records use
// for their ratios, and the monthly Sharpe and Sortino ratios.
//
// Monthly return of row k, with e_{-1} = E the starting equity:
//   r_k = (endEquity_k - addWith_k - e_{k-1}) x 100 / e_{k-1}   (0 when e_{k-1} <= 0)
// Sharpe  = (mean(r) - rf) / sd(r)                 (sd with divisor n - 1)
//           sd = 0: 100 for mean > 0, -100 for mean < 0, else 0
// Sortino = mean(r) x 0.01 / dd,  dd = sqrt(sum(min(0, r_k / 100)^2) / rows)
//           dd = 0: 100 for mean > 0, else 0
// rf is the monthly risk-free rate in percent; nothing is annualised. The
// Sharpe value of a year row is the same formula over twelve calendar-month
// slots (January first), months without a return counting as 0.
//
// The object lives for one pass: the statistics pass builds it, calls Begin
// before its trade loop, AddPosition for every taken trade and every entry
// that is not a regular trade (MomentSettled for any other position that
// settles its moment), then Finish and FinishSides. Emptying a table
// keeps its storage, so a pass on records that held tables as long before
// allocates nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/market_system.h"

namespace keq {

// Running figures of the current row of one period table.
struct PeriodAccumulator {
    double trades = 0.0;      // taken trades
    double wins = 0.0;        // taken trades with a result above 0
    double grossProfit = 0.0; // additions and withdrawals excluded
    double grossLoss = 0.0;
    double addWith = 0.0; // net additions (+) and withdrawals (-)
    double addWithSincePeak = 0.0;
    double peak = 0.0; // equity peak inside the period
    double maxDD = 0.0;
    double maxDDPct = 0.0;

    void Clear(double peakEquity);
    // Books a position with result a that leaves the account at equity q.
    // A drawdown is measured as peak + additions since the peak - q, so
    // additions and withdrawals neither open nor deepen one.
    void Add(double a, bool taken, bool isAddWith, double q);
    // The figures of a finished period into `row` (period end untouched):
    //   winPct = wins x 100 / trades (0 without trades)
    //   profitFactor = grossProfit / |grossLoss|, 100 with no loss, 0 with no profit
    void CloseRow(PeriodRes& row, double endEquity) const;
};

class PeriodTables {
public:
    // The long and short records always receive the period lengths; their
    // monthly tables and ratios are kept only with `withSides`.
    PeriodTables(const MarketSystem& system, PerfStats& all, PerfStats& longStats,
                 PerfStats& shortStats, bool withSides);

    // Keeps only the monthly tables and the ratios they give; the daily,
    // weekly and annual tables stay empty. For runs that read no table (a
    // Monte Carlo worker's): no value of the records depends on them.
    void MonthlyOnly() { monthlyOnly_ = true; }

    // Trading-period lengths (metrics 73 to 77; 74 to 77 also for the
    // sides) and the first row of every table. Rows are added as the
    // booked positions reach later periods, so the tables end up holding
    // exactly the periods from the start of the range to the last exit.
    void Begin();

    // One booked position: exit date, net result a, equity h before and q
    // after it, whether q holds its moment (false while a later exit of the
    // same moment is still to settle it, q then being the equity before the
    // moment), and the side equities before it. An addition or withdrawal
    // joins the drawdown's additions since the peak when its moment
    // settles, so that it never reads as a gain or a loss.
    void AddPosition(const OleDate& exit, double a, double h, double q, bool taken, bool isAddWith,
                     bool settles, double longEquity, double shortEquity);
    // A position that is not booked settles its moment at equity q: the
    // additions and withdrawals booked before it in that moment join the
    // drawdown's, and the moment's rows measure their peak and drawdown at q,
    // which no booked position of the moment carried.
    void MomentSettled(const OleDate& exit, double q);
    // An addition or withdrawal booked into a side's equity (side 0 long,
    // 1 short), which its monthly returns leave out.
    void AddSideAddWith(int side, double amount);

    // Closes the last rows (or empties every table when nothing was booked)
    // and sets Sharpe (57) and Sortino (54) of the all-trades record. The
    // monthly returns go into scratch[offset..], which grows to hold them.
    void Finish(double finalEquity, double longEquity, double shortEquity,
                std::vector<double>& scratch, std::size_t offset);
    // Sharpe and Sortino of each side that took trades (0 for the others),
    // then empties the side tables. Scratch as for Finish.
    void FinishSides(bool longHasTrades, bool shortHasTrades, std::vector<double>& scratch,
                     std::size_t offset);

    // Sharpe and Sortino of a monthly table as in the header comment;
    // `returns` holds one double per row.
    static void MonthlyRatios(const std::vector<PeriodRes>& rows, double startEquity,
                              double riskFreeRate, double* returns, double& sharpe,
                              double& sortino);
    // Lengths of the trading period from `first` (the start of the range)
    // to `last` (the last exit): the total in days, and the day count
    // (whole hours, after half a second of rounding away from zero) in
    // days, years of 365.25 days, months of a twelfth of that, and weeks
    // plus one (metrics 73 to 77).
    struct TradingPeriod {
        double total = 0.0;
        double days = 0.0;
        double years = 0.0;
        double months = 0.0;
        double weeks = 0.0;
    };
    static TradingPeriod TradingPeriodOf(const OleDate& first, const OleDate& last);
    // Sharpe value of a year's twelve monthly returns.
    static double YearSharpe(const std::array<double, 12>& slots, double riskFreeRate);

private:
    PeriodRes& DayRow();
    PeriodRes& WeekRow();
    PeriodRes& MonthRow(PerfStats& stats, int64_t index);
    PeriodRes& YearRow(int64_t index);
    double NextBoundary(double day) const;
    void CloseDay(const OleDate& periodEnd, double endEquity);
    void CloseWeek(const OleDate& periodEnd, double endEquity);
    void CloseMonth(int32_t monthsPassed, double endEquity, double longEquity, double shortEquity);
    void CloseYear(int32_t yearsPassed, double endEquity);
    void EmptyTables();

    const MarketSystem& system_;
    PerfStats& all_;
    PerfStats* sides_[2]; // null without sides
    PerfStats* sideRecords_[2];
    double startEquity_ = 0.0;
    double riskFreeRate_ = 0.0;
    OleDate first_;         // F: the start of the range
    int32_t firstYear_ = 0; // calendar year and month of F
    int32_t firstMonth_ = 1;
    PeriodState counter_;       // fed F and then the dates that can change a period
    double lastDay_ = 0.0;      // midnight of the last date fed or skipped
    double nextBoundary_ = 0.0; // first midnight on which the counter can see more
    int64_t dayRow_ = 0, weekRow_ = 0, monthRow_ = 0, yearRow_ = 0;
    PeriodAccumulator day_, week_, month_, year_;
    double sideAddWith_[2] = {0.0, 0.0};
    // Booked additions of a moment not yet settled. The tables keep their
    // own: an addition without a usable exit date is booked in none of them.
    double addWithPending_ = 0.0;
    OleDate dayReference_; // midnight of the current day row
    OleDate weekStart_;    // the Sunday that starts the current week row
    double monthStartEquity_ = 0.0;
    std::array<double, 12> monthSlots_{};
    bool anyBooked_ = false;
    bool active_ = false; // F is a usable date
    bool monthlyOnly_ = false;
    OleDate lastBookedExit_; // the exit of the last position booked
};

} // namespace keq
