// The fast trial against the general equity run: seeded random trade lists
// x sizing methods x size options and limits x costs x orders, every value a
// trial defines compared bit for bit with what CalcEquity leaves; and whole
// Monte Carlo analyses run both ways with the same seeds.
#include "engine/fast_trial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "engine/market_system.h"
#include "engine/metric_id.h"
#include "engine/monte_carlo.h"
#include "engine/optimisation.h"
#include "platform/crt_random.h"
#include "trades/sequence.h"

namespace keq {
namespace {

// A reproducible generator (no library distribution: the same numbers on
// every platform).
class Draw {
public:
    explicit Draw(uint64_t seed) : state_(seed * 2862933555777941757ull + 3037000493ull) { }
    uint32_t Next()
    {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33);
    }
    // 0 <= x < n
    int32_t Below(int32_t n) { return n > 0 ? static_cast<int32_t>(Next() % n) : 0; }
    bool Chance(int32_t percent) { return Below(100) < percent; }
    double Real(double lo, double hi) { return lo + (hi - lo) * (Next() / 2147483648.0); }
    template <typename T>
    T Pick(std::initializer_list<T> values)
    {
        return *(values.begin() + Below(static_cast<int32_t>(values.size())));
    }

private:
    uint64_t state_;
};

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A random trade list: mostly Regular trades with results given as amounts
// or by prices, some costs, additions and withdrawals (in money and in
// percent), missing values, overlapping dated trades with shared exit
// moments, and now and then a trade without any result. `crowded`: dated,
// most exits sharing their moment with others, and a third of the records
// additions and withdrawals.
void RandomTrades(MarketSystem& ms, Draw& d, int32_t n, bool prices = true, bool crowded = false)
{
    ms.Reset(1, 0, 0, 1, 0, 0);
    ms.sequence.Resize(0, 0, n);
    for (int32_t i = 0; i < n; ++i)
        ms.sequence.AddTrade(0, 0, 0, 0, 0, 0, OleDate(), 0, 0, OleDate(), 0, 0, 0, "", 0, 1, 0);
    const bool dated = crowded || d.Chance(75);
    const bool wholeDays = crowded || d.Chance(40); // exits share moments
    double time = 40000.0 + d.Below(3000);
    for (int32_t i = 0; i < n; ++i) {
        Trade& t = ms.sequence.trades[static_cast<std::size_t>(i)];
        const int32_t kind = crowded ? 17 + d.Below(83) : d.Below(100);
        t.tradeType = kind < 84 ? TradeRegular
            : kind < 89         ? TradeCostFee
            : kind < 95         ? TradeAddWithAmount
                                : TradeAddWithPercent;
        if (crowded && kind >= 67)
            t.tradeType = kind < 84 ? TradeAddWithAmount : TradeAddWithPercent;
        if (d.Chance(99)) {
            t.hasProfitLoss = 1;
            t.profitLoss = t.tradeType == TradeAddWithPercent
                ? d.Real(-5.0, 5.0)
                : (d.Chance(40) ? -d.Real(0.0, 2500.0) : d.Real(0.0, 3000.0));
            if (d.Chance(3))
                t.profitLoss = 0.0;
        }
        if (d.Chance(70)) {
            t.hasRisk = 1;
            t.risk = d.Chance(5) ? 0.0 : d.Real(50.0, 1500.0);
        }
        if (prices && d.Chance(55)) {
            t.hasEntryPrice = 1;
            t.entryPrice = d.Real(5.0, 400.0);
            if (d.Chance(75)) {
                t.hasExitPrice = 1;
                t.exitPrice = t.entryPrice * d.Real(0.85, 1.2);
            }
            if (d.Chance(50)) {
                t.hasStopPrice = 1;
                t.stopPrice = t.entryPrice * d.Real(0.9, 1.1);
            }
        }
        if (d.Chance(50)) {
            t.hasAtr = 1;
            t.atr = d.Chance(5) ? 0.0 : d.Real(0.5, 8.0);
        }
        t.size = d.Chance(5) ? 0 : d.Pick({1, 1, 2, 3, 10, 100});
        t.direction = d.Pick({1, 1, -1, -1, 0});
        t.currencyConv = d.Chance(80) ? 1.0 : d.Real(0.5, 1.5);
        if (dated) {
            const int32_t days = crowded ? (d.Chance(70) ? 0 : 1) : d.Below(3);
            time += wholeDays ? static_cast<double>(days) : d.Real(0.0, 2.5);
            const double exit = wholeDays ? std::floor(time) + 0.5 : time;
            t.exitDate = OleDate(exit);
            t.entryDate = OleDate(d.Chance(4) ? exit + 1.0 : exit - d.Real(0.0, 40.0));
        }
    }
    ms.sequence.chronological = dated ? 1 : 0;
    if (dated && d.Chance(80))
        ms.sequence.SortByExitDate();
    ms.Reset(0, 1, 1, 0, 1, n);
}

// Random settings: method and parameters, vehicle, costs, size options and
// limits; sometimes optimised or walk-forward parameters.
void RandomSettings(MarketSystem& ms, Draw& d)
{
    AnalysisSettings& s = ms.analysis;
    s.vehicle = d.Pick({0, 0, 1});
    s.pointValue = d.Chance(3) ? 0.0 : d.Pick({1.0, 50.0});
    s.startingEquity = d.Pick({0.0, 2000.0, 25000.0, 100000.0, 1000000.0});
    s.tradeSizeLimit = d.Pick({1, 5, 100, 5000});
    s.roundLots = d.Chance(20) ? 1 : 0;
    s.lotSize = d.Pick({0, 1, 2, 5});
    s.minSizeOn = d.Chance(10) ? 1 : 0;
    s.minSize = d.Pick({0, 1, 3});
    s.fixedSizeBelowEquityOn = d.Chance(10) ? 1 : 0;
    s.fixedSizeBelowEquity = d.Pick({1, 2});
    s.fixedSizeEquityLevel = d.Real(0.0, 200000.0);
    s.marginLimitOn = d.Chance(15) ? 1 : 0;
    s.marginLimitPercent = d.Real(5.0, 80.0);
    s.openPositionLimitOn = d.Chance(15) ? 1 : 0;
    s.maxOpenPositions = d.Pick({0, 1, 2, 4});
    s.initialMargin = d.Pick({0.0, 500.0, 5000.0});
    s.minMarginPercent = d.Pick({0.0, 25.0, 100.0});
    s.commission = d.Chance(40) ? d.Real(0.0, 20.0) : 0.0;
    s.commissionIsPercent = d.Chance(25) ? 3 : 0;
    s.commissionSides = d.Pick({1, 2});
    s.commissionPerTrade = d.Chance(30) ? 1 : 0;
    s.slippage = d.Chance(40) ? d.Real(0.0, 15.0) : 0.0;
    s.slippageIsPercent = d.Chance(25) ? 3 : 0;
    s.slippageSides = d.Pick({1, 2});
    s.slippagePerTrade = d.Chance(30) ? 1 : 0;
    s.plIncludesCosts = d.Chance(20) ? 1 : 0;
    s.pricesIncludeSlippage = d.Chance(30) ? 1 : 0;
    s.plFromPrices = d.Chance(20) ? 1 : 0;
    s.defaultSize = d.Chance(10) ? 0 : d.Pick({1, 3});
    s.riskFreeRate = d.Pick({0.0, 0.25});
    s.psMethod = d.Below(kPSMethodCount);
    s.fixedUnits = d.Pick({1, 2, 7});
    s.fixedAmount = d.Real(500.0, 20000.0);
    s.riskPercent = d.Real(0.1, 30.0);
    s.ratioDelta = d.Real(200.0, 5000.0);
    s.ratioInitialSize = d.Pick({1, 2, 3});
    s.ratioDecreaseFraction = d.Pick({0.0, 0.5, 1.0});
    s.generalizedDelta = d.Real(200.0, 5000.0);
    s.generalizedExponent = d.Real(0.2, 1.0);
    s.equityRiskPercent = d.Real(0.5, 5.0);
    s.profitRiskPercent = d.Real(1.0, 20.0);
    s.marginTarget = d.Real(5.0, 100.0);
    s.leverageTarget = d.Real(0.5, 5.0);
    s.equityPercent = d.Real(5.0, 50.0);
    s.drawdownPercent = d.Real(50.0, 300.0);
    s.positionValue = d.Real(500.0, 50000.0);
    s.volatilityPercent = d.Real(0.2, 5.0);

    // The recalculation's own passes before the run.
    ms.CalcLargestLoss();
    ms.CalcKellyAndOptimalF();
    ms.SetDefaultStartingEquity();
    // Now and then an account that starts below 0 (a damaged document): the
    // run takes no step.
    if (d.Chance(3))
        s.startingEquity = -1000.0;

    const int32_t method = s.psMethod;
    if (IsValidPSMethod(method) && d.Chance(10)) {
        OptimData& r = ms.analysis.optimAllTrades[static_cast<std::size_t>(method)];
        r.resultPresent = 1;
        r.optimalParameter = ms.analysis.GetPSParam(method, 1) * d.Real(0.5, 2.0);
        r.secondParameter = ms.analysis.GetPSParam(method, 2);
        r.thirdParameter = ms.analysis.GetPSParam(method, 3);
        s.useOptimum = 1;
    } else if (IsValidPSMethod(method) && d.Chance(10)) {
        OptimData& r = ms.analysis.optimWalkForward[static_cast<std::size_t>(method)];
        const int32_t count = ms.sequence.tradeCount - d.Below(3);
        r.resultPresent = 1;
        r.walkForward = 1;
        r.tradeCount = std::max(count, 0);
        r.secondParameter = ms.analysis.GetPSParam(method, 2);
        r.thirdParameter = ms.analysis.GetPSParam(method, 3);
        r.inSampleParameters.assign(static_cast<std::size_t>(std::max(count, 0)), 0.0);
        r.outOfSampleParameters.assign(r.inSampleParameters.size(), 0.0);
        for (std::size_t i = 0; i < r.inSampleParameters.size(); ++i) {
            const double p = ms.analysis.GetPSParam(method, 1) * d.Real(0.5, 2.0);
            r.inSampleParameters[i] = d.Chance(15) ? kOptimNoParameter : p;
            r.outOfSampleParameters[i] = d.Chance(30) ? kOptimNoParameter : p;
        }
        s.useSlidingWindow = 1;
        s.slidingInSample = d.Chance(50) ? 1 : 0;
    }
}

// A trade order the Monte Carlo analysis could make: the list's own, a
// shuffle, or the last trades resampled from the earlier ones.
std::vector<int32_t> RandomOrder(const Sequence& seq, Draw& d)
{
    const int32_t n = seq.orderLength;
    std::vector<int32_t> order(seq.order.begin(), seq.order.begin() + n);
    const int32_t kind = d.Below(3);
    if (kind == 1) {
        for (int32_t i = n - 1; i > 0; --i)
            std::swap(order[static_cast<std::size_t>(i)],
                      order[static_cast<std::size_t>(d.Below(i + 1))]);
    } else if (kind == 2 && n > 2) {
        const int32_t last = 1 + d.Below(n - 1);
        for (int32_t i = n - last; i < n; ++i)
            order[static_cast<std::size_t>(i)] = order[static_cast<std::size_t>(d.Below(n - last))];
    }
    return order;
}

std::string Describe(uint64_t seed, const MarketSystem& ms)
{
    std::ostringstream o;
    o << "seed " << seed << ", " << ms.sequence.orderLength << " trades, method "
      << ms.analysis.psMethod << (ms.sequence.chronological ? ", dated" : ", undated");
    return o.str();
}

// Three orders of a prepared system: the trial's curve and values against
// CalcEquity's, bit for bit.
void ExpectTrialsMatchTheGeneralRun(MarketSystem& ms, FastTrial& trial, Draw& d, uint64_t seed)
{
    const int32_t n = ms.sequence.orderLength;
    for (int round = 0; round < 3; ++round) {
        const std::vector<int32_t> order = RandomOrder(ms.sequence, d);
        std::copy(order.begin(), order.end(), ms.sequence.order.begin());
        int32_t sizingError = 0;
        ms.CalcEquity(sizingError);
        ASSERT_TRUE(trial.Run(order.data())) << Describe(seed, ms);
        for (int32_t k = 0; k <= n; ++k)
            ASSERT_TRUE(SameBits(trial.Curve()[k], ms.equityCurve[static_cast<std::size_t>(k)]))
                << Describe(seed, ms) << ": curve point " << k << " " << trial.Curve()[k] << " vs "
                << ms.equityCurve[static_cast<std::size_t>(k)];
        for (QWMetric m : kMonteCarloMetrics) {
            const double fast = trial.Values()[static_cast<std::size_t>(m)];
            const double general = ms.analysis.statsAll.values[static_cast<std::size_t>(m)];
            ASSERT_TRUE(SameBits(fast, general))
                << Describe(seed, ms) << ": metric " << m << " " << PerfStats::GetMetricName(m)
                << " " << fast << " vs " << general;
        }
    }
}

// Seeds 1..count (each drawn from seed x factor): a list from `drawList`
// and random settings, every system the trial covers run both ways. The
// random settings mostly stay inside what the trial covers; a generator
// that drifted outside would test nothing.
template <typename DrawList>
void ExpectCoveredSystemsMatch(uint64_t count, uint64_t factor, DrawList drawList)
{
    uint64_t covered = 0;
    for (uint64_t seed = 1; seed <= count; ++seed) {
        Draw d(seed * factor);
        MarketSystem ms;
        drawList(ms, d);
        RandomSettings(ms, d);
        FastTrial trial;
        if (!trial.Prepare(ms))
            continue;
        ++covered;
        ExpectTrialsMatchTheGeneralRun(ms, trial, d, seed);
        if (::testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_GT(covered, count * 9 / 10);
}

TEST(FastTrialDifferential, EveryDefinedValueIsTheGeneralRunsBitForBit)
{
    ExpectCoveredSystemsMatch(
        3000, 1, [](MarketSystem& ms, Draw& d) { RandomTrades(ms, d, 1 + d.Below(40)); });
}

// Without costs, size options or limits (the settings of most systems) the
// trial takes a walk of its own.
TEST(FastTrialDifferential, SettingsWithoutCostsOptionsOrLimitsToo)
{
    for (uint64_t seed = 1; seed <= 1500; ++seed) {
        Draw d(seed * 48611);
        MarketSystem ms;
        // Without prices every position value is 0 too.
        const bool prices = d.Chance(60);
        RandomTrades(ms, d, 1 + d.Below(60), prices);
        RandomSettings(ms, d);
        AnalysisSettings& s = ms.analysis;
        s.commission = 0.0;
        s.slippage = 0.0;
        s.commissionIsPercent = 0;
        s.slippageIsPercent = 0;
        s.roundLots = 0;
        s.minSizeOn = 0;
        s.fixedSizeBelowEquityOn = 0;
        s.marginLimitOn = 0;
        s.openPositionLimitOn = 0;
        s.initialMargin = 0.0;
        s.minMarginPercent = 0.0;
        FastTrial trial;
        ASSERT_TRUE(trial.Prepare(ms)) << Describe(seed, ms);
        ExpectTrialsMatchTheGeneralRun(ms, trial, d, seed);
        if (HasFatalFailure())
            return;
    }
}

// Additions and withdrawals that settle with other exits of their moment,
// wherever an order puts them among those exits.
TEST(FastTrialDifferential, CrowdedMomentsWithAdditionsAndWithdrawalsToo)
{
    ExpectCoveredSystemsMatch(1500, 7919, [](MarketSystem& ms, Draw& d) {
        const int32_t n = 2 + d.Below(40);
        RandomTrades(ms, d, n, d.Chance(50), true);
    });
}

// Outside what the trial covers it refuses, and the caller keeps the
// general run.
TEST(FastTrialDifferential, RefusesRulesPercentInputsAndOrdersOutsideTheList)
{
    Draw d(77);
    MarketSystem ms;
    RandomTrades(ms, d, 12);
    ms.analysis.psMethod = kPSFixedRisk;
    FastTrial trial;
    ASSERT_TRUE(trial.Prepare(ms));

    ms.analysis.stopRuleOn = 1;
    EXPECT_FALSE(trial.Prepare(ms));
    EXPECT_FALSE(trial.Run(ms.sequence.order.data()));
    ms.analysis.stopRuleOn = 0;
    ms.analysis.dependRules.type = 1;
    EXPECT_FALSE(trial.Prepare(ms));
    ms.analysis.dependRules.type = kDependNone;
    ms.analysis.profitLossRules.lossOn = 1;
    EXPECT_FALSE(trial.Prepare(ms));
    ms.analysis.profitLossRules.lossOn = 0;
    ms.analysis.plInPercent = 1;
    EXPECT_FALSE(trial.Prepare(ms));
    ms.analysis.plInPercent = 0;
    ms.sequence.order[3] = 500;
    EXPECT_FALSE(trial.Prepare(ms));
}

// The cancel flag stops a trial, which then defines nothing.
TEST(FastTrialDifferential, CancelStopsATrial)
{
    Draw d(5);
    MarketSystem ms;
    RandomTrades(ms, d, 20);
    ms.analysis.psMethod = kPSFixedRisk;
    ms.analysis.startingEquity = 100000.0;
    FastTrial trial;
    ASSERT_TRUE(trial.Prepare(ms));
    ms.cancel.store(1);
    EXPECT_FALSE(trial.Run(ms.sequence.order.data()));
    ms.cancel.store(0);
    EXPECT_TRUE(trial.Run(ms.sequence.order.data()));
}

// The Monte Carlo's shuffler against Sequence::Randomize: from the same
// generator state, the same orders and the same state after, over ranges
// that start inside the list, periodic additions that keep their places,
// resampling (which it hands on), and the longest order one rand() value
// covers beside one that needs two.
TEST(FastTrialDifferential, ShufflerDrawsWhatRandomizeDraws)
{
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        Draw d(seed * 3571);
        MarketSystem ms;
        // Long orders, and orders whose last positions reject about half
        // the draws (a position's bound near 16,386).
        const int32_t n = seed == 1 ? 32768
            : seed == 2             ? 32769
            : seed <= 12            ? 16380 + static_cast<int32_t>(seed)
                                    : d.Below(120);
        RandomTrades(ms, d, n);
        Sequence& seq = ms.sequence;
        for (Trade& t : seq.trades)
            t.isPeriodicAddWith = d.Chance(5) ? 1 : 0;
        if (n > 4 && d.Chance(40))
            seq.SetRange(d.Below(n / 2), n - 1 - d.Below(n / 2));
        Sequence general = seq;
        SequenceShuffler shuffler(seq);
        const int32_t resample = d.Chance(20) ? 1 : 0;
        const int32_t count = d.Below(seq.orderLength + 1);
        const uint32_t start = d.Next();
        for (int round = 0; round < (n > 1000 ? 2 : 6); ++round) {
            CrtSrand(start + static_cast<uint32_t>(round));
            general.Randomize(resample, count);
            const int afterGeneral = CrtRand();
            CrtSrand(start + static_cast<uint32_t>(round));
            shuffler.Randomize(seq, resample, count);
            const int afterShuffler = CrtRand();
            ASSERT_EQ(afterGeneral, afterShuffler) << "seed " << seed << " round " << round;
            ASSERT_EQ(general.orderChanged, seq.orderChanged);
            ASSERT_TRUE(std::equal(general.order.begin(), general.order.end(), seq.order.begin(),
                                   seq.order.end()))
                << "seed " << seed << " round " << round << ", " << seq.orderLength << " positions";
        }
    }
}

// What a Monte Carlo analysis stores, compared field by field.
void ExpectSameMonteCarlo(const MarketSystem& a, const MarketSystem& b, const std::string& what)
{
    ASSERT_EQ(a.analysis.monteCarloValid, b.analysis.monteCarloValid) << what;
    const auto& va = a.analysis.statsMonteCarlo.values;
    const auto& vb = b.analysis.statsMonteCarlo.values;
    ASSERT_EQ(va.size(), vb.size()) << what;
    for (std::size_t m = 0; m < va.size(); ++m)
        ASSERT_TRUE(SameBits(va[m], vb[m])) << what << ": Monte Carlo metric " << m;
    for (int r = 0; r < kKeyResultRows; ++r)
        for (int l = 0; l < kKeyResultLevels; ++l)
            ASSERT_TRUE(SameBits(a.analysis.mcKeyResults[r][l], b.analysis.mcKeyResults[r][l]))
                << what << ": key result " << r << "/" << l;
    ASSERT_TRUE(SameBits(a.analysis.probAtLeastResult, b.analysis.probAtLeastResult)) << what;
    ASSERT_TRUE(SameBits(a.analysis.probLessThanResult, b.analysis.probLessThanResult)) << what;
    for (const auto curve :
         {&MarketSystem::mcHighCurve, &MarketSystem::mcLowCurve, &MarketSystem::mcMidCurve}) {
        ASSERT_EQ((a.*curve).size(), (b.*curve).size()) << what;
        for (std::size_t k = 0; k < (a.*curve).size(); ++k)
            ASSERT_TRUE(SameBits((a.*curve)[k], (b.*curve)[k])) << what << ": curve point " << k;
    }
}

TEST(FastTrialDifferential, MonteCarloAnalysesStoreTheSameResultsBothWays)
{
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        Draw d(seed * 7919);
        MarketSystem general;
        RandomTrades(general, d, 2 + d.Below(60));
        RandomSettings(general, d);
        AnalysisSettings& s = general.analysis;
        s.mcSamples = 1 + d.Below(60);
        s.mcConfidence = d.Pick({50.0, 90.0, 95.0, 100.0});
        s.mcResampleLast = d.Chance(30) ? 1 : 0;
        s.mcResampleCount = d.Below(general.sequence.orderLength + 2);
        s.probAtLeastOn = d.Chance(50) ? 1 : 0;
        s.probAtLeastMetric =
            d.Pick<int32_t>({kNetProfit, kProfitFactor, kSharpeRatio, kTotalTrades});
        s.probAtLeastValue = d.Real(-1000.0, 5000.0);
        s.probLessThanOn = d.Chance(50) ? 1 : 0;
        s.probLessThanMetric = d.Pick<int32_t>({kMaxPctDrawdown, kMaxDrawdown, kAveWinLength});
        s.probLessThanValue = d.Real(0.0, 40.0);
        if (d.Chance(15))
            s.stopRuleOn = 1; // outside the trial: both ways general
        int32_t sizingError = 0;
        general.CalcEquity(sizingError);
        MarketSystem fast(general);
        fast.CalcEquity(sizingError);

        MonteCarloOptions options;
        options.workers = 1 + d.Below(3);
        options.seed = [seed](int32_t worker) { return static_cast<uint32_t>(seed * 31 + worker); };
        options.fastTrials = false;
        ASSERT_EQ(RunMonteCarlo(general, options), 1);
        options.fastTrials = true;
        ASSERT_EQ(RunMonteCarlo(fast, options), 1);
        ExpectSameMonteCarlo(general, fast, Describe(seed, general));
    }
}

void ExpectSameBits(const std::vector<double>& a, const std::vector<double>& b,
                    const std::string& what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t k = 0; k < a.size(); ++k)
        ASSERT_TRUE(SameBits(a[k], b[k])) << what << " [" << k << "] " << a[k] << " vs " << b[k];
}

