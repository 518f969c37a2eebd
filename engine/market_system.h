#pragma once
// One trading system as every analysis sees it: its trades, its settings and
// stored results, the link to its trade file, and every per-trade and
// per-point series that the equity run and the statistics pass produce.
// Monte Carlo workers, the optimiser and the portfolio run on copies, so
// all run state lives inside the object.
//
// Indexing. n = the order length of the trade list; position p (0..n-1)
// takes the stored trade order[p]. Per-trade series are indexed by position
// and hold N elements, point series hold N + 1: point 0 is the start, point
// p + 1 the state after the exit of position p. N is set by Reset (normally
// the number of stored trades) and by the copy operations; the equity run
// never resizes them. Every accessor checks the index against the real size
// of the series it reads, so a stale point count never reads outside it.
//
// Threads. One thread uses a system at a time, except for the busy, cancel
// and save-best flags (written by the user-interface thread while a worker
// polls them) and the optimisation progress (written by the optimiser,
// read by its dialog through OptimProgressSnapshot).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/analysis.h"
#include "engine/series_stats.h"
#include "engine/trade_event.h"
#include "platform/event.h"
#include "platform/locale_info.h"
#include "platform/ole_date.h"
#include "trades/sequence.h"
#include "trades/text_file_fmt.h"
#include "trades/trade_list_target.h"

namespace keq {

class Archive;
class FastTrial;

// Where the system was in the calendar when a periodic rule (or the
// statistics pass) last looked, and how far the last date moved it.
struct PeriodState {
    int32_t lastDayOfYear = 0;
    int32_t lastWeek = 0;
    int32_t lastMonth = 0;
    int32_t lastQuarter = 0;
    int32_t lastYear = 0;
    int32_t newDay = 0; // outputs of the last CountPeriodChanges
    int32_t weeks = 0;
    int32_t months = 0;
    int32_t quarters = 0;
    int32_t years = 0;
};

// Progress of a running position-sizing optimisation, as its dialog shows it.
struct OptimProgress {
    int32_t iteration = 0;         // evaluation or round number
    int32_t window = 0;            // walk-forward windows completed; 0 when not walking forward
    double currentParameter = 0.0; // last trial
    double bestParameter = 0.0;    // best feasible so far (whole units for Fixed Size)
    double currentValue = 0.0;
    double bestValue = 0.0;
    double currentDrawdown = 0.0; // maximum % drawdown of the last trial
    double bestDrawdown = 0.0;
    OleDate startTime;
    OleDate lastUpdateTime;
    OleDateSpan elapsed;
    OleDateSpan remaining;     // estimated
    double currentWidth = 0.0; // width of the adaptive interval at the last update
    double firstWidth = 0.0;   // width at the reference time
    OleDate referenceTime;
    int32_t estimateValid = 0;
    int32_t referenceSet = 0;
};

// The trade-file readers ask their target for the file locale through
// fileLcid(); a market system keeps that locale in a field of the same name,
// so it answers through this one indirection instead.
// What the sizing and the costs read of a stored trade record, copied once
// by the walks that size the same trades over and over (a portfolio's Monte
// Carlo samples and optimiser candidates): the fields keep the record's
// values, so every product worked out from them is the record's own.
struct TradeFacts {
    double entryPrice = 0.0;
    double currencyConv = 1.0;
    double atr = 0.0;
    int32_t hasEntryPrice = 0;
    int32_t hasAtr = 0;
    int32_t tradeType = TradeRegular;

    static TradeFacts Of(const Trade& t)
    {
        return {t.entryPrice, t.currencyConv, t.atr, t.hasEntryPrice, t.hasAtr, t.tradeType};
    }
};

class TradeFileLocaleSource : public TradeListTarget {
public:
    Lcid fileLcid() const final { return tradeFileLcid(); }

protected:
    virtual Lcid tradeFileLcid() const = 0;
};

class MarketSystem : public TradeFileLocaleSource {
public:
    // Empty trades, default settings, empty series, name "NA", trade file
    // path "Undef", the empty trade-file layout, every flag 0, reload
    // interval 0, current date 0. Owners still call Reset with no trades on
    // a new system, which sets both locale ids to the user's default.
    MarketSystem();
    // A system on which a run gives the same results as on `other`: link,
    // layout, locales, trades, settings with stored optimisation results,
    // point count, name, combined, busy and cancel flags, largest loss and
    // drawdown per unit, and (when the order is not empty) the Monte Carlo
    // curves. The result series are sized for the trade list's capacity C
    // (C + 1 points, C trades) and zero-filled. Status text, result code,
    // save-best and path-re-based flags, run state, optimisation progress,
    // the trade-number map and the closing positions are not copied; the
    // caches start empty.
    MarketSystem(const MarketSystem& other);
    // As the copy constructor; the fields it does not copy keep their own
    // values, except the trade-number map and the closing positions, which
    // are emptied.
    MarketSystem& operator=(const MarketSystem& other);
    ~MarketSystem() override;

