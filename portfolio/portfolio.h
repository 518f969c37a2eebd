#pragma once
// The model of one portfolio document: the member market systems, each
// read from its own document, and one combined MarketSystem that holds every
// included member's trades merged by exit date. The combined system's
// Analysis carries the portfolio-wide settings (starting equity, limits,
// the portfolio's own rules, Monte Carlo and optimiser settings) and the
// portfolio's results; its busy, cancel and save-best flags act for the
// whole portfolio.
//
// Member i is the i-th included file of the settings (PortSettings); the
// member array, the settings' index list and `count` always agree.
//
// Threads: one thread uses a Portfolio at a time, except that Monte Carlo
// and optimiser workers poll the combined system's cancel flag of the
// portfolio they were started from, and optimiser workers write the
// progress block (under progressLock, taken with a zero wait) while the
// dialog reads it. Workers run on copies made by CopyFrom.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/market_system.h"
#include "engine/trade_event.h"
#include "platform/event.h"
#include "platform/ole_date.h"
#include "portfolio/port_opt_data.h"
#include "portfolio/port_settings.h"

namespace keq {

class Archive;
class Population;

// One cell of a correlation table: members first < second.
struct ccData {
    double correlation = -99.0; // -99.0: not available
    int32_t first = 0;
    int32_t second = 0;
};

// Correlation of a pair that has none (undated members, no common periods,
// a constant series).
constexpr double kNoCorrelation = -99.0;

// Pearson correlation over the m = x.size() first values of both series:
//   r = sxy / sqrt(sxx syy),  sxy = sum (x_k - mean x)(y_k - mean y),
//   sxx, syy the sums of squared deviations.
// kNoCorrelation when m = 0, y holds fewer than m values, or either series
// is constant (deviations within rounding of its magnitude).
double Correlation(std::span<const double> x, std::span<const double> y);

// Removes the straight line through the first and last values (m values):
//   v_k -= v_0 + k (v_last - v_0) / (m - 1)
// in log10 space (v_k := log10 v_k first) when `logarithmic` is set and
// every value is above 0. The first and last values become 0; residuals
// within rounding of the values they came from become exactly 0.
void DetrendSeries(std::span<double> values, int32_t logarithmic);

// Nested search ranges of one member's parameter 1; level 0 is the widest.
constexpr int kOptRangeLevels = 5;
struct OptRange {
    double minimum[kOptRangeLevels] = {};
    double maximum[kOptRangeLevels] = {};
};

// The lowest single-precision value: the best fitness before any candidate.
constexpr double kLowestFitness = -3.4028234663852886e38;

// Published by the genetic optimiser, read by its dialog (under the lock).
struct PortOptProgress {
    int32_t generation = 0;
    double currentFitness = 0.0;
    double bestFitness = 0.0;
    double currentDrawdown = 0.0; // maximum % drawdown of the last candidate
    double bestDrawdown = 0.0;    // of the best
    int32_t improved = 0;         // 1 whenever the best fitness was raised
    OleDate startTime{0.0};
    OleDate referenceTime{0.0}; // last report while building, then start of evolution
    OleDateSpan remaining;      // estimate, with its valid/invalid status
    int32_t estimateValid = 0;
};

// The saved order of one member, as a portfolio document stores it (or as
// the reload command takes it from the member's current trade list).
struct SavedMemberOrder {
    int32_t tradeCount = 0;
    int32_t orderLength = 0;
    int32_t first = 0; // first index of the active range
    int32_t last = 0;  // last index of the active range
    int32_t orderChanged = 0;
    std::vector<int32_t> order; // orderLength entries, or none
};

// Message of a member document that could not be opened.
std::string MemberNotOpenedText(const std::string& path);

// Result of the member loaders when the members' trades together would pass
// the limit of one trade list (Sequence::kMaxStoredTrades), and its message.
constexpr int32_t kMembersBeyondLimit = -1;
static_assert(Sequence::kMaxStoredTrades == 2'000'000, "the message names the limit");
inline constexpr const char* kCombinedListLimitText =
    "The market systems of this portfolio hold more than 2,000,000 trades together, more than "
    "a portfolio can hold. The portfolio was not opened.";

class Portfolio {
public:
    // Empty: no members, settings for 0 files, combined system marked
    // combined, progress lock created non-signalled.
    Portfolio();
    ~Portfolio();
    Portfolio(const Portfolio&) = delete;
    Portfolio& operator=(const Portfolio&) = delete;