// An optimisation stores its result, its progress and the system's last
// trial the same whether its trials take the fast trial or the general run.
TEST(FastTrialDifferential, OptimisationsStoreTheSameResultsBothWays)
{
    for (uint64_t seed = 1; seed <= 48; ++seed) {
        Draw d(seed * 104729);
        MarketSystem general;
        RandomTrades(general, d, 3 + d.Below(30));
        RandomSettings(general, d);
        AnalysisSettings& s = general.analysis;
        s.psMethod = d.Pick<int32_t>({kPSFixedSize, kPSFixedAmount, kPSFixedRisk, kPSFixedRatio,
                                      kPSGeneralizedRatio, kPSProfitRisk, kPSMarginTarget,
                                      kPSLeverageTarget, kPSPercentEquity, kPSMaxDrawdown,
                                      kPSConstantValue, kPSPercentVolatility});
        s.objective = d.Below(8);
        s.drawdownLimitOn = d.Chance(40) ? 1 : 0;
        s.drawdownLimit = d.Real(5.0, 60.0);
        s.exhaustiveSearch = d.Chance(30) ? 1 : 0;
        s.walkForward = d.Chance(30) ? 1 : 0;
        s.optWindowLength = 2 + d.Below(general.sequence.orderLength);
        s.tradeSizeLimit = d.Pick({50, 500});
        if (d.Chance(10))
            s.stopRuleOn = 1; // outside the trial: both ways general
        int32_t sizingError = 0;
        general.CalcEquity(sizingError);
        MarketSystem fast(general);
        fast.CalcEquity(sizingError);

        const std::string what = Describe(seed, general);
        OptimHooks generalHooks;
        generalHooks.fastTrials = false;
        int32_t generalResult = 0;
        {
            OptimHookScope scope(generalHooks);
            generalResult = general.OptimizePositionSizing();
        }
        const int32_t fastResult = fast.OptimizePositionSizing();
        ASSERT_EQ(generalResult, fastResult) << what;
        EXPECT_EQ(general.statusText, fast.statusText) << what;
        const int32_t method = s.psMethod;
        EXPECT_TRUE(general.analysis.optimAllTrades[static_cast<std::size_t>(method)] ==
                    fast.analysis.optimAllTrades[static_cast<std::size_t>(method)])
            << what;
        EXPECT_TRUE(general.analysis.optimWalkForward[static_cast<std::size_t>(method)] ==
                    fast.analysis.optimWalkForward[static_cast<std::size_t>(method)])
            << what;
        EXPECT_TRUE(
            SameBits(general.analysis.GetPSParam(method, 1), fast.analysis.GetPSParam(method, 1)))
            << what;
        EXPECT_EQ(general.analysis.useOptimum, fast.analysis.useOptimum) << what;
        EXPECT_EQ(general.analysis.useSlidingWindow, fast.analysis.useSlidingWindow) << what;
        const OptimProgress a = general.OptimProgressSnapshot();
        const OptimProgress b = fast.OptimProgressSnapshot();
        EXPECT_EQ(a.iteration, b.iteration) << what;
        EXPECT_EQ(a.window, b.window) << what;
        for (const auto field : {&OptimProgress::currentParameter, &OptimProgress::bestParameter,
                                 &OptimProgress::currentValue, &OptimProgress::bestValue,
                                 &OptimProgress::currentDrawdown, &OptimProgress::bestDrawdown})
            EXPECT_TRUE(SameBits(a.*field, b.*field)) << what;
        // The system holds its last trial's run either way.
        ExpectSameBits(general.analysis.statsAll.values, fast.analysis.statsAll.values,
                       what + ": all-trades value");
        ExpectSameBits(general.analysis.statsLong.values, fast.analysis.statsLong.values,
                       what + ": long value");
        ExpectSameBits(general.equityCurve, fast.equityCurve, what + ": equity point");
        ExpectSameBits(general.tradeNetProfits, fast.tradeNetProfits, what + ": net result");
    }
}