    // Afterwards: with resizeTrades the trade list has N slots (trades and
    // risks kept as asked, Sequence::Resize); with resetAnalysis the
    // settings and results are reset (the user's settings kept with
    // keepSettings); the series hold N + 1 points and N trades, zero-filled.
    // N < 1 leaves no series, point count 0, name "NA", combined, busy,
    // cancel and save-best 0 and both locale ids the user's default. The
    // trade-number map, the closing positions and the caches are empty.
    void Reset(int32_t resizeTrades, int32_t keepTrades, int32_t keepRisks, int32_t resetAnalysis,
               int32_t keepSettings, int32_t N);

    // Appends other's trades (Sequence::Append) when it has any: the
    // combined flag is kept or taken from other, busy and cancel are
    // cleared and the series are sized for the new capacity.
    void AppendTrades(const MarketSystem& other);
    // As AppendTrades with each of `others` in turn, building the list and
    // sizing the series once.
    void AppendTradesOf(std::span<const MarketSystem* const> others);

    // Clears the has-result flag of both stored optimisation records of
    // `method` (0..16), or of all 17 methods for 999; other values do nothing.
    void ResetMethodResults(int32_t method);

    // Per-position caches for profit/loss and risk given as percentages of
    // equity, converted against a running equity E that starts at the
    // starting equity. For position p with pct = its profit/loss field:
    //   entry price e' = e x cf given, |e'| > 0:
    //       per unit = pct/100 x e', units = size > 0 ? size : [E / |e'|]
    //   else exit price x' = x x cf given, |x'| > 0, d = pct/100 x dir + 1 > 0:
    //       ref = |x'| / d, per unit = pct/100 x ref, units = size > 0 ? size : [E / ref]
    //   else size > 0: per unit = pct/100 x E / size, units = size
    //   else units 0, profit = pct/100 x E (no per-unit value)
    // cached profit = units x per unit; cached risk = risk given ? risk/100 x E : 0;
    // then E += NetTradeProfit(p, units, per unit, 0), or the cached profit
    // without a per-unit value. [.] truncates toward zero.
    void BuildTradeCache();
    void FreeTradeCache();

    // ---- trade results and costs -------------------------------------
    // The raw result of the trade at position p (stored trade 0 when p has
    // no order entry): profit and risk in money, the units the data imply,
    // the per-unit values and what could not be determined. `equity` is
    // used only by an Add/With Pct entry (profit = pct/100 x equity). Every
    // output is written. Builds the caches first when the inputs are
    // percentages and the caches are not valid.
    //   given value (P/L given, not both prices with profit from prices):
    //       profit = P/L (or the cache), units = size, default size, or on
    //       stocks/forex [S / converted entry]; profit per unit = profit / units
    //   from prices: profit = profit per unit = (x' - e') x dir (x point value
    //       on futures; a direction other than -1 counts as long)
    // A unit count below 1 that no fallback can fill marks the units
    // undefined, and in the given-value case the profit too.
    void ComputeTradeResult(int32_t p, double equity, double& profit, double& risk, int32_t& units,
                            double& profitPerUnit, double& riskPerUnit, int32_t& profitUndefined,
                            int32_t& riskUndefined, int32_t& unitsUndefined,
                            int32_t& profitFromPrices, int32_t& riskFromPrices);