    // ---- object (portfolio.cpp) -----------------------------------------
    // Deep copy of the source's combined system, members, optimisation
    // record, settings, rules-off flags and search ranges. Not copied: the
    // trade maps, the correlation tables, the background result, the texts
    // and the progress block; a copy is simulated before its maps are read.
    Portfolio& CopyFrom(const Portfolio& source);
    // Replaces the member list with `paths` (every file, included or not)
    // and their include flags; nIncluded is the number of included files.
    // keepSettings keeps each path's old MSSettings (exact path match) and
    // the rules-off flags. The members are filled afterwards by
    // InitMarketSystems.
    void SetMarketSystems(int32_t nIncluded, int32_t keepSettings,
                          const std::vector<std::string>& paths,
                          const std::vector<int32_t>& include);
    // Rebuilds the combined order from the members' orders: each combined
    // time slot keeps its member and takes that member's trade in the
    // member's current order. With F the combined range's first index and
    // S_j the combined positions of member j (increasing):
    //   order[S_j[m]] = F + S_j[o_j[m] - f_j]
    // A member whose order does not match its slots keeps its natural
    // order in them.
    void MapCombinedOrder();
    // Makes the 1-based combined positions first..last the combined range;
    // each member's range becomes the stretch of its trades inside it (empty
    // when it has none there), then MapCombinedOrder. Positions outside the
    // combined trades are brought inside them.
    void SetPortfolioTradeRange(int32_t first, int32_t last);

    // ---- members (load_members.cpp) -----------------------------------------
    // Reads every included file into its member with the identity order and
    // fills default parameters. 1 when every included file was read,
    // otherwise 0 with the first that was not in firstFailedPath.
    // kMembersBeyondLimit (after its message) when the members' trades
    // together would pass the limit of one list: then no member keeps
    // trades and the combined list is empty.
    int32_t InitMarketSystems(std::string& firstFailedPath);
    // Reads every included file and restores the saved orders (one entry
    // per member; an order may be extended by trades added to the file).
    // Saved orders that do not fit the file's trades are dropped for the
    // member's own. Return as InitMarketSystems.
    int32_t LoadMarketSystems(std::vector<SavedMemberOrder>& saved, std::string& firstFailedPath);
    // Reads every included file again, each member keeping the order and
    // range it has now (MemberOrderToKeep). Return as InitMarketSystems.
    int32_t ReloadMarketSystems(std::string& firstFailedPath);
    // The order and range member j keeps: the last good one of a member
    // that could not be read at the latest load, else its current one.
    SavedMemberOrder MemberOrderToKeep(size_t j) const;
    // The user's range, as SetPortfolioTradeRange. A member that cannot be
    // read takes it too, where the range is a new one: the order kept for
    // it narrows (or widens) to its last good trades inside the exit dates
    // the range spans, an end at an end of the list standing open. Where
    // the member's trades are not at hand or not in date order, its kept
    // range stays.
    void SetUserTradeRange(int32_t first, int32_t last);
    // Restore Original Order for the orders kept for members that cannot be
    // read: each goes back to the index order of its range.
    void RestoreUnreadOrders();
    // An order kept for a member that cannot be read is not its index order.
    bool UnreadOrderChanged() const;
    // Fills the empty parameter cells of member j's settings from its file.
    void FillDefaultPSParameters(int32_t j);
    // Every member's largest loss, Kelly f and optimal f from its own trades
    // (in its current range), stored as user and optimised parameter 1 of
    // Kelly Formula and Optimal f with their optimised flags set, whatever
    // the member's parameter source: the first step of a recalculation.
    void RefreshKellyParameters();
    // A missing portfolio starting equity becomes the members' largest.
    void DefaultStartingEquity();
    // 1 when the included rows name exactly the current members (any order,
    // exact paths).
    int32_t SameMarketSystems(const std::vector<PortFile>& rows) const;
    // Re-bases the included paths on the folder of the portfolio document
    // (either separator) when the file is not where the path says.
    void ResolveSystemPaths(const std::string& portfolioPath);
    // 1-based first and last combined trade of the chart's range.
    int32_t GetChartFirstTrade() const;
    int32_t GetChartLastTrade() const;

