// Spreading dates over the working list.
#include "dialogs/tools/core/date_spread.h"

#include <gtest/gtest.h>

namespace keq::tools {
namespace {

// Builds a January 2024 date from a day and clock time, so each case differs only in the day and
// the time of day.
OleDate At(int day, int h, int m, int s = 0)
{
    return OleDate::fromParts(2024, 1, day, h, m, s);
}

TEST(DateSpread, LengthSplitTruncatesStepByStep)
{
    struct Case {
        double length;
        int unit;
        double days;
    };
    // Units 0, 1 and 2 are read as minutes, hours and days, and unit 7 gives no offset. The
    // expected value for 1.15 hours is 1 h 8 min 59 s rather than 1 h 9 min, because each finer
    // part is truncated in turn.
    const Case cases[] = {
        {90, 0, 90.0 / 1440}, {2.5, 1, 2.5 / 24},
        {1.75, 2, 1.75},      {1.15, 1, 1.0 / 24 + 8.0 / 1440 + 59.0 / 86400},
        {5, 7, 0.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(EntryOffsetDays({1, c.length, c.unit}, At(2, 0, 0), At(5, 0, 0), 4), c.days,
                    1e-12)
            << c.length << " unit " << c.unit;
}

TEST(DateSpread, FourTradesOverFourDays)
{
    std::vector<Trade> trades(4);
    const OleDate s = At(2, 8, 0), e = At(5, 20, 0);
    SpreadDates(trades, s, e, {});
    const OleDate exits[] = {At(2, 9, 30), At(3, 11, 40), At(4, 13, 50), At(5, 16, 0)};
    // The span from day 2 08:00 to day 5 20:00 is 3.5 days, so each trade is held 28 hours. The
    // exits step 1 day 2 h 10 min, from 09:30 on the start day to 16:00 on the end day.
    const double h = (e.linear() - s.linear()) / 3;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(trades[i].exitDate, exits[i]) << i;
        EXPECT_NEAR(trades[i].exitDate.linear() - trades[i].entryDate.linear(), h, 1e-9);
    }
}

TEST(DateSpread, StartAfterEndNeverPutsEntriesAfterExits)
{
    std::vector<Trade> trades(3);
    SpreadDates(trades, At(9, 12, 0), At(5, 12, 0), {});
    for (const Trade& t : trades) {
        EXPECT_EQ(t.exitDate.day(), 5);
        EXPECT_LE(t.entryDate, t.exitDate);
    }
    // When the start comes after the end, every exit falls on the end day, yet still runs from
    // 09:30 to 16:00.
    EXPECT_EQ(trades[0].exitDate, At(5, 9, 30));
    EXPECT_EQ(trades[2].exitDate, At(5, 16, 0));
}

TEST(DateSpread, OneTradeAndDefaults)
{
    std::vector<Trade> one(1);
    SpreadDates(one, At(2, 12, 0), At(5, 12, 0), {});
    EXPECT_EQ(one[0].exitDate, At(2, 9, 30));
    EXPECT_EQ(one[0].entryDate, one[0].exitDate);

    std::vector<Trade> trades(3);
    const OleDate now = At(20, 1, 2);
    EXPECT_FALSE(AnyTradeDated(trades));
    // With no dated trade the range starts now. Once dates exist, the start is the earliest date,
    // here an exit, and the end stays now.
    auto [s, e] = DefaultDateRange(trades, now);
    EXPECT_EQ(s, now);
    trades[0].exitDate = At(1, 0, 0);
    trades[2].entryDate = At(3, 0, 0);
    EXPECT_TRUE(AnyTradeDated(trades));
    std::tie(s, e) = DefaultDateRange(trades, now);
    EXPECT_EQ(s, At(1, 0, 0));
    EXPECT_EQ(e, now);
}

} // namespace
} // namespace keq::tools