    // Net result of the trade at position p sized at u units with x per unit:
    //   net = u x x - deductions
    // A cost in money is c per trade or u x c per unit; a cost in percent is
    //   c / 100 x f x u,  f = (futures: point value, or 1 when not positive) x P
    // where P is `price` when usePrice is set, else the trade's converted
    // entry price (no percent cost without one); percent costs are the same
    // for either per-trade basis, since f x u is the whole trade's value.
    // A cost charged per side counts twice. With fromPrices the commission
    // is deducted, and the slippage unless prices include it; without it
    // both are deducted unless the results include costs. Both costs are
    // reported whether deducted or not. A cost, fee, addition or withdrawal
    // returns x unchanged. A position outside the order (the next trade of
    // the sizing dialogs) counts as a regular trade without prices.
    // `facts`, ComputePositionSize's and LimitPositionSize's too: those of
    // the stored trade at position p, kept by the caller; null reads them
    // from the record.
    double NetTradeProfit(int32_t p, int32_t units, double profitPerUnit, int32_t fromPrices,
                          double price, int32_t usePrice, double& slippage, double& commission,
                          const TradeFacts* facts = nullptr) const;
    double NetTradeProfit(int32_t p, int32_t units, double profitPerUnit, int32_t fromPrices,
                          const TradeFacts* facts = nullptr) const;

    // The per-unit results of every trade from its data alone, exactly as
    // ComputeTradeResult(p, 0, ...) and NetTradeProfit give them, for the
    // passes over all trades (largest loss, Kelly and optimal f, risk of
    // ruin). For each position p of the order whose trade is Regular
    // (regularOnly) or not an addition or withdrawal (otherwise):
    //   profitPerUnit[p] = the profit per unit
    //   netPerUnit[p]    = NetTradeProfit(p, u, profit per unit, from prices) / u
    // with u the units the data imply, or 1 when they are undefined. Either
    // output may be null; other positions are left as they are.
    void DataUnitResults(bool regularOnly, double* profitPerUnit, double* netPerUnit);
    // While on, DataUnitResults works the results out once and hands the
    // same ones to every later call, for passes that run one after another
    // on unchanged trades, order and settings (a recalculation: largest
    // loss, Kelly and optimal f, then the statistics of the run). A change
    // of the starting equity (which sizes some trades) or of the order's
    // length works them out afresh; percent inputs are never kept. Off
    // forgets them.
    void KeepDataUnitResults(bool on);

    // Stores a risk of riskPerUnit (times the trade's units when they are
    // known) on the trade at position p; its risk-given flag follows |r| > 0
    // and the risk entries grow to cover the trade.
    void SetTradeRisk(int32_t p, double riskPerUnit);

    // Inserts one withdrawal entry ("Period WD") at the end of every week,
    // month, quarter or year between the first entry and the last exit,
    // unless an identical entry exists (which then only gets its generated
    // flag back). Returns 1 when anything was inserted. Needs the setting
    // on and chronological trades. The caller resizes the series.
    int32_t AddPeriodicWithdrawals();

    // ---- accessors (0, or the stated fallback, outside the series) ----
    double GetEquityAt(int32_t k) const; // point k, k < point count
    int32_t GetUnitsAt(int32_t p) const; // position p
    double GetDrawdown(int32_t k) const; // point k, k < point count
    double GetPercentDrawdown(int32_t k) const;
    double GetTradeParameter(int32_t p) const;
    double GetTradeProfit(int32_t p) const;
    // Point date k; past the last point (or before the first) the nearest
    // point's date; the current date and time when there are no points.
    OleDate GetTradeDate(int32_t k) const;
    // Equity at `date` on the curve through the points (d_k, e_k):
    //   e_k + (e_{k+1} - e_k) / (d_{k+1} - d_k) x (date - d_k)
    // with k the last point before the date (at most the second to last),
    // extrapolating beyond the ends; slope 0 for equal dates. Undated
    // trades: undated = 1 and 0. With a single point its equity, none 0.
    double GetEquityAtDate(const OleDate& date, int32_t& undated) const;
    // The point nearest `date` by bisection of the point dates (stopping
    // once the bracket is narrower than 2^-23 days); at equal distance the
    // earlier point with tieToEarlier, else the later. Through the
    // trade-number map point k > 0 becomes map[k-1] + 1. 0 without points.
    int32_t FindTradeAtDate(const OleDate& date, int32_t tieToEarlier) const;
    // 1-based combined position of the member's n-th trade: n itself
    // without a map, 0 for n < 1, map[n-1] + 1; past the map its last entry.
    double GetPortfolioPosition(int32_t n) const;