    // ---- document content (portfolio_file.cpp) -------------------------------
    // The portfolio part of a portfolio document in the layout of the
    // archive's object schema (the document version). Storing writes the
    // current layout and returns kDocumentRead. Loading expects a reset
    // portfolio and returns a DocumentReadResult (engine/document_prompts.h):
    // kDocumentDamaged for a truncated or inconsistent part (what was read
    // stays, no member is loaded), kDocumentRefused for a version outside
    // 30000..40000 or members whose trades together pass the limit of one
    // list (reported through the document prompts; no member keeps
    // trades). Members that cannot be opened are reported through the
    // document prompts and do not fail the load. Throws nothing on loading.
    int32_t Serialize(Archive& ar, const std::string& documentPath = std::string());

    // ---- simulation (3.104) ---------------------------------------------------
    // Fills `events` with 2 N entries (one entry and one exit per member
    // trade) and sorts them with CompareTradeEvents.
    void BuildEventList(std::vector<TradeEvent>& events) const;
    // One portfolio account over all members' trades in time. 1 done, -1 the
    // equity fell below 0, -2 a profit/loss could not be determined, 0 no
    // trades. errorCode: the last nonzero sizing code (4, 5, 6), else 0.
    // The members' statistics are left out while combined.busy is set (a
    // Monte Carlo or optimiser run owns the portfolio), unless
    // `memberStatistics` asks for them: a recalculation on a worker marks
    // the portfolio busy only to hold the window's commands back.
    int32_t Simulate(int32_t& errorCode, bool memberStatistics = false);

    // ---- next-trade sizes (3.105) ---------------------------------------------
    // One entry per included member in every span.
    void GetNextTradeSizes(std::span<int32_t> sizes, std::span<const double> riskPerUnit,
                           double equity, std::span<const double> entryValues,
                           std::span<const double> volatilityValues, std::span<double> margins,
                           std::span<const int32_t> exclude, std::span<int32_t> dependencySkip,
                           std::span<int32_t> crossoverStop, std::span<double> dependencyAdjust,
                           std::span<double> crossoverAdjust, double totalMargin);

    // ---- Monte Carlo (3.106) --------------------------------------------------
    // mode 0 shuffles every member, 1 resamples each member's share of the
    // last n trades; then MapCombinedOrder.
    void RandomizeTradeOrder(int32_t mode, int32_t n);
    // 1 when results were stored, 0 otherwise (reason in statusText).
    int32_t RunMonteCarlo();

    // ---- genetic optimiser (3.107) ----------------------------------------------
    int32_t OptimizePositionSizing();
    int32_t InitPopulation(Population& population);
    int32_t EvolvePopulation(Population& population, int32_t generation);
    // Progress report of the evolution (skipped when the lock is taken).
    void UpdateProgress(int32_t generation, double fitness, double drawdown, int32_t estimate);
    // The progress block, copied under the lock (waiting at most timeoutMs);
    // false when the lock was not obtained.
    bool ReadProgress(PortOptProgress& out, int64_t timeoutMs = 0);

    // ---- runs test and correlations (3.108) -------------------------------------
    void RunsTest(int32_t first, int32_t count, int32_t& dependency, double& confidence,
                  int32_t& runs, int32_t& winRuns, int32_t& lossRuns, double& avgWinRun,
                  double& avgLossRun) const;
    void CalcCorrelations();
    // The combined system's runs-test results after a simulation: the test
    // over every closed trade, and when the sliding-window test is on, over
    // each window of windowLength trades from every start position up to
    // min(N, max(1, N - windowLength + 1)) (windowCount windows); then
    // runsTestDone.
    void RunDependencyAnalysis();

