// The portfolio's Monte Carlo and optimiser copies keep the per-unit results
// of the combined trades between samples; every sample must give the values
// it gives when they are worked out afresh.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mcga_fixture.h"
#include "platform/crt_random.h"
#include "portfolio/portfolio.h"

namespace keq {
namespace {

// Compares the bytes of the two doubles, so samples must agree exactly: 0.0 and -0.0 count as
// different, and two NaNs with the same bits count as equal, which operator== would not allow.
bool BitsEqual(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Samples of `pf` on two copies, one keeping the combined trades' per-unit
// results and one working them out every time, with the same shuffles.
void ExpectSameSamples(const Portfolio& pf, int32_t mode, int32_t lastTrades)
{
    // The two copies are built from the same portfolio and differ only in the second argument
    // given to SetMonteCarloRuns, so any difference in a sample comes from that setting.
    Portfolio kept;
    kept.CopyFrom(pf);
    kept.combined.SetMonteCarloRuns(true);
    Portfolio afresh;
    afresh.CopyFrom(pf);
    afresh.combined.SetMonteCarloRuns(true, false);
    int32_t error = 0;
    // Both copies are simulated once in the unshuffled order before the first sample. Each sample
    // then runs on a copy that has already simulated. The shared error variable is never checked;
    // only return values are compared.
    kept.Simulate(error);
    afresh.Simulate(error);
    for (uint32_t sample = 0; sample < 12; ++sample) {
        // Reseeding with the same value before each copy's shuffle gives both copies the same
        // random stream, so their trade orders match, while seeds 1000 to 1011 make the 12 samples
        // differ from one another.
        CrtSrand(1000 + sample);
        kept.RandomizeTradeOrder(mode, lastTrades);
        CrtSrand(1000 + sample);
        afresh.RandomizeTradeOrder(mode, lastTrades);
        // The return values must agree before any statistic is looked at, so a failing simulation
        // stops the sample at once.
        ASSERT_EQ(kept.Simulate(error), afresh.Simulate(error));
        const std::vector<double>& a = kept.combined.analysis.statsAll.values;
        const std::vector<double>& b = afresh.combined.analysis.statsAll.values;
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t m = 0; m < a.size(); ++m)
            ASSERT_TRUE(BitsEqual(a[m], b[m]))
                << "sample " << sample << ", metric " << m << ": " << a[m] << " vs " << b[m];
        for (std::size_t k = 0; k < kept.combined.equityCurve.size(); ++k)
            ASSERT_TRUE(BitsEqual(kept.combined.equityCurve[k], afresh.combined.equityCurve[k]));
    }
}

TEST(PortfolioKeptUnitResults, SamplesMatchResultsWorkedOutAfresh)
{
    // Four variants: even variants make member 2 dated, commission runs from 4 to 7, and variants
    // 2 and 3 charge the commission per trade.
    for (int variant = 0; variant < 4; ++variant) {
        Portfolio pf;
        std::vector<test::MemberPlan> plans = test::RiskMembers(3, 25);
        // Member 1 sizes with kPSFixedSize while the others keep the sizing method the fixture
        // gives, so the combined trades mix sizing methods.
        plans[1].method = kPSFixedSize;
        plans[2].dated = variant % 2 == 0;
        test::BuildPortfolio(pf, plans);
        // The combined system's own costs price the per-unit results.
        AnalysisSettings& a = pf.combined.analysis;
        a.commission = 4.0 + variant;
        a.commissionPerTrade = variant >= 2 ? 1 : 0;
        a.slippage = 2.5;
        a.slippageSides = 2;
        pf.combined.busy.store(1);
        // Each variant is checked with a shuffle of mode 0 and no last-trade count, and with mode
        // 1 over the last 20 trades.
        ExpectSameSamples(pf, 0, 0);
        ExpectSameSamples(pf, 1, 20);
    }
}

// Copies that keep their members' trade results from the first simulation
// against copies that ask every trade at every entry, over trades that give
// their results in every way the data allow: amounts, prices and stops,
// sizes from the default or from the equity, fees, additions and
// withdrawals in money and in percent, and a trade without any result.
void VaryTrades(MarketSystem& ms, int32_t j, int32_t variant)
{
    for (std::size_t k = 0; k < ms.sequence.trades.size(); ++k) {
        Trade& t = ms.sequence.trades[k];
        // The expression spreads eleven cases across trades, members and variants; cases 8 to 10
        // leave the trade as loaded. For example, trade 3 of member 1 in variant 2 gives (21 + 1 +
        // 2) % 11 = 2, so its size is set to 0.
        switch ((static_cast<int32_t>(k) * 7 + j + variant) % 11) {
            case 0:
                t.hasEntryPrice = t.hasExitPrice = 1;
                t.entryPrice = 50.0 + static_cast<double>(k);
                t.exitPrice = t.entryPrice + (k % 3 == 0 ? -4.5 : 6.25);
                // Odd variants keep the stored result next to the prices; even variants clear the
                // flag, leaving only the entry and exit prices.
                t.hasProfitLoss = variant % 2;
                break;
            case 1:
                t.hasEntryPrice = t.hasStopPrice = 1;
                t.entryPrice = 80.0;
                t.stopPrice = 77.5;
                // With the risk flag cleared, the trade gives only its entry and stop prices.
                t.hasRisk = 0;
                break;
            case 2:
                t.size = 0;
                break;
            case 3:
                t.tradeType = TradeAddWithAmount;
                t.profitLoss = 2500.0;
                break;
            case 4:
                t.tradeType = TradeAddWithPercent;
                t.profitLoss = -1.5;
                break;
            case 5:
                t.tradeType = TradeCostFee;
                t.profitLoss = -35.0;
                break;
            case 6:
                t.direction = -1;
                t.currencyConv = 1.25;
                break;
            case 7:
                // Only variant 3 clears a result here, and only for trades past the middle of the
                // member's list: with 30 trades, from index 16 on.
                if (variant == 3 && k > ms.sequence.trades.size() / 2)
                    t.hasProfitLoss = 0; // no result: the walk stops here
                break;
            default:
                break;
        }
    }
}

// Builds the members here rather than through BuildPortfolio so that VaryTrades can edit each
// member's trades. The edit runs before AppendTrades, so the edited trades are the ones appended
// to the combined system.
void BuildVariedPortfolio(Portfolio& pf, const std::vector<test::MemberPlan>& plans,
                          int32_t variant)
{
    std::vector<std::string> paths;
    for (std::size_t j = 0; j < plans.size(); ++j)
        paths.push_back("member" + std::to_string(j) + ".keq");
    pf.SetMarketSystems(static_cast<int32_t>(plans.size()), 0, paths,
                        std::vector<int32_t>(plans.size(), 1));
    for (std::size_t j = 0; j < plans.size(); ++j) {
        MarketSystem& ms = pf.members[j];
        test::LoadMember(ms, static_cast<int32_t>(j), plans[j]);
        VaryTrades(ms, static_cast<int32_t>(j), variant);
        // Member 0 gets vehicle 1 only in variant 2, and variant 1 gives every member a default
        // size of 2.
        ms.analysis.vehicle = variant == 2 && j == 0 ? 1 : 0;
        ms.analysis.defaultSize = variant == 1 ? 2 : 0;
        ms.analysis.commission = 3.0;
        pf.combined.AppendTrades(ms);
        MSSettings& s = pf.settings.Member(static_cast<int32_t>(j));
        const auto m = static_cast<std::size_t>(plans[j].method);
        s.method = plans[j].method;
        s.parameterSource = kPSSourceUser;
        // The parameters are indexed by sizing method, so p1 goes into the column of the member's
        // own method.
        s.parameters[0][m] = plans[j].p1;
    }
    pf.combined.isCombined = 1;
    AnalysisSettings& a = pf.combined.analysis;
    a.startingEquity = 100000.0;
    a.pointValue = 1.0;
    a.tradeSizeLimit = 1000000;
    // The open-position limit is on only in variants 2 and 3, while the margin limit is on in
    // every variant.
    a.openPositionLimitOn = variant >= 2 ? 1 : 0;
    a.maxOpenPositions = 4;
    a.marginLimitOn = 1;
    a.marginLimitPercent = 60.0;
    a.initialMargin = 900.0;
    int32_t error = 0;
    // The portfolio is simulated once here, so it holds results before the test copies it.
    pf.Simulate(error);
}

TEST(PortfolioKeptTradeResults, SimulationsMatchTradesAskedAtEveryEntry)
{
    for (int32_t variant = 0; variant < 4; ++variant) {
        // Each variant runs once with the combined system's busy flag at 1 and once at 0. The flag
        // is set after the build's simulation and before the copies are taken.
        for (const int32_t busy : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "variant " << variant << ", busy " << busy);
            std::vector<test::MemberPlan> plans = test::RiskMembers(3, 30);
            plans[1].method = kPSFixedSize;
            plans[2].method = kPSFixedRatio;
            plans[2].p1 = 500.0;
            plans[2].dated = variant % 2 == 0;
            Portfolio pf;
            BuildVariedPortfolio(pf, plans, variant);
            pf.combined.busy.store(busy);

            Portfolio kept;
            kept.CopyFrom(pf);
            // Only this copy turns on KeepTradeResults; the asked copy keeps the setting it had
            // when copied.
            kept.KeepTradeResults(true);
            Portfolio asked;
            asked.CopyFrom(pf);
            int32_t error = 0;
            ASSERT_EQ(kept.Simulate(error), asked.Simulate(error));
            for (uint32_t sample = 0; sample < 10; ++sample) {
                // Samples 2, 5 and 8 use mode 1 and the rest use mode 0, all with 25 last trades,
                // so both kinds of shuffle are compared.
                const int32_t mode = sample % 3 == 2 ? 1 : 0;
                CrtSrand(500 + sample);
                kept.RandomizeTradeOrder(mode, 25);
                CrtSrand(500 + sample);
                asked.RandomizeTradeOrder(mode, 25);
                // Separate error variables let the test compare the error code each copy reports,
                // not only the return value.
                int32_t keptError = 0;
                int32_t askedError = 0;
                ASSERT_EQ(kept.Simulate(keptError), asked.Simulate(askedError)) << sample;
                ASSERT_EQ(keptError, askedError);
                // The mapping from combined slot to member and to position in that member must
                // come out the same, and so must the combined results.
                ASSERT_EQ(kept.memberOfTrade, asked.memberOfTrade);
                ASSERT_EQ(kept.positionInMember, asked.positionInMember);
                const auto same = [&](const std::vector<double>& a, const std::vector<double>& b,
                                      const char* what) {
                    ASSERT_EQ(a.size(), b.size()) << what;
                    for (std::size_t k = 0; k < a.size(); ++k)
                        ASSERT_TRUE(BitsEqual(a[k], b[k]))
                            << what << " [" << k << "] sample " << sample << ": " << a[k] << " vs "
                            << b[k];
                };
                same(kept.combined.analysis.statsAll.values,
                     asked.combined.analysis.statsAll.values, "combined value");
                same(kept.combined.equityCurve, asked.combined.equityCurve, "combined curve");
                same(kept.combined.tradeNetRisks, asked.combined.tradeNetRisks, "net risk");
                // The members' own curves and statistics are compared too, not only the combined
                // system's.
                for (std::size_t j = 0; j < kept.members.size(); ++j) {
                    same(kept.members[j].equityCurve, asked.members[j].equityCurve, "member curve");
                    same(kept.members[j].analysis.statsAll.values,
                         asked.members[j].analysis.statsAll.values, "member value");
                }
            }
        }
    }
}

} // namespace
} // namespace keq