    // The progress block, whole, for the dialog's timer and the optimiser.
    OptimProgress OptimProgressSnapshot() const;
    void StoreOptimProgress(const OptimProgress& progress);

    // ---- position sizing and limits ------------------------------------
    // Parameters 1-3 of `method` for position p: the user's values, the
    // all-trades optimum, or the walk-forward record's per-trade value of
    // the stored trade at p (the last trade for p beyond the list). A
    // non-Regular trade, or one without a walk-forward value (-9999, or no
    // entry for it in the record), gets skip = 1.
    void GetPSParameters(int32_t p, int32_t method, double& p1, double& p2, double& p3,
                         int32_t& skip) const;
    // Size of the trade at p (a double; callers truncate): the method's base
    // size b (e.g. Fixed Risk: p1 % x E / |risk per unit|), then
    //   size = min(L, b + crossover + dependency adjustment), 0 when <= 0 or
    //   skipped, rounded down to whole units,
    // then the fixed size below an equity level and the minimum size.
    // errorCode 4/5/6: risk, entry price or ATR missing. Rewrites the rule
    // adjustments and flags; Fixed Ratio steps the level state.
    double ComputePositionSize(int32_t p, int32_t lastExit, int32_t method, double riskPerUnit,
                               double equity, int32_t applyCrossover, int32_t applyDependency,
                               int32_t& errorCode, int32_t skip, double p1, double p2, double p3,
                               double startingEquity, int32_t& fixedSizeDone, double price,
                               double atr, int32_t dataUnits, const TradeFacts* facts = nullptr);
    // Caps units by the margin the free equity buys,
    //   cap = (equity - totalMargin) / margin per unit,
    // the size limit and whole units; 0 when the open-position limit is full
    // or the total margin would pass the margin limit. A taken trade counts
    // as open. Returns the trade's margin and adds it and the position value
    // to the totals.
    double LimitPositionSize(double& totalMargin, double& totalValue, double& positionValue,
                             int32_t p, double equity, int32_t& units, double price,
                             double& marginPerUnit, const TradeFacts* facts = nullptr);
    // Largest gross loss per unit (times the unit size) of the Regular trades.
    void CalcLargestLoss();
    // From the net per-unit results g: the drawdown per unit of all entries,
    // Kelly % = ((R + 1) W - 1) x 100 / R (never below 0) and the optimal f %
    // maximising TWR(f) = prod (1 + f g / |largest loss|) of Regular trades,
    // stored as the parameters of methods 6 and 7.
    void CalcKellyAndOptimalF();
    // Without a starting equity: ceil((margin per unit + drawdown per unit)
    // x the largest trade size).
    void SetDefaultStartingEquity();
    // Fixed-ratio state at the start of a pass, from the Fixed Ratio
    // parameters of the first Regular trade in time (a leading deposit, fee
    // or withdrawal has none): level N = [p2], upper threshold
    // U = startingEquity + p1 x p2, lower threshold D = U - p1 x p2 x p3.
    void InitFixedRatioState(double startingEquity);
    // Units (and margin) of a trade after the last one under the current
    // method, rules and limits, continuing from the last run's state without
    // changing it; leaves the rule adjustments and flags of that trade.
    int32_t GetNextTradeSize(double riskPerUnit, double equity, double price, double atr,
                             double& margin);