    // ---- trade sizing (3.115) ---------------------------------------------------
    int32_t GetTradeSize(int32_t member, int32_t p, int32_t lastExit, int32_t lastClosed,
                         int32_t method, double riskPerUnit, double equity, int32_t memberCrossover,
                         int32_t portfolioCrossover, int32_t memberDependency,
                         int32_t portfolioDependency, int32_t& errorCode, int32_t skip, double p1,
                         double p2, double p3, double startingEquity, int32_t& memberFixedDone,
                         int32_t& portfolioFixedDone, double price, double atr, int32_t dataUnits,
                         int32_t tradeType = -1,             // -1: read through the member's order
                         const TradeFacts* facts = nullptr); // null: read from the record
    void GetPSParameters(int32_t member, int32_t p, int32_t method, double& p1, double& p2,
                         double& p3, int32_t& skip);
    double ApplyPositionLimits(double& totalMargin, double& totalValue, double& positionValue,
                               int32_t combinedIndex, int32_t member, int32_t p, double equity,
                               int32_t& size, double price, double& marginPerUnit,
                               const TradeFacts* facts = nullptr);

    // ---- optimiser candidates (3.116) ---------------------------------------------
    void BuildSearchRanges();
    void CreateGenome(std::vector<double>& genes, double& fitness, double& drawdown, int32_t& level,
                      Portfolio& reportTo, const std::atomic<int32_t>& cancel);
    int32_t RandomGenome(std::vector<double>& genes, double& drawdown, double& fitness,
                         int32_t& level, Portfolio& reportTo, int32_t report,
                         const std::atomic<int32_t>& cancel);
    int32_t MutateGenome(std::vector<double>& genes, double& fitness, double& drawdown,
                         int32_t level, Portfolio& reportTo, const std::atomic<int32_t>& cancel);
    double EvaluateFitness(const std::vector<double>& genes, double& drawdown);
    void StoreOptimum(const std::vector<double>& genes, double fitness, double drawdown);
    // Candidate progress report to this portfolio's block (zero wait).
    void ReportCandidate(double fitness, double drawdown);

    // ---- fields -------------------------------------------------------------------
    int32_t count = 0;                 // included members
    MarketSystem combined;             // all members' trades; the portfolio settings
    std::vector<MarketSystem> members; // count systems; never grown in place
    PortOptData optData;
    PortSettings settings;
    // Trade maps of the last simulation, indexed by closing number J:
    // the member of combined trade J and its position in the member's order.
    std::vector<int32_t> memberOfTrade;
    std::vector<int32_t> positionInMember;
    int32_t deactivateMemberCrossover = 0;  // members' own crossover rules off
    int32_t deactivateMemberDependency = 0; // members' dependency and profit/loss rules off
    int32_t pathsChanged = 0;               // member paths were re-based on load
    // Per member, the order and range it had when its document could last
    // be read, while it cannot be (unopened or unreadable at the latest
    // load); nothing for a member that was read. Such a member is out of
    // that load's figures, but its range comes back with it, and a save
    // stores it meanwhile.
    std::vector<std::optional<SavedMemberOrder>> unreadMemberOrders;
    std::vector<ccData> dailyCorrelations;
    std::vector<ccData> monthlyCorrelations;
    std::vector<ccData> annualCorrelations;
    std::vector<ccData> detrendedCorrelations;
    int32_t monteCarloResult = 0;       // background result: 1 success, 0 failure
    Event progressLock;                 // auto-reset; signalled = free
    std::string statusText;             // Monte Carlo status text
    std::vector<OptRange> searchRanges; // one per member
    PortOptProgress progress;           // guarded by progressLock
    std::string optErrorText;
    std::string optStatusText;

    // Marks a worker's copy (a Monte Carlo sample's or an optimiser
    // candidate's) whose members' stored trades and settings stay as they
    // are between its simulations, where only the members' orders and the
    // sizing parameters change: what each stored trade gives from its data
    // alone is then worked out once, at its first simulation, and read from
    // a flat list afterwards, and so is the layout of its events. Such a
    // copy is read for its combined values: while the members' statistics
    // are off (combined.busy set), the members' per-trade series other than
    // their curves, streaks and open counts are left as they were. Off (as
    // a copy starts) forgets it.
    void KeepTradeResults(bool on);

private:
    void FreeMembers();

