/*
 * Tests PerfStats, the record of performance metrics. A fresh record has no values and throws on
 * any metric access until Reset gives it 105 zero metrics and sets the period tags. Metric ids are
 * bounds-checked, while the static catalogue returns names, descriptions and display forms, and
 * FormatMetricValue sends each form to the locale formatters. Equality compares the values, the
 * period and trade-time tables and the extras, ignoring some members and allowing slack on period
 * ends. Serialize reads 48-metric legacy records for two schema versions only and writes nothing.
 */
#include "engine/perf_stats.h"

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/metric_catalogue.h"
#include "platform/archive.h"
#include "platform/date_text.h"
#include "trades/locale_number.h"
#include "trades/shared_functions.h"

namespace keq {
namespace {

// Every text below is produced in US English, so the literal strings can be compared.
constexpr Lcid kUS = kLcidEnglishUS;

TEST(PerfStatsTest, FreshRecordIsUndefinedUntilReset)
{
    PerfStats s;
    EXPECT_TRUE(s.values.empty());
    // Before Reset the values are empty, so get, set and text all throw invalid_argument instead
    // of reading.
    EXPECT_THROW(s.GetMetric(0), std::invalid_argument);
    EXPECT_THROW(s.SetMetric(0, 1.0), std::invalid_argument);
    EXPECT_THROW(s.GetMetricText(0, kUS), std::invalid_argument);

    s.Reset();
    // Reset gives the record 105 metric entries, all zero.
    ASSERT_EQ(s.values.size(), 105u);
    for (int id = 0; id < kMetricCount; ++id)
        EXPECT_EQ(s.GetMetric(id), 0.0);
    // Reset sets the three tags to these fixed non-zero values and clears hasTrades.
    EXPECT_EQ(s.monthlyTag, 240);
    EXPECT_EQ(s.weeklyTag, 208);
    EXPECT_EQ(s.dailyTag, 260);
    EXPECT_EQ(s.hasTrades, 0);
}

TEST(PerfStatsTest, ResetClearsAFilledRecord)
{
    PerfStats s;
    s.Reset();
    s.SetMetric(104, 3.0);
    s.hasTrades = 1;
    s.annual.resize(2);
    s.monthly.resize(24);
    s.weekly.resize(3);
    s.daily.resize(4);
    s.tradeTimes.resize(1);
    s.extraB[6] = 1.0;
    s.monthlyTag = 1;
    s.Reset();
    PerfStats fresh;
    fresh.Reset();
    EXPECT_EQ(s, fresh);
    EXPECT_TRUE(s.annual.empty() && s.monthly.empty() && s.weekly.empty() && s.daily.empty() &&
                s.tradeTimes.empty());
    // Equality ignores the tags (see IgnoredDifferences), so resetting the tag needs this separate
    // check.
    EXPECT_EQ(s.monthlyTag, 240);
}

TEST(PerfStatsTest, MetricAccessIsBoundsChecked)
{
    PerfStats s;
    s.Reset();
    s.SetMetric(0, 12.5);
    s.SetMetric(104, -7.0);
    EXPECT_EQ(s.GetMetric(0), 12.5);
    EXPECT_EQ(s.GetMetric(104), -7.0);
    // Ids below 0 or from 105 up throw for get, set and text alike.
    for (int bad : {-1, 105, 1 << 30})
        EXPECT_THROW(s.GetMetric(bad), std::invalid_argument) << bad;
    EXPECT_THROW(s.SetMetric(105, 1.0), std::invalid_argument);
    EXPECT_THROW(s.GetMetricText(-1, kUS), std::invalid_argument);
}

TEST(PerfStatsTest, CatalogueSpotChecks)
{
    const struct {
        int id;
        const char* name;
        const char* description;
        MetricForm form;
    } cases[] = {
        {0, "Net Profit", "Gross profit plus gross loss (where gross loss is a negative number).",
         MetricForm::Money},
        {10, "Total Trades", "Total number of trades, excluding those with zero shares/contracts.",
         MetricForm::Count},
        {34, "Ave Shares",
         "Average number of shares/contracts per trade, excluding trades with zero "
         "shares/contracts.",
         MetricForm::CountOrNumber},
        {36, "Max % Drawdown",
         "Largest peak-to-valley closed trade drawdown, where the drawdowns are expressed as "
         "percentage declines from the prior peak in equity.",
         MetricForm::AbsolutePercent},
        {44, "Trades in Max $ DD",
         "Number of trades from the start of the worst-case drawdown (in currency units) until the "
         "trade the makes a new equity high.",
         MetricForm::Count},
        {47, "Ave Time in Drawdowns", "Average duration of drawdowns.", MetricForm::Duration},
        {52, "Ret/DD Ratio",
         "Return on starting equity divided by the maximum percentage peak-to-valley closed trade "
         "drawdown.",
         MetricForm::Number},
        {70, "Date, Max % Margin Req", "Date of maximum percentage margin required.",
         MetricForm::Date},
        {84, "Risk of Ruin",
         "Probability of account depletion. Assumes: (1) unequal wins and losses, (2) a fixed "
         "number of shares/contracts per trade, and (3) ruin defined as 100% account depletion.",
         MetricForm::Percent},
        {88, "Ave R-Mult",
         "Average R-multiple over all trades (\"Expectancy\"), where the R-multiple is the trade "
         "profit/loss divided by the risk of the trade, including trading costs.",
         MetricForm::Number},
        {100, "Total Comm&Fees", "Total commissions and fees over all positions.",
         MetricForm::Money},
        {103, "Ave Open Positions", "Average number of open positions", MetricForm::CountOrNumber},
        {104, "Max Open Positions", "Maximum number of open positions.", MetricForm::Count},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PerfStats::GetMetricName(c.id), c.name) << c.id;
        EXPECT_EQ(PerfStats::GetMetricDescription(c.id), c.description) << c.id;
        EXPECT_EQ(GetMetricForm(c.id), c.form) << c.id;
    }
    // Unlike metric access, catalogue lookups never throw: an unknown id gives empty texts and the
    // Money form.
    for (int bad : {-1, 105, -1000, 1 << 30}) {
        EXPECT_EQ(PerfStats::GetMetricName(bad), "") << bad;
        EXPECT_EQ(PerfStats::GetMetricDescription(bad), "") << bad;
        EXPECT_EQ(GetMetricForm(bad), MetricForm::Money) << bad;
    }
}

TEST(PerfStatsTest, EveryMetricHasANameAndADescription)
{
    for (int id = 0; id < kMetricCount; ++id) {
        EXPECT_FALSE(PerfStats::GetMetricName(id).empty()) << id;
        EXPECT_FALSE(PerfStats::GetMetricDescription(id).empty()) << id;
    }
}

// The display forms route to the locale formatters; the literal texts pin
// the routing in the US locale.
TEST(PerfStatsTest, DisplayFormsFollowTheCatalogue)
{
    auto money = [](double v) { return FormatLocaleNumber(v, true, true, kUS); };
    auto sig4 = [](double v) { return FormatSignificant(v, 4, kUS); };
    auto count = [](double v) { return FormatLocaleNumber(v, false, false, kUS); };

    const struct {
        int id;
        double value;
        std::string expected;
    } cases[] = {
        {0, 1234.5, money(1234.5)},
        {105, 12.5, money(12.5)}, // unknown ids read as money
        {-1, -3.0, money(-3.0)},
        {35, 1500.0, money(-1500.0)}, // drawdowns always read as losses
        {35, -1500.0, money(-1500.0)},
        {39, 0.0, money(-0.0)},
        {3, 1.23456, sig4(1.23456)},
        {7, 5.0, sig4(5.0) + "%"},
        {36, -12.5, sig4(12.5) + "%"},
        {81, 7.25, sig4(7.25) + "%"},
        {8, 42.0, count(42.0)},
        {34, 3.0, count(3.0)},
        {34, 3.25, sig4(3.25)},
        {103, 2.0 + 1e-9, count(2.0 + 1e-9)}, // below 2^-23 counts as whole
        {46, 2.0 + 1e-6, sig4(2.0 + 1e-6)},
        {47, 400.0, FormatElapsedTime(400.0)},
        {78, -2.0, FormatElapsedTime(2.0)},
        {50, 40000.25, FormatDateText(OleDate(40000.25), kUS, 0)},
    };
    // Drawdown ids 35 and 39 read as losses whatever the sign, even 0 becoming −0; ids 36 and 78
    // drop the sign; and 34, 103 and 46 use the count form only for whole values, so 2 + 1e-6
    // falls back to four significant digits.
    for (const auto& c : cases)
        EXPECT_EQ(PerfStats::FormatMetricValue(c.id, c.value, kUS), c.expected)
            << c.id << " " << c.value;

    EXPECT_EQ(PerfStats::FormatMetricValue(35, 1500.0, kUS), "($1,500.00)");
    EXPECT_EQ(PerfStats::FormatMetricValue(105, 12.5, kUS), "$12.50");
    // In the US locale money carries a dollar sign and a loss is shown in parentheses; percentages
    // get two decimals.
    EXPECT_EQ(PerfStats::FormatMetricValue(34, 3.0, kUS), "3");
    EXPECT_EQ(PerfStats::FormatMetricValue(36, -12.5, kUS), "12.50%");
    // A fraction of a day adds the time, a whole day shows the date alone, and NaN gives "Invalid
    // DateTime".
    EXPECT_EQ(PerfStats::FormatMetricValue(48, 40000.5, kUS), "7/6/2009 12:00:00 PM");
    EXPECT_EQ(PerfStats::FormatMetricValue(99, 40000.0, kUS), "7/6/2009");
    EXPECT_EQ(PerfStats::FormatMetricValue(96, std::nan(""), kUS), "Invalid DateTime");
}

TEST(PerfStatsTest, MetricTextUsesTheStoredValue)
{
    PerfStats s;
    s.Reset();
    s.SetMetric(11, 55.5);
    // The text comes from the stored value, formatted as FormatMetricValue would format it.
    EXPECT_EQ(s.GetMetricText(11, kUS), PerfStats::FormatMetricValue(11, 55.5, kUS));
}

class PerfStatsEquality : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One row per table, except two monthly rows so that index 1 exists for the changes below.
        base.Reset();
        base.SetMetric(0, 1000.0);
        base.hasTrades = 1;
        PeriodRes row;
        row.endEquity = 11000.0;
        row.sharpe = 1.5;
        row.periodEnd = OleDate(40000.5);
        row.addWith = 100.0;
        base.annual = {row};
        base.monthly = {row, row};
        base.weekly = {row};
        base.daily = {row};
        base.tradeTimes = {TradeTimeRes{1.0, 2.0, OleDate(40000.0)}};
    }
    PerfStats base;
};