    // ---- trade rules ----------------------------------------------------
    // Each rule check leaves a set skip alone and returns; the caller clears
    // the adjustment and the rule's flag before the call. lastExit is the
    // position of the most recently closed trade (0 before any), baseSize the
    // method's size; units-based changes are multiplied by the unit size
    // when trading in units.
    // Crossover: compares c = first-pass point a+1, a = min(lastExit, n-1),
    // with its moving average (strictly); the stop rule sets skip and the
    // crossover-stop flag, else increase gives +baseSize x pct / 100 and
    // decrease (replacing it) -baseSize x pct / 100.
    // Dependency: the first rule type, then a second loss rule (4, 7, 8, 9)
    // whose adjustment replaces the first's, then plus the periodic rules.
    void CheckCrossoverRule(int32_t lastExit, double baseSize, double& adjustment, int32_t& skip);
    void CheckDependencyRule(double equity, int32_t lastExit, double baseSize, double& adjustment,
                             int32_t& skip);
    // Before every main pass: with a periodic rule on and chronological
    // trades, current date = firstDate, both bases = equity, both rules
    // inactive and both period states primed with firstDate.
    void InitProfitLossRules(const OleDate& firstDate, double equity);
    // Periodic profit and loss rules for the trade entered at the current
    // date; adjustment = the sum of both rules' changes (0 when skip is set).
    void ApplyProfitLossRules(double equity, double baseSize, double& adjustment, int32_t skip);
    // Calendar steps from the state's last date to `date` (weeks start on
    // Sunday), then date becomes the last date. Chronological lists only.
    void CountPeriodChanges(const OleDate& date, PeriodState& state) const;

    // ---- equity run and statistics ----------------------------------------
    // Walks the trades in time (entries before exits at equal times), sizes
    // each at its entry, books it at its exit, fills every per-trade and
    // point series except the drawdowns, then runs ComputeStatistics.
    // Returns 1 done (also when stopped by the cancel flag: cutShort tells),
    // 0 no trades, -1 stopped with the equity below 0, -2 stopped at a
    // trade whose profit is undefined. sizingError: the last nonzero sizing
    // error code (4, 5 or 6), else 0. Allocates nothing once its buffers
    // have grown to the trade count.
    int32_t CalcEquity(int32_t& sizingError);
    void ComputeStatistics(int32_t longShort);
    // Marks a Monte Carlo worker's copy, of which only the equity curve and
    // the all-trades statistics' values are read after each run: its
    // statistics passes leave out the long and short records and the daily,
    // weekly and annual tables, which no value of the all-trades record
    // reads. With `orderOnly` only the order of the trades changes between
    // its runs (Sequence::Randomize), and the runs also reuse what depends on
    // the time slots or on each stored trade alone (the walk's event order,
    // the point dates, the trades' per-unit data results), worked out at the
    // first run. Turning it on or off forgets what was kept; a copy starts
    // with it off.
    void SetMonteCarloRuns(bool on, bool orderOnly = true);
    double CalcRiskOfRuin(int32_t direction);

    // ---- Monte Carlo, optimisation, runs test ---------------------------------
    int32_t RunMonteCarlo();
    int32_t OptimizePositionSizing();
    int32_t OptimizeParameter(double& parameter, double& value, double& drawdown);
    int32_t FindFeasibleRange(double& low, double& high);
    int32_t ExhaustiveSearch(double& parameter, double& value, double& drawdown);
    double EvaluateObjective(double parameter, double& drawdown);
    void StoreOptimResult(double bestParameter, const std::vector<double>& windowOptima,
                          double bestValue, const std::vector<double>& windowValues,
                          double bestDrawdown, const std::vector<double>& windowDrawdowns);
    void ResetOptimProgress();
    void RecordOptimProgress(int32_t iteration, int32_t window, double parameter, double low,
                             double high, double value, double drawdown, int32_t total,
                             int32_t estimate);
    void RunDependencyAnalysis();
    void RunsTest(int32_t first, int32_t count, int32_t& dependency, double& confidence,
                  int32_t& runs, int32_t& winRuns, int32_t& lossRuns, double& avgWinRun,
                  double& avgLossRun) const;

    // ---- document and trade file ------------------------------------------
    // The market-system record of a document, in the layout of the
    // archive's object schema (the document version). Storing writes the
    // trades back to their file first when needed and returns
    // kDocumentRead, or kDocumentTradesNotStored (the reason told, the
    // record unfinished) when trades had to be written and were not.
    // Loading re-reads the linked trade file (looking for a
    // moved one beside `documentPath`, then asking the user through the
    // installed DocumentPrompts) and returns a DocumentReadResult
    // (engine/document_prompts.h); it throws nothing.
    int32_t Serialize(Archive& ar, const std::string& documentPath = std::string());
    int32_t ReadTradesFile(const std::string& path, const TextFileFmt& layout, int32_t replace,
                           int32_t quiet);
    int32_t ReadXmlTrades(const std::string& path, int32_t replace, int32_t quiet);
    // Writes the trades to the linked file (or one the user picks, or a
    // back-up copy in `documentFolder`); 1 when written. May change the
    // path, the linked flag and the layout.
    int32_t SaveTradesFile(const std::string& documentFolder = std::string());
    // Lets the user pick a trade file and describe its columns; nonzero when
    // a usable file was chosen (see market_system_trade_files.cpp).
    int32_t ChooseTradesFile(std::string& path, TextFileFmt& layout, int32_t startFromGiven,
                             int32_t openStyle, int32_t& hasContent);