// A recalculation's passes that read the trades' per-unit results once
// (largest loss, Kelly and optimal f, the run's statistics) give what they
// give when each works them out, also when the default starting equity (which
// sizes some trades) is set in between.
TEST(KeptDataUnitResults, RecalculationPassesGiveTheSameResults)
{
    for (uint64_t seed = 1; seed <= 400; ++seed) {
        Draw d(seed * 6151);
        MarketSystem base;
        RandomTrades(base, d, 1 + d.Below(40));
        base.analysis.psMethod = d.Below(kPSMethodCount);
        base.analysis.vehicle = d.Pick({0, 1});
        base.analysis.defaultSize = d.Pick({0, 2});
        base.analysis.commission = d.Chance(50) ? d.Real(0.0, 20.0) : 0.0;
        base.analysis.commissionPerTrade = d.Chance(50) ? 1 : 0;
        base.analysis.startingEquity = d.Pick({0.0, 0.0, 50000.0});
        base.analysis.plInPercent = d.Chance(10) ? 1 : 0;

        const auto recalculate = [](MarketSystem& ms, bool keep) {
            ms.KeepDataUnitResults(keep);
            ms.CalcLargestLoss();
            ms.CalcKellyAndOptimalF();
            ms.SetDefaultStartingEquity();
            int32_t sizingError = 0;
            const int32_t result = ms.CalcEquity(sizingError);
            ms.KeepDataUnitResults(false);
            return result;
        };
        MarketSystem each(base);
        MarketSystem once(base);
        const std::string what = Describe(seed, base);
        ASSERT_EQ(recalculate(each, false), recalculate(once, true)) << what;
        EXPECT_TRUE(SameBits(each.largestLossPerUnit, once.largestLossPerUnit)) << what;
        EXPECT_TRUE(SameBits(each.maxDrawdownPerUnit, once.maxDrawdownPerUnit)) << what;
        for (const int32_t method : {kPSKellyFormula, kPSOptimalF}) {
            each.analysis.psMethod = once.analysis.psMethod = method;
            EXPECT_TRUE(
                SameBits(each.analysis.GetPSParam(method, 1), once.analysis.GetPSParam(method, 1)))
                << what;
        }
        ExpectSameBits(each.analysis.statsAll.values, once.analysis.statsAll.values,
                       what + ": all-trades value");
        ExpectSameBits(each.analysis.statsLong.values, once.analysis.statsLong.values,
                       what + ": long value");
        ExpectSameBits(each.equityCurve, once.equityCurve, what + ": equity point");
    }
}

} // namespace
} // namespace keq