TEST_F(PerfStatsEquality, EachComparedMemberMatters)
{
    const std::vector<std::pair<const char*, std::function<void(PerfStats&)>>> changes = {
        {"value", [](PerfStats& s) { s.values[104] = 1.0; }},
        {"value count", [](PerfStats& s) { s.values.push_back(0.0); }},
        {"hasTrades", [](PerfStats& s) { s.hasTrades = 0; }},
        {"annual sharpe", [](PerfStats& s) { s.annual[0].sharpe = 2.0; }},
        {"annual rows", [](PerfStats& s) { s.annual.push_back(PeriodRes()); }},
        {"monthly equity", [](PerfStats& s) { s.monthly[1].endEquity = 0.0; }},
        {"weekly addWith", [](PerfStats& s) { s.weekly[0].addWith = 0.0; }},
        {"daily period end", [](PerfStats& s) { s.daily[0].periodEnd = OleDate(40001.5); }},
        {"daily null end", [](PerfStats& s) { s.daily[0].periodEnd = OleDate::null(); }},
        {"trade time", [](PerfStats& s) { s.tradeTimes[0].valueB = 3.0; }},
        {"trade time rows", [](PerfStats& s) { s.tradeTimes.clear(); }},
        {"extraA", [](PerfStats& s) { s.extraA[0] = 1.0; }},
        {"extraB", [](PerfStats& s) { s.extraB[6] = 1.0; }},
    };
    // Each change is checked in both directions, so the comparison must be symmetric.
    for (const auto& [what, change] : changes) {
        PerfStats s = base;
        change(s);
        EXPECT_FALSE(s == base) << what;
        EXPECT_FALSE(base == s) << what;
    }
}