    // ---- what the trade-file readers fill ------------------------------------
    Sequence& tradeList() override { return sequence; }
    // Reset(1, keepTrades, keepTrades, 0, 1, size), except that a size of 0
    // keeps the name and both locale ids.
    void resetForRead(int32_t size, int32_t keepTrades) override;
    // The list no longer matches its file: trades unsaved, changed on load.
    void tradesSortedOnRead() override;

    // ---- fields --------------------------------------------------------------
    // Each field: what it holds, its unit, and who writes it. "The run" is
    // CalcEquity, or for a portfolio's members and combined system the
    // portfolio simulation; amounts are in the account currency; [N] and
    // [N+1] are per-trade and point series (see the file comment).

    // The trades, their order and active range. Written by the trade-file
    // readers, the document load, AppendTrades and the order commands.
    Sequence sequence;
    // The settings and every stored result (statistics records, Monte Carlo
    // and optimisation results, test results). Settings are written by the
    // user (through the dialogs) and the document load; results by the
    // analyses that produce them.
    Analysis analysis;
    // [N] position p: +k when it is the k-th win in a row, -k the k-th
    // loss, judged on the unsized result per unit (a non-Regular trade
    // repeats the count before it). Written by the run.
    std::vector<int32_t> streakCounts;
    // Units added by dependency rule 9 so far, never below 0. Run state of
    // the sizing rules.
    int32_t addedUnits = 0;
    // [N+1] account equity: point 0 the starting equity, point p + 1 the
    // equity after the exit of position p. Written by the run.
    std::vector<double> equityCurve;
    // [N+1] the same curve run without the trade rules: the basis of the
    // crossover rules. Written by the run's first pass.
    std::vector<double> firstPassEquity;
    // [N+1] date of each point: point 0 the earliest entry, point p + 1 the
    // exit of position p; null dates when the list is not chronological.
    // Written by the run.
    std::vector<OleDate> pointDates;
    // [N+1] closed-trade drawdown after each point, in currency and in
    // percent of the peak. Written by ComputeStatistics.
    std::vector<double> pointDrawdowns;
    std::vector<double> pointDrawdownPercents;
    // Points of the last run: n + 1 (0 before any run). The accessors read
    // no point at or beyond it. Written by the run, Reset and the loaders.
    int32_t pointCount = 0;
    // [N] per position, written by the run: units taken after the rules and
    // limits (0: not taken); the first sizing parameter used; the net result
    // after costs; the net result had the trade reached its risk (a loss,
    // 0 when the risk is unknown); slippage; commissions and fees; the
    // trade's own margin; the margin and the value of all open positions
    // just after its entry; the equity at its entry.
    std::vector<int32_t> tradeUnits;
    std::vector<double> tradePSParameters;
    std::vector<double> tradeNetProfits;
    std::vector<double> tradeNetRisks;
    std::vector<double> tradeSlippages;
    std::vector<double> tradeCommissions;
    std::vector<double> tradeMargins;
    std::vector<double> totalMargins;
    std::vector<double> totalPositionValues;
    std::vector<double> entryEquities;
    // Trade-number map of a portfolio member: position k's closing number
    // in the portfolio's combined run. Empty for a stand-alone system.
    // Written by the portfolio simulation.
    std::vector<int32_t> portfolioPositions;
    // Combined system of a portfolio: closingPositions[J] is the order
    // position of the trade the last portfolio simulation closed at closing
    // number J, so the statistics read that trade's type, direction, dates
    // and per-unit result. Empty when trades close in position order (a
    // stand-alone system, or a combined list already in closing order).
    // Written by the portfolio simulation; emptied by Reset, assignment and
    // the equity run; not copied.
    std::vector<int32_t> closingPositions;
    // [N] per closing number, written by the run: 1 when the exit waits for
    // a later exit of the same moment, so its curve point still shows the
    // equity before that moment. The drawdown books an addition or
    // withdrawal once its moment settles, with the equity that holds it.
    // Until a run writes it (empty), every exit counts as settling at once.
    // Emptied like closingPositions.
    std::vector<uint8_t> settlesLater;
    // [N] open positions at the entry of position p, itself included; 0
    // when it was not taken. Written by the run.
    std::vector<int32_t> openPositionCounts;
    // 1 for the combined system of a portfolio (its trades are the
    // members'; it has no trade file of its own).
    int32_t isCombined = 0;
    // Monte Carlo equity curves (upper confidence, lower confidence,
    // median), one point per point of the run, in currency. Written by
    // RunMonteCarlo and the document load; empty when there are none.
    std::vector<double> mcHighCurve;
    std::vector<double> mcLowCurve;
    std::vector<double> mcMidCurve;
    // The linked trade file: its path ("Undef" when none), its column
    // layout, whether the trades live in it, and whether they changed since
    // they were last written to it. Written by the trade-file commands and
    // the document load and save.
    std::string tradesFilePath = "Undef";
    TextFileFmt tradesFileFormat;
    int32_t tradesFromFile = 0;
    int32_t tradesUnsaved = 0;
    // Whether and how often (in days) the trade file is read again.
    int32_t autoReload = 0;
    OleDateSpan reloadDays;
    // Locale of numbers and money shown for this system, and locale the
    // trade file is written in. Written by the user and the document load.
    Lcid accountLcid;
    Lcid fileLcid;
    // 1 when the load moved the trade file's path or re-sorted its trades,
    // so the document is modified. Written by the document load.
    int32_t changedOnLoad = 0;
    // Flags of a background analysis, shared between the user-interface
    // thread and the workers: one works on this system, it is asked to
    // stop, a stopped optimisation keeps its best result.
    std::atomic<int32_t> busy{0};
    std::atomic<int32_t> cancel{0};
    std::atomic<int32_t> saveBest{0};
    // Result code of the last background Monte Carlo or optimisation run
    // (1 success) and its message (empty after a success). Written by those
    // runs.
    int32_t monteCarloResult = 0;
    std::string statusText;
    // 1 when the last equity run stopped at the cancel flag before its end:
    // its series and statistics describe only the trades it reached.
    // Written by CalcEquity.
    int32_t cutShort = 0;
    // Fixed-ratio state: upper and lower equity thresholds (currency) and
    // the level. Run state of the sizing.
    double ratioUpper = 0.0;
    double ratioLower = 0.0;
    int32_t ratioLevel = 0;
    Event systemEvent; // auto-reset; signalled when emptied
    // Largest gross loss per unit of the Regular trades and largest
    // drawdown per unit of all entries, in currency: the bases of the
    // methods sized on them. Written by CalcLargestLoss and
    // CalcKellyAndOptimalF.
    double largestLossPerUnit = 0.0;
    double maxDrawdownPerUnit = 0.0;
    // Per-unit results of the passes over all trades; working memory, not
    // copied.
    std::vector<double> sizingScratch;
    // Name given by the user; "NA" when none.
    std::string name = "NA";
    // [n] percent-of-equity trades converted to money (BuildTradeCache):
    // profit and risk in currency, units. Valid while cachesValid is 1.
    std::vector<double> profitCache;
    std::vector<double> riskCache;
    std::vector<int32_t> unitsCache;
    int32_t cachesValid = 0;
    // Run state of the trade being sized, written by the sizing rules: the
    // dependency and crossover adjustments (units), whether a dependency
    // rule skipped it, whether the crossover rule stopped trading.
    double dependencyAdjustment = 0.0;
    double crossoverAdjustment = 0.0;
    int32_t dependencySkip = 0;
    int32_t crossoverStop = 0;
    OleDate currentDate{0.0}; // its entry date (chronological runs)
    double equity = 0.0;      // running equity; final equity afterwards
    int32_t openPositions = 0;
    // Periodic profit and loss rules: the equity each period is measured
    // from, where the calendar stood, and whether each rule is acting.
    // Run state, started by InitProfitLossRules.
    double profitRuleBaseEquity = 0.0;
    double lossRuleBaseEquity = 0.0;
    PeriodState profitRuleState;
    PeriodState lossRuleState;
    int32_t profitRuleActive = 0;
    int32_t lossRuleActive = 0;
    // The crossover rule's average of the first-pass equity, continued from
    // trade to trade; InitProfitLossRules starts it afresh for every pass.
    RunningMovingAverage crossoverAverage;

protected:
    Lcid tradeFileLcid() const override { return fileLcid; }

private:
    void CopyFrom(const MarketSystem& other);
    void ClearSeries();
    void SizeSeries(int32_t tradeSlots);
    // The stored trade at position p, or nullptr when p lies outside the
    // order or its entry outside the stored trades.
    const Trade* TradeAtPosition(int32_t p) const;

