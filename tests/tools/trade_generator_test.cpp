// Trades from statistics with a fixed 15-bit sequence.
#include "dialogs/tools/core/trade_generator.h"

#include <gtest/gtest.h>

#include <deque>
#include <numeric>

#include "engine/market_system.h"
#include "platform/crt_random.h"
#include "platform/message_box_recorder.h"

namespace keq::tools {
namespace {

// Gives the queued 15-bit values in order, then the fallback forever. Every call is counted, so a
// case can fix each draw and check how many the generator took.
class Scripted : public Random15 {
public:
    explicit Scripted(std::deque<int> v, int fallback = 0)
        : values_(std::move(v)), fallback_(fallback)
    {
    }
    int Next() override
    {
        ++draws;
        if (values_.empty())
            return fallback_;
        const int v = values_.front();
        values_.pop_front();
        return v;
    }
    int draws = 0;

private:
    std::deque<int> values_;
    int fallback_;
};

TEST(TradeGenerator, MatchesTheRuntimeGenerator)
{
    // The seeded CrtLcg15 must give the same 100 values as CrtRand after CrtSrand with the same
    // seed.
    CrtSrand(12345);
    CrtLcg15 lcg(12345);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(lcg.Next(), CrtRand());
}

TEST(TradeGenerator, Bands)
{
    struct Case {
        double avg, largest, start, width;
        bool cut;
    };
    // The band is the average plus or minus the distance to the largest. 100±50 gives 50..150,
    // whichever side the largest is on. 100±200 would start at -100, so it is cut at 0, giving
    // 0..300.
    const Case cases[] = {
        {100, 150, 50, 100, false},
        {100, 300, 0, 300, true},
        {100, 50, 50, 100, false},
        {0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const DrawBand b = MakeDrawBand(c.avg, c.largest);
        EXPECT_DOUBLE_EQ(b.start, c.start);
        EXPECT_DOUBLE_EQ(b.width, c.width);
        EXPECT_EQ(b.cut, c.cut);
    }
}

TEST(TradeGenerator, WinTestAndValuesFromAFixedSequence)
{
    // 50 %: threshold 16384. r = 16383 wins, r = 16384 loses.
    TradeStatistics st{2, 50, 100, 150, -20, -30};
    Scripted rng({16383, 32767, 16384, 0});
    std::vector<double> out;
    ASSERT_TRUE(GenerateTradeResults(st, rng, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_DOUBLE_EQ(out[0], 150.0); // 100 x 32767/32767 + 50
    EXPECT_DOUBLE_EQ(out[1], -10.0); // loss band 10..30, u = 0
    EXPECT_EQ(st.averageLoss, 20.0); // amounts become absolute
    // Each trade takes two draws: one for the win test and one for the value.
    EXPECT_EQ(rng.draws, 4);
}

TEST(TradeGenerator, CutBandRedrawsWhileTheMeanIsAbove)
{
    TradeStatistics st{2, 100, 100, 300, 0, 0};
    // Trade 1: 300 (mean 300). Trade 2: 300 redrawn, 150 redrawn, 0 kept.
    Scripted rng({0, 32767, 0, 32767, 16384, 0});
    std::vector<double> out;
    GenerateTradeResults(st, rng, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_DOUBLE_EQ(out[0], 300.0);
    EXPECT_DOUBLE_EQ(out[1], 0.0);
    EXPECT_EQ(rng.draws, 6);

    // The redraw loop stops after 32768 draws; the last one stands.
    TradeStatistics st2{2, 100, 100, 300, 0, 0};
    Scripted always({0, 32767, 0}, 32767);
    std::vector<double> out2;
    GenerateTradeResults(st2, always, out2);
    // Trade 1 takes 2 draws and trade 2's win test takes 1. Then every value draw gives 300
    // against an average of 100, so the loop runs to its limit.
    EXPECT_EQ(always.draws, 2 + 1 + kMaxDrawsPerTrade);
}

TEST(TradeGenerator, CountsAndRatesWithTheRuntimeGenerator)
{
    for (double pct : {0.0, 100.0, 40.0}) {
        // The wins band is 100±50, giving 50..150. The losses band is 50±30, giving -80..-20 once
        // signed.
        TradeStatistics st{2000, pct, 100, 150, 50, 80};
        CrtLcg15 lcg(7);
        std::vector<double> out;
        GenerateTradeResults(st, lcg, out);
        ASSERT_EQ(out.size(), 2000u);
        int wins = 0;
        for (double v : out) {
            if (v > 0) {
                ++wins;
                EXPECT_GE(v, 50.0);
                EXPECT_LE(v, 150.0);
            } else {
                EXPECT_LE(v, -20.0);
                EXPECT_GE(v, -80.0);
            }
        }
        // 0 % and 100 % must be exact; 40 % only has to land within five points over 2000 trades.
        if (pct == 0)
            EXPECT_EQ(wins, 0);
        else if (pct == 100)
            EXPECT_EQ(wins, 2000);
        else
            EXPECT_NEAR(wins / 2000.0, 0.4, 0.05);
    }
}

TEST(TradeGenerator, CancelStopsBetweenTrades)
{
    TradeStatistics st{100000, 50, 1, 2, 1, 2};
    CrtLcg15 lcg(1);
    std::atomic<int> cancel{0};
    std::vector<double> out;
    int calls = 0;
    // Cancel is set on the third progress call, so the run returns false with only part of the
    // 100000 trades.
    EXPECT_FALSE(GenerateTradeResults(st, lcg, out, &cancel, [&](int done) {
        if (++calls == 3)
            cancel = 1;
    }));
    EXPECT_LT(out.size(), 100000u);
}

TEST(TradeGenerator, ApplyReplacesOrAppends)
{
    MarketSystem ms;
    ms.Reset(1, 0, 0, 0, 1, 0);
    ms.name = "Breakout";
    // Mode 0 replaces the trades with long, non-chronological trades of the given size. It adds
    // the P/L and size columns, marks the trades unsaved and keeps the system's name.
    EXPECT_TRUE(ApplyGeneratedTrades(ms, {10, -5}, 3, 0));
    EXPECT_EQ(ms.sequence.tradeCount, 2);
    EXPECT_EQ(ms.sequence.trades[1].profitLoss, -5);
    EXPECT_EQ(ms.sequence.trades[1].size, 3);
    EXPECT_EQ(ms.sequence.trades[1].direction, 1);
    EXPECT_EQ(ms.sequence.chronological, 0);
    EXPECT_TRUE(ms.tradesFileFormat.HasColumn(ColProfitLoss));
    EXPECT_TRUE(ms.tradesFileFormat.HasColumn(ColSize));
    EXPECT_EQ(ms.tradesUnsaved, 1);
    EXPECT_EQ(ms.name, "Breakout");

    // Mode 1 appends after the two existing trades and extends the order to 3; this call is
    // expected to return false.
    EXPECT_FALSE(ApplyGeneratedTrades(ms, {7}, 1, 1));
    EXPECT_EQ(ms.sequence.tradeCount, 3);
    EXPECT_EQ(ms.sequence.trades[0].profitLoss, 10);
    EXPECT_EQ(ms.sequence.trades[2].profitLoss, 7);
    EXPECT_EQ(ms.sequence.orderLength, 3);
}

} // namespace
} // namespace keq::tools

namespace keq::tools {
namespace {

TEST(AppendColumnCode, AFullLayoutRefusesWithAMessage)
{
    auto boxes = std::make_shared<MessageBoxRecorder>();
    // Message boxes go to the recorder for this scope, so the refusal can be counted.
    ScopedMessageBoxService quiet(boxes);
    TextFileFmt layout;
    layout.columnCount = 0;
    EXPECT_TRUE(AppendColumnCode(layout, ColRisk));
    // Appending a code already in the layout still succeeds but adds no second column.
    EXPECT_TRUE(AppendColumnCode(layout, ColRisk));
    EXPECT_EQ(layout.columnCount, 1);
    layout.columnCount = TextFileFmt::kMaxColumns;
    layout.columnCodes[0] = ColSymbol;
    // A full layout that lacks ColSize cannot take it. The count stays at the maximum and one
    // message is shown.
    EXPECT_FALSE(AppendColumnCode(layout, ColSize));
    EXPECT_EQ(layout.columnCount, TextFileFmt::kMaxColumns);
    ASSERT_EQ(boxes->count(), 1u);
    EXPECT_NE(boxes->last().text.find("1000 columns"), std::string::npos);
}

} // namespace
} // namespace keq::tools