TEST_F(PerfStatsEquality, IgnoredDifferences)
{
    const std::vector<std::pair<const char*, std::function<void(PerfStats&)>>> changes = {
        {"monthly sharpe", [](PerfStats& s) { s.monthly[0].sharpe = 9.0; }},
        {"weekly sharpe", [](PerfStats& s) { s.weekly[0].sharpe = 9.0; }},
        {"daily sharpe", [](PerfStats& s) { s.daily[0].sharpe = 9.0; }},
        {"tags", [](PerfStats& s) { s.monthlyTag = s.weeklyTag = s.dailyTag = 0; }},
        {"end within half a second",
         [](PerfStats& s) { s.annual[0].periodEnd = OleDate(40000.5 + 0.4 / 86400.0); }},
    };
    // Sharpe values in the monthly, weekly and daily rows are ignored, though the annual one
    // counts; the tags are ignored too; and period ends 0.4 s apart (0.4/86400 of a day) still
    // match, while a whole day or a null end does not.
    for (const auto& [what, change] : changes) {
        PerfStats s = base;
        change(s);
        EXPECT_TRUE(s == base) << what;
    }
}

TEST_F(PerfStatsEquality, NaNMakesARecordUnequalEvenToItself)
{
    PerfStats s = base;
    s.SetMetric(57, std::nan(""));
    // NaN never equals NaN, so a NaN in a metric or in an extra makes the record unequal even to
    // itself.
    EXPECT_FALSE(s == s);
    PerfStats t = base;
    t.extraA[3] = std::nan("");
    EXPECT_FALSE(t == t);
}