    mutable std::mutex optimProgressLock_;
    OptimProgress optimProgress_;

    // Working lists of ComputeStatistics (per-trade results, percents and
    // R-multiples of each side, same-exit flags, monthly returns); kept
    // between passes so a pass allocates nothing once grown; never copied.
    std::vector<double> statsScratch_;

    // Working buffers of CalcEquity: the events and, per position, the
    // profit per unit and profit-from-prices flag found at the entry and the
    // position value. Kept between runs so that a run allocates nothing once
    // they have grown to the trade count; never copied.
    std::vector<TradeEvent> runEvents_;
    std::vector<TradeEvent> runExitEvents_;
    std::vector<double> runProfitPerUnit_;
    std::vector<int32_t> runProfitFromPrices_;
    std::vector<double> runPositionValues_;

    // What KeepDataUnitResults keeps: per position, for every trade that is
    // not an addition or withdrawal, both results, with what they were
    // worked out for.
    struct KeptDataResults {
        bool on = false;
        bool valid = false;
        int32_t positions = 0;
        double startingEquity = 0.0;
        std::vector<double> profitPerUnit;
        std::vector<double> netPerUnit;
    };
    KeptDataResults keptDataResults_;

    // What SetMonteCarloRuns keeps.
    struct MonteCarloRuns {
        bool on = false;
        bool orderOnly = false;
        bool eventsKept = false; // runEvents_ and pointDates
        bool unitResultsKept = false;
        std::vector<double> unitResultByTrade; // netPerUnit of each stored Regular trade
        std::vector<int32_t> typeByTrade;      // type of each stored trade
    };
    MonteCarloRuns monteCarloRuns_;
    // DataUnitResults(true, nullptr, out) from the kept per-trade results
    // (worked out first when needed); false when the order or the settings
    // rule them out, leaving `out` as it was. When true, every order entry
    // names a stored trade and the kept types (typeByTrade) are valid.
    bool KeptUnitResults(double* out);

