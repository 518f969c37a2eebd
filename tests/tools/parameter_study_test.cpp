// Parameter studies: default ranges, x values, axis and label formats, and
// a sweep that plots each point where it was computed and stops on Cancel.
#include "dialogs/tools/core/parameter_study.h"

#include <gtest/gtest.h>

#include "engine/ps_method.h"
#include "support/market_system_fixtures.h"

namespace keq::tools {
namespace {

using test::LoadFreshTrades;
using test::T;

TEST(ParameterStudy, ListsRangesAndAxes)
{
    EXPECT_STREQ(StudyMetricText(8), "Max % DD");
    EXPECT_EQ(StudyMetric(2), 3);
    EXPECT_STREQ(StudyYFormat(4), "%.3f");
    // An index past the list falls back to a "%.0f" format and metric 0.
    EXPECT_STREQ(StudyYFormat(42), "%.0f");
    EXPECT_EQ(StudyMetric(42), 0);
    EXPECT_EQ(StudyMethod(7), kPSGeneralizedRatio);

    MarketSystem ms;
    ms.analysis.startingEquity = 50000;
    ms.analysis.generalizedExponent = 0.5;
    // With starting equity 50000, index 1 runs to ten times the equity and index 7 to the equity
    // itself. Index -1 gets the 0..500 fallback.
    EXPECT_EQ(DefaultStudyRange(1, ms), std::make_pair(1.0, 500000.0));
    EXPECT_EQ(DefaultStudyRange(7, ms), std::make_pair(1.0, 50000.0));
    EXPECT_EQ(DefaultStudyRange(9, ms), std::make_pair(1.0, 20.0));
    EXPECT_EQ(DefaultStudyRange(11, ms), std::make_pair(50.0, 500.0));
    EXPECT_EQ(DefaultStudyRange(-1, ms), std::make_pair(0.0, 500.0));

    EXPECT_DOUBLE_EQ(StudyX(0, 10, 1, 1), 5);
    EXPECT_DOUBLE_EQ(StudyX(0, 10, 2, 5), 5);
    EXPECT_DOUBLE_EQ(StudyX(10, 0, 1, 3), 5); // min above max runs downwards
    // The axis bounds are sorted, so 10..2 gives low 2 and high 10. This narrow span gets two
    // decimals, while 0..500 gets none.
    const StudyAxis down = StudyXAxis(10, 2);
    EXPECT_EQ(down.low, 2);
    EXPECT_EQ(down.high, 10);
    EXPECT_STREQ(down.format, "%.2f");
    EXPECT_STREQ(StudyXAxis(0, 500).format, "%.0f");
}

class ParameterStudySweep : public ::testing::Test {
protected:
    MarketSystem ms;
    // Three one-unit trades on 100000 equity under Fixed Risk, so each sweep must switch the
    // method itself.
    void SetUp() override
    {
        LoadFreshTrades(ms, {T().pl(100).size(1), T().pl(-40).size(1), T().pl(70).size(1)});
        ms.analysis.startingEquity = 100000;
        ms.analysis.psMethod = kPSFixedRisk;
    }
};

TEST_F(ParameterStudySweep, PointsAtTheParameterActuallyUsed)
{
    std::vector<int> seen;
    // The callback runs once per point, in index order, with the point just computed.
    const auto pts = RunParameterStudy(ms, 0, 0, -2.5, 2.5, 3, 0, nullptr,
                                       [&](int i, StudyPoint) { seen.push_back(i); });
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    // Fixed Size keeps whole, positive units: -2.5 runs as 2, 2.5 as 2.
    EXPECT_DOUBLE_EQ(pts[0].x, 2);
    EXPECT_DOUBLE_EQ(pts[1].x, 0);
    EXPECT_DOUBLE_EQ(pts[2].x, 2);
    // Net profit of 2 units of +100 -40 +70.
    EXPECT_NEAR(pts[2].y, 260, 1e-9);
    // The sweep leaves the system on Fixed Size.
    EXPECT_EQ(ms.analysis.psMethod, kPSFixedSize);
    // Zero points give an empty result, and no callback is needed.
    EXPECT_TRUE(RunParameterStudy(ms, 0, 0, 0, 10, 0, 0, nullptr, {}).empty());
}

TEST_F(ParameterStudySweep, CancelKeepsThePointsComputed)
{
    std::atomic<int> cancel{0};
    const auto pts = RunParameterStudy(ms, 0, 0, 1, 10, 10, 0, &cancel, [&](int i, StudyPoint) {
        if (i == 3)
            cancel = 1;
    });
    // The flag is set inside the callback for point 3, so points 0..3 are kept. The flag is read
    // between points, not during one.
    EXPECT_EQ(pts.size(), 4u);
}

} // namespace
} // namespace keq::tools