TEST_F(PerfStatsEquality, CopyIsDeepAndWhole)
{
    PerfStats copy;
    // Assigning over a default record copies every vector deeply, so the changes below leave base
    // untouched.
    copy = base;
    EXPECT_TRUE(copy == base);
    EXPECT_EQ(copy.monthlyTag, 240);
    copy.monthly[0].endEquity = 1.0;
    copy.values[0] = 1.0;
    EXPECT_EQ(base.monthly[0].endEquity, 11000.0);
    EXPECT_EQ(base.values[0], 1000.0);
}

std::vector<uint8_t> LegacyBytes(int count)
{
    // Writes count doubles, 1000, 1001, …, in storing order.
    Archive ar = Archive::forStoring();
    for (int k = 0; k < count; ++k)
        ar.writeDouble(1000.0 + k);
    return ar.takeBytes();
}

TEST(PerfStatsTest, LegacyDocumentsFillTheirFortyEightMetrics)
{
    std::vector<int> stored;
    for (int id = 0; id <= 9; ++id)
        stored.push_back(id);
    for (int id = 11; id <= 46; ++id)
        stored.push_back(id);
    stored.push_back(52);
    stored.push_back(56);
    // 10 + 36 + 2 = 48 stored ids; metric 10 is not among them.
    ASSERT_EQ(stored.size(), 48u);

    for (int version : {10000, 20000}) {
        Archive ar = Archive::forLoading(LegacyBytes(48));
        ar.setObjectSchema(version);
        PerfStats s;
        s.Serialize(ar);
        EXPECT_TRUE(ar.atEnd());
        // Reading neither consumes extra bytes nor changes the schema.
        EXPECT_EQ(ar.objectSchema(), version);
        ASSERT_EQ(s.values.size(), 105u);
        std::vector<double> expected(105, 0.0);
        for (size_t k = 0; k < stored.size(); ++k)
            expected[static_cast<size_t>(stored[k])] = 1000.0 + static_cast<double>(k);
        // The k-th double lands at stored[k], and every other metric is zero.
        EXPECT_EQ(s.values, expected) << version;
        EXPECT_EQ(s.GetMetric(10), 0.0);
        EXPECT_EQ(s.monthlyTag, 240);
    }
}

TEST(PerfStatsTest, OtherVersionsReadNothingAndStoringWritesNothing)
{
    for (int version : {0, 19999, 30000, 35001, 40000}) {
        Archive ar = Archive::forLoading(LegacyBytes(48));
        ar.setObjectSchema(version);
        PerfStats s;
        s.Serialize(ar);
        // Nothing is consumed, so all 48 × 8 bytes remain; the values still end up as 105 zeros
        // even though the record was never Reset.
        EXPECT_EQ(ar.remaining(), 48u * 8u) << version;
        EXPECT_EQ(s.values, std::vector<double>(105, 0.0));
    }

    PerfStats s;
    s.Reset();
    s.SetMetric(0, 5.0);
    Archive out = Archive::forStoring();
    out.setObjectSchema(40000);
    s.Serialize(out);
    // Storing writes no bytes and leaves the values as they were.
    EXPECT_TRUE(out.bytes().empty());
    EXPECT_EQ(s.GetMetric(0), 5.0);
}

TEST(PerfStatsTest, TruncatedLegacyRecordThrows)
{
    Archive ar = Archive::forLoading(LegacyBytes(47));
    ar.setObjectSchema(20000);
    PerfStats s;
    // 47 doubles is one short of a legacy record, so the read fails with ArchiveException.
    EXPECT_THROW(s.Serialize(ar), ArchiveException);
}

} // namespace
} // namespace keq