    // The optimiser's trials over the current trades (OptimizePositionSizing
    // sets it for its run, engine/fast_trial.h): prepared at the first trial
    // after each change of the trades it walks, and whether the last trial
    // took it (the system's own series then still hold an earlier run).
    FastTrial* optimiserTrial_ = nullptr;
    bool optimiserTrialTried_ = false;
    bool lastTrialFast_ = false;
    // Trial `parameter` through the fast trial when it covers the system:
    // the objective value and the maximum % drawdown; false otherwise.
    bool FastObjective(int metric, double& value, double& drawdown);
    // Runs the equity run once when the last trial took the fast trial, so
    // that the system holds the results of its last trial.
    void SettleLastTrial();
};

// The time of a date as the equity run orders its events, and as exits of
// one moment are told apart: a date without a usable value (NaN) orders as
// day 0; a NaN key would leave the sort without a defined order.
inline double EventTime(const OleDate& d)
{
    const double t = d.linear();
    return t == t ? t : 0.0;
}

// The equity run's events of order positions 0 .. n-1 (n = the order
// length): an entry and an exit per position, in build order for undated
// trades, else ordered by the slot times (the entry and exit date-times of
// the stored trade at firstIndex + p, an entry no later than its exit) with
// entries before exits at equal times and position order among equals.
// `exitScratch` is working memory.
void BuildEquityRunEvents(const Sequence& sequence, std::vector<TradeEvent>& events,
                          std::vector<TradeEvent>& exitScratch);

} // namespace keq
