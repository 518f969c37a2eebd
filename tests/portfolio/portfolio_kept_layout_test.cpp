// The Monte Carlo and optimiser copies of a portfolio keep, between their
// simulations, what the order and the sizing settings do not change: the
// members' trade results, the sorted events with their slot times and entry
// dates, the list positions, the exit dates of the points, and the combined
// trades' types. A copy that keeps all of that must store the very values a
// plain copy works out afresh, sample after sample, over seeded random
// portfolios, orders, sizing methods, rules and limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/crt_random.h"
#include "portfolio/portfolio.h"

namespace keq {
namespace {

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class Dice {
public:
    explicit Dice(uint32_t seed) : engine_(seed) { }
    int32_t Int(int32_t lo, int32_t hi) // lo .. hi
    {
        return std::uniform_int_distribution<int32_t>(lo, hi)(engine_);
    }
    double Real(double lo, double hi)
    {
        return std::uniform_real_distribution<double>(lo, hi)(engine_);
    }
    bool Chance(double p) { return Real(0.0, 1.0) < p; }

private:
    std::mt19937 engine_;
};

// Methods and a first parameter that sizes sensibly at 100,000.
struct MethodCase {
    int32_t method;
    double p1;
    double p2;
    double p3;
};
constexpr MethodCase kMethods[] = {
    {kPSFixedSize, 2.0, 0.0, 0.0},         {kPSFixedRisk, 1.0, 0.0, 0.0},
    {kPSFixedRatio, 800.0, 1.0, 1.0},      {kPSFixedAmount, 5000.0, 0.0, 0.0},
    {kPSPercentVolatility, 1.0, 0.0, 0.0},
};

void RandomTrades(MarketSystem& ms, int32_t j, Dice& dice)
{
    const int32_t n = dice.Int(1, 30);
    const bool dated = dice.Chance(0.8);
    // The first Reset is given no trade count; the second one, after the sequence is filled,
    // passes n.
    ms.Reset(1, 0, 0, 1, 0, 0);
    Sequence& s = ms.sequence;
    s.SetCapacity(n);
    // Every trade counts both as a trade and as a risk entry, even the roughly one in ten whose
    // hasRisk stays 0.
    s.tradeCount = s.riskCount = n;
    double day = 40179.0 + dice.Int(0, 3);
    for (int32_t k = 0; k < n; ++k) {
        Trade& t = s.trades[static_cast<std::size_t>(k)];
        t.profitLoss = dice.Real(-400.0, 500.0);
        // About 3% of trades lack a result and 10% lack a risk, so the simulation meets trades
        // with missing values.
        t.hasProfitLoss = dice.Chance(0.97) ? 1 : 0;
        t.risk = dice.Real(50.0, 300.0);
        t.hasRisk = dice.Chance(0.9) ? 1 : 0;
        t.size = dice.Int(0, 3);
        t.direction = dice.Chance(0.5) ? 1 : -1;
        t.memberIndex = j;
        // About 30% of trades carry an entry price. Half of those also get an exit price and half
        // a stop price, drawn independently, so any mix of the two appears.
        if (dice.Chance(0.3)) {
            t.hasEntryPrice = 1;
            t.entryPrice = dice.Real(20.0, 120.0);
            t.currencyConv = dice.Chance(0.2) ? 1.25 : 1.0;
            if (dice.Chance(0.5)) {
                t.hasExitPrice = 1;
                t.exitPrice = t.entryPrice + dice.Real(-6.0, 8.0);
            }
            if (dice.Chance(0.5)) {
                t.hasStopPrice = 1;
                t.stopPrice = t.entryPrice - dice.Real(1.0, 5.0);
            }
        }
        if (dice.Chance(0.3)) {
            t.hasAtr = 1;
            t.atr = dice.Real(0.5, 4.0);
        }
        // Each of cases 0, 1 and 2 has a 1 in 20 chance, so about 85% of trades stay regular.
        // Add-with-amount results span ±3000, percent ones ±2, and costs are always negative, from
        // 5 to 50.
        switch (dice.Int(0, 19)) {
            case 0:
                t.tradeType = TradeAddWithAmount;
                t.profitLoss = dice.Real(-3000.0, 3000.0);
                // A generated periodic one keeps its place in every order.
                t.isPeriodicAddWith = dice.Chance(0.5) ? 1 : 0;
                break;
            case 1:
                t.tradeType = TradeAddWithPercent;
                t.profitLoss = dice.Real(-2.0, 2.0);
                break;
            case 2:
                t.tradeType = TradeCostFee;
                t.profitLoss = -dice.Real(5.0, 50.0);
                break;
            default:
                break;
        }
        if (dated) {
            // Whole and half days: exits of several members meet.
            day += dice.Int(0, 2) * 0.5;
            const double held = dice.Int(0, 6) * 0.5;
            t.exitDate = OleDate(day + held);
            // About 3% of dated trades get an entry one day after their own exit.
            t.entryDate = OleDate(dice.Chance(0.03) ? day + held + 1.0 : day);
        }
    }
    // The order is the identity over every trade, and the range spans index 0 to n - 1.
    s.firstIndex = 0;
    s.lastIndex = n - 1;
    s.orderLength = n;
    s.order.resize(static_cast<std::size_t>(n));
    for (int32_t k = 0; k < n; ++k)
        s.order[static_cast<std::size_t>(k)] = k;
    s.chronological = dated ? 1 : 0;
    ms.Reset(0, 1, 1, 0, 1, n);
    AnalysisSettings& a = ms.analysis;
    a.vehicle = dice.Chance(0.25) ? 1 : 0;
    a.pointValue = dice.Chance(0.5) ? 1.0 : 2.5;
    a.startingEquity = 100000.0;
    a.tradeSizeLimit = dice.Int(2, 200);
    a.initialMargin = dice.Real(200.0, 3000.0);
    a.defaultSize = dice.Int(0, 2);
    a.commission = dice.Chance(0.5) ? dice.Real(0.0, 10.0) : 0.0;
    a.slippage = dice.Chance(0.3) ? dice.Real(0.0, 3.0) : 0.0;
    a.plFromPrices = dice.Chance(0.2) ? 1 : 0;
    a.plInPercent = dice.Chance(0.08) ? 1 : 0;
    // A stop rule comes with a moving-average length of 2 to 6.
    if (dice.Chance(0.15)) {
        a.stopRuleOn = 1;
        a.maLength = dice.Int(2, 6);
    }
    if (dice.Chance(0.2)) {
        // Periodic rules read the entry dates and the first date.
        ProfitLossRules& r = a.profitLossRules;
        r.lossOn = 1;
        r.lossPeriod = dice.Int(0, 4);
        r.lossDecrease = 1;
        r.lossChangeUnits = 1;
        r.lossThresholdAmount = dice.Real(50.0, 400.0);
        r.profitOn = dice.Chance(0.5) ? 1 : 0;
        r.profitPeriod = dice.Int(0, 4);
        r.profitChangeUnits = 1;
        r.profitThresholdAmount = dice.Real(100.0, 600.0);
    }
    if (dice.Chance(0.15)) {
        a.dependRules.type = 3;
        a.dependRules.skipWinCount = dice.Int(1, 3);
        a.dependRules.skipWinTrades = dice.Int(1, 2);
    }
}

void RandomSettings(Portfolio& pf, Dice& dice)
{
    for (std::size_t j = 0; j < pf.members.size(); ++j) {
        // Picks one of the method cases uniformly, since the index runs from 0 to the array size
        // minus 1 inclusive.
        const MethodCase& m = kMethods[dice.Int(0, static_cast<int32_t>(std::size(kMethods)) - 1)];
        MSSettings& s = pf.settings.Member(static_cast<int32_t>(j));
        s.method = m.method;
        s.parameterSource = kPSSourceUser;
        const auto k = static_cast<std::size_t>(m.method);
        // Rows 0 to 2 are written whatever the source, with the first parameter scaled by a factor
        // from 0.5 to 2. A later change of source then still finds user values in place.
        s.parameters[0][k] = m.p1 * dice.Real(0.5, 2.0);
        s.parameters[1][k] = m.p2;
        s.parameters[2][k] = m.p3;
        // The parameters may also come from the optimiser's rows (none
        // when the method was not optimised) or from the member itself,
        // which reads them per position.
        const int32_t source = dice.Int(0, 4);
        if (source == 3) {
            s.parameterSource = kPSSourceOptimised;
            s.optimised[k] = dice.Chance(0.8) ? 1 : 0;
            s.parameters[kMSFirstOptimisedRow][k] = m.p1 * dice.Real(0.5, 2.0);
            s.parameters[kMSFirstOptimisedRow + 1][k] = m.p2;
            s.parameters[kMSFirstOptimisedRow + 2][k] = m.p3;
        } else if (source == 4) {
            s.parameterSource = kPSSourceMarketSystem;
            MarketSystem& ms = pf.members[j];
            // The member's method is switched only while SetPSParams stores the parameters under
            // the chosen method, then restored, so the member's own sizing method is left
            // unchanged.
            const int32_t held = ms.analysis.psMethod;
            ms.analysis.psMethod = m.method;
            ms.analysis.SetPSParams(m.p1 * dice.Real(0.5, 2.0), m.p2, m.p3);
            ms.analysis.psMethod = held;
        }
    }
}

// Builds 1 to 5 random members, appends each to the combined system after its trades are made,
// draws the settings, sets random combined limits and rules, then simulates once. Both copies
// therefore start from a simulated portfolio.
void BuildRandomPortfolio(Portfolio& pf, Dice& dice)
{
    const int32_t count = dice.Int(1, 5);
    std::vector<std::string> paths;
    for (int32_t j = 0; j < count; ++j)
        paths.push_back("member" + std::to_string(j) + ".keq");
    pf.SetMarketSystems(count, 0, paths, std::vector<int32_t>(static_cast<std::size_t>(count), 1));
    for (int32_t j = 0; j < count; ++j) {
        RandomTrades(pf.members[static_cast<std::size_t>(j)], j, dice);
        pf.combined.AppendTrades(pf.members[static_cast<std::size_t>(j)]);
    }
    RandomSettings(pf, dice);
    pf.combined.isCombined = 1;
    AnalysisSettings& a = pf.combined.analysis;
    // One portfolio in ten starts from 3000, so equity can run low against the sizing.
    a.startingEquity = dice.Chance(0.1) ? 3000.0 : 100000.0;
    a.vehicle = 0;
    a.pointValue = 1.0;
    a.tradeSizeLimit = 1000000;
    a.openPositionLimitOn = dice.Chance(0.5) ? 1 : 0;
    a.maxOpenPositions = dice.Int(1, 6);
    a.marginLimitOn = dice.Chance(0.5) ? 1 : 0;
    a.marginLimitPercent = dice.Real(10.0, 90.0);
    a.minSizeOn = dice.Chance(0.2) ? 1 : 0;
    a.minSize = dice.Int(1, 2);
    a.roundLots = dice.Chance(0.2) ? 1 : 0;
    a.lotSize = dice.Int(1, 3);
    a.fixedSizeBelowEquityOn = dice.Chance(0.2) ? 1 : 0;
    a.fixedSizeBelowEquity = dice.Int(1, 3);
    a.fixedSizeEquityLevel = dice.Real(90000.0, 110000.0);
    if (dice.Chance(0.2)) {
        a.decreaseRuleOn = 1;
        a.decreasePercent = 50.0;
        a.maLength = dice.Int(2, 5);
    }
    pf.deactivateMemberCrossover = dice.Chance(0.2) ? 1 : 0;
    pf.deactivateMemberDependency = dice.Chance(0.2) ? 1 : 0;
    // Whether busy is set decides later whether the members' per-trade series are compared at all.
    pf.combined.busy.store(dice.Chance(0.7) ? 1 : 0);
    // The portfolio's own dependency and periodic rules (the walk asks
    // them only when one is on).
    if (dice.Chance(0.25)) {
        DependRules& d = a.dependRules;
        // The type is drawn across the whole range from kDependPositive to
        // kDependAddUnitsAfterLoss. Every count below is filled, so whichever type comes up finds
        // its values set.
        d.type = dice.Int(kDependPositive, kDependAddUnitsAfterLoss);
        d.skipWinCount = dice.Int(1, 3);
        d.skipWinTrades = dice.Int(1, 2);
        d.skipLossCount = dice.Int(1, 3);
        d.skipLossTrades = dice.Int(1, 2);
        d.pctWinCount = dice.Int(1, 3);
        d.pctWinChange = 50.0;
        d.addLossCount = 1;
        d.addLossUnits = 1;
    }
    if (dice.Chance(0.15)) {
        ProfitLossRules& r = a.profitLossRules;
        r.lossOn = 1;
        r.lossPeriod = dice.Int(0, 4);
        r.lossDecrease = 1;
        r.lossChangeUnits = 1;
        r.lossThresholdAmount = dice.Real(200.0, 2000.0);
    }
    int32_t error = 0;
    pf.Simulate(error);
}

// Sizes are checked first. Doubles are then compared bit for bit, dates by value bits and status,
// and anything else with ==. A failing ASSERT leaves only this helper, not the test.
template <typename T>
void ExpectSameSeries(const std::vector<T>& a, const std::vector<T>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if constexpr (std::is_same_v<T, double>)
            ASSERT_TRUE(SameBits(a[k], b[k]))
                << what << " [" << k << "]: " << a[k] << " vs " << b[k];
        else if constexpr (std::is_same_v<T, OleDate>)
            ASSERT_TRUE(SameBits(a[k].value(), b[k].value()) && a[k].status() == b[k].status())
                << what << " [" << k << "]";
        else
            ASSERT_EQ(a[k], b[k]) << what << " [" << k << "]";
    }
}

// Every series and value a simulation stores for one system. A keeping
// copy's member whose statistics are off (`perTradeSeries` false) is read
// for its curve alone: its per-trade series stay as they were.
void ExpectSameSystem(const MarketSystem& a, const MarketSystem& b, bool statsAllOnly,
                      bool perTradeSeries = true)
{
    // The curve, streaks, open counts, point count and final equity are compared for every system,
    // including busy members read for their curve alone.
    ExpectSameSeries(a.equityCurve, b.equityCurve, "equity curve");
    ExpectSameSeries(a.streakCounts, b.streakCounts, "streaks");
    ExpectSameSeries(a.openPositionCounts, b.openPositionCounts, "open counts");
    ASSERT_EQ(a.pointCount, b.pointCount);
    ASSERT_TRUE(SameBits(a.equity, b.equity));
    if (!perTradeSeries)
        return;
    ExpectSameSeries(a.pointDates, b.pointDates, "point dates");
    ExpectSameSeries(a.tradeUnits, b.tradeUnits, "units");
    ExpectSameSeries(a.tradePSParameters, b.tradePSParameters, "parameters");
    ExpectSameSeries(a.tradeNetProfits, b.tradeNetProfits, "net profits");
    ExpectSameSeries(a.tradeNetRisks, b.tradeNetRisks, "net risks");
    ExpectSameSeries(a.tradeSlippages, b.tradeSlippages, "slippages");
    ExpectSameSeries(a.tradeCommissions, b.tradeCommissions, "commissions");
    ExpectSameSeries(a.tradeMargins, b.tradeMargins, "margins");
    ExpectSameSeries(a.totalMargins, b.totalMargins, "total margins");
    ExpectSameSeries(a.totalPositionValues, b.totalPositionValues, "position values");
    ExpectSameSeries(a.entryEquities, b.entryEquities, "entry equities");
    ExpectSameSeries(a.closingPositions, b.closingPositions, "closing positions");
    ExpectSameSeries(a.portfolioPositions, b.portfolioPositions, "portfolio positions");
    // The all-trades statistics are compared even for the combined system. Only members, which
    // pass statsAllOnly false, go on to drawdowns and the long and short statistics.
    ExpectSameSeries(a.analysis.statsAll.values, b.analysis.statsAll.values, "all trades");
    if (statsAllOnly)
        return;
    ExpectSameSeries(a.pointDrawdowns, b.pointDrawdowns, "drawdowns");
    ExpectSameSeries(a.analysis.statsLong.values, b.analysis.statsLong.values, "long");
    ExpectSameSeries(a.analysis.statsShort.values, b.analysis.statsShort.values, "short");
}

// One copy as the Monte Carlo and the optimiser set theirs up, one plain;
// the same shuffles, resamples, parameter changes and trade ranges.
void ExpectSameRuns(const Portfolio& pf, Dice& dice)
{
    Portfolio fast;
    fast.CopyFrom(pf);
    // Only the fast copy has Monte Carlo runs and kept trade results on. The plain copy works
    // everything out afresh on each simulation.
    fast.combined.SetMonteCarloRuns(true);
    fast.KeepTradeResults(true);
    Portfolio plain;
    plain.CopyFrom(pf);
    // The range starts as the whole combined list, 1 to tradeCount, counted from 1.
    int32_t rangeFirst = 1;
    int32_t rangeLast = pf.combined.sequence.tradeCount;
    for (int32_t run = 0; run < 10; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        // Steps 0 to 2 shuffle or resample, 3 changes the settings and 4 moves the range. Step 5
        // changes nothing, so a kept copy must also match when it simulates again unchanged.
        const int32_t step = dice.Int(0, 5);
        if (step <= 2) {
            // Mode 1 comes only from step 2, so about one run in six uses it and two in six use
            // mode 0.
            const int32_t mode = step == 2 ? 1 : 0;
            const int32_t last = dice.Int(1, 40);
            const auto seed = static_cast<uint32_t>(dice.Int(1, 1 << 20));
            // The CRT generator is reseeded with the same seed before each copy. Both copies then
            // draw identical random numbers; without the second reseed the plain copy would
            // continue the sequence the fast one left.
            CrtSrand(seed);
            fast.RandomizeTradeOrder(mode, last);
            CrtSrand(seed);
            plain.RandomizeTradeOrder(mode, last);
        } else if (step == 3) {
            // An optimiser candidate: other methods and parameters.
            Dice again = dice;
            RandomSettings(fast, dice);
            RandomSettings(plain, again);
        } else if (step == 4) {
            // Another range of the combined list (counted from 1): the
            // layout is rebuilt. Half of the time the range only moves by
            // one trade, which leaves most members as long as they were.
            const int32_t n = plain.combined.sequence.tradeCount;
            // The range shifts by one only while its end is below the trade count. Otherwise a
            // fresh range is drawn: with n = 10, the first trade falls in 1 to 4 and the last in
            // first to 10.
            if (rangeLast < n && dice.Chance(0.5)) {
                ++rangeFirst;
                ++rangeLast;
            } else {
                rangeFirst = dice.Int(1, n / 3 + 1);
                rangeLast = dice.Int(rangeFirst, n);
            }
            fast.SetPortfolioTradeRange(rangeFirst, rangeLast);
            plain.SetPortfolioTradeRange(rangeFirst, rangeLast);
        }
        int32_t fastError = 0;
        int32_t plainError = 0;
        // The two copies must agree on the return value, the error code and both layout maps
        // before any series is compared.
        ASSERT_EQ(fast.Simulate(fastError), plain.Simulate(plainError));
        ASSERT_EQ(fastError, plainError);
        ASSERT_EQ(fast.memberOfTrade, plain.memberOfTrade);
        ASSERT_EQ(fast.positionInMember, plain.positionInMember);
        {
            SCOPED_TRACE("combined");
            // The combined system is compared up to its all-trades statistics only.
            ExpectSameSystem(fast.combined, plain.combined, true);
        }
        for (std::size_t j = 0; j < fast.members.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "member " << j);
            // Per-trade series are compared only when busy is 0. Otherwise each member is checked
            // for its curve alone.
            ExpectSameSystem(fast.members[j], plain.members[j], false,
                             fast.combined.busy.load() == 0);
        }
    }
}

TEST(PortfolioKeptLayout, CopiesKeepingTheirLayoutStoreWhatPlainCopiesWorkOut)
{
    // Each of 400 seeds builds its own portfolio. The same dice then drives that portfolio's runs,
    // so any failure can be reproduced from its seed.
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Dice dice(seed);
        Portfolio pf;
        BuildRandomPortfolio(pf, dice);
        ExpectSameRuns(pf, dice);
        // A fatal failure inside a helper returns only from that helper, so the loop stops here
        // after the first failing seed.
        if (HasFatalFailure())
            return;
    }
}

} // namespace
} // namespace keq