    // What KeepTradeResults keeps: per member, per stored trade, the results
    // ComputeTradeResult gives at any equity (none for a percent addition or
    // withdrawal, which depends on the equity, nor for percent inputs).
    struct KeptTradeResult {
        double profitPerUnit = 0.0;
        double riskPerUnit = 0.0;
        int32_t dataUnits = 0;
        int32_t type = 0; // trade type; 0 (Regular) outside the stored trades
        uint8_t profitUndefined = 0;
        uint8_t riskUndefined = 0;
        uint8_t fromPrices = 0;
        uint8_t riskFromPrices = 0;
        uint8_t kept = 0;   // 0: ComputeTradeResult is asked at the entry
        uint8_t stored = 0; // facts hold those of the stored trade
        TradeFacts facts;
    };
    bool keepTradeResults_ = false;
    std::vector<std::vector<KeptTradeResult>>
        keptTradeResults_; // per member; empty until worked out

    // Working lists of MapCombinedOrder (one call per Monte Carlo sample),
    // kept so that a call allocates nothing once grown; never copied.
    std::vector<int32_t> mapStarts_;
    std::vector<int32_t> mapSlots_;
    std::vector<int32_t> mapFill_;
    // A copy that keeps its trade results keeps the members' slots too,
    // for the combined range and list they were found in.
    // And one shuffler per member, for the range and trades it was made for.
    struct MemberShuffler {
        std::unique_ptr<SequenceShuffler> shuffler;
        int32_t first = 0;
        int32_t length = 0;
        int32_t capacity = 0;
        const Trade* trades = nullptr;
    };
    std::vector<MemberShuffler> shufflers_;
    bool mapSlotsKept_ = false;
    int32_t mapFirst_ = 0;
    int32_t mapLength_ = 0;
    const Trade* mapTrades_ = nullptr;

    // Working state of Simulate (portfolio_simulation.cpp), kept between
    // runs so that a run (one per Monte Carlo sample or optimiser
    // candidate) allocates nothing once grown; never copied.
    friend class PortfolioSimulation;
    struct SimMember {
        int32_t start = 0;        // combined index of position 0
        int32_t length = 0;       // order length
        int32_t eventLength = -1; // order length the sorted events were built for
        int32_t dated = 0;
        int32_t method = 0;
        int32_t lastExit = 0;
        int32_t fixedDone = 0;
        int32_t streak = 0; // current run of wins or losses
        int32_t ratioStarted = 0;
        double previousResult = 0.0;  // profit per unit of the last Regular trade
        double pending = 0.0;         // closed but not yet booked into its curve
        int32_t listSlots = 0;        // combined positions of its trades found so far
        int32_t recordParameters = 0; // its sizing parameters read its trade records
        // Otherwise the same for every position: those of this run, taken
        // once by a copy that keeps its trade results.
        int32_t parametersTaken = 0;
        int32_t parameterSkip = 0;
        double parameters[3] = {0.0, 0.0, 0.0};
    };
    struct SimTrade { // per combined index
        int32_t units = 0;
        int32_t fromPrices = 0;
        int32_t openCount = 0; // portfolio's open positions after its entry
        double resultPerUnit = 0.0;
        double margin = 0.0;
        double parameter = 0.0;
        double netRisk = 0.0;
        double totalMargin = 0.0;
        double positionValue = 0.0;
        double totalValue = 0.0;
        double entryEquity = 0.0;
        double entryTime = 0.0; // event times of its slot
        double exitTime = 0.0;
        int32_t listPosition = 0; // combined order position holding its trade
    };
    std::vector<TradeEvent> simEvents_;
    std::vector<SimMember> simMembers_;
    std::vector<SimTrade> simTrades_;
    // Per combined index: the calendar date its entry was ordered by.
    std::vector<OleDate> simEntryDates_;
    // Per combined index, filled at each run of a copy that keeps its trade
    // results: the kept results of the trade its slot holds in this run's
    // order, read along the walk instead of through the order.
    std::vector<KeptTradeResult> simSlotResults_;
    bool simSlotResultsFilled_ = false;

    // What a copy that keeps its trade results also keeps between runs: the
    // slot times and entry dates, the sorted events, the list positions and
    // the exit dates of the points, none of which the order or the sizing
    // settings change. Valid while the members' and the combined ranges
    // are those it was built for.
    struct SimLayout {
        bool valid = false;
        std::vector<int64_t> key;
        bool listMapped = false;
        bool haveFirstDate = false;
        OleDate firstDate;
        std::vector<std::vector<OleDate>> memberPointDates;
        std::vector<OleDate> combinedPointDates;
    };
    SimLayout simLayout_;
};

} // namespace keq
