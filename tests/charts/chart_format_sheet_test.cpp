#include "charts/core/chart_format_sheet.h"

#include <gtest/gtest.h>

namespace keq {
namespace {

TEST(ChartFormatSheetTest, WidthEntriesAtScreenAndPrinterScales)
{
    struct Case {
        int width;
        double scale;
        int index;
    };
    const Case cases[] = {
        {30, 15, 1},                  // the default width shows "2" at 96 dpi
        {10, 15, 0},                  // below a pixel: "1"
        {150, 15, 9},                 // 10 pixels
        {180, 15, 10},                // 12 pixels
        {195, 15, 10},                // 13 pixels also shows "12"
        {300, 15, 14},                // 20 pixels
        {315, 15, -1},                // 21 pixels: beyond the list, nothing selected
        {30000, 15, -1}, {20, 0, 14}, // a scale of 0 counts as 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(WidthEntryIndex(c.width, c.scale), c.index) << c.width << " at " << c.scale;
    EXPECT_EQ(WidthFromEntry(10, 15), 180); // "12" at 96 dpi
    EXPECT_EQ(WidthFromEntry(10, 10), 120); // and at 144 dpi
    EXPECT_EQ(WidthFromEntry(0, 15), 15);
    EXPECT_EQ(WidthFromEntry(-1, 15), 15);
    EXPECT_EQ(WidthEntryText(10), "12");
    EXPECT_EQ(WidthEntryText(14), "20");
    EXPECT_EQ(WidthEntryText(15), "");
}

TEST(ChartFormatSheetTest, SchemesMatchAllFiveColours)
{
    const KEQ2ChartFormat defaults;
    EXPECT_EQ(MatchingScheme(defaults.equityColor, defaults.sizeColor, defaults.maColor,
                             defaults.idealColor, defaults.newHighColor),
              0); // "Dark Blue"
    const ColorScheme& grey = ColorSchemes()[5];
    EXPECT_STREQ(grey.name, "Grey");
    EXPECT_EQ(MatchingScheme(grey.equity, grey.size, grey.movingAverage, grey.ideal, grey.newHighs),
              5);
    EXPECT_EQ(MatchingScheme(0x123456, grey.size, grey.movingAverage, grey.ideal, grey.newHighs),
              kColorSchemeCount); // "NA"
}

} // namespace
} // namespace keq
