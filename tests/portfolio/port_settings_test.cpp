/*
 * Tests the per-member money-management settings and the collection that holds them. Each entry
 * keeps a table of parameters by row and method, optimised flags, a method, a parameter source, a
 * path and included and chart-selected flags. The collection keeps the entries, a display mode and
 * an index list of the included entries, which maps member numbers to entry numbers. The tests
 * cover defaults and resets, that mapping and its range checks, copies that rebuild the index, the
 * serialized block with its version gate and damage handling, and which system is displayed.
 */
#include "portfolio/port_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/archive.h"
#include "portfolio/portfolio.h"

namespace keq {
namespace {

// Entries with the given included flags and paths "f0", "f1", ...
PortSettings WithIncluded(const std::vector<int32_t>& flags)
{
    PortSettings s;
    s.Reset(static_cast<int32_t>(flags.size()));
    for (size_t k = 0; k < flags.size(); ++k) {
        s.settings[k].included = flags[k];
        // The path is built as the entry number with 'f' inserted in front, so entry 2's path is
        // f2.
        s.settings[k].path = std::to_string(k);
        s.settings[k].path.insert(0, 1, 'f');
    }
    // The flags were set directly, so the index list must be rebuilt to match them; for {1, 0, 1}
    // it becomes {0, 2}.
    s.RebuildIncludedIndex();
    return s;
}

bool OnlyFixedRatioParameter3IsSet(const MSSettings& e)
{
    for (int row = 0; row < kMSParameterRows; ++row)
        for (int m = 0; m < kPSMethodCount; ++m) {
            // A default entry holds 1.0 only in row 2 of the Fixed Ratio column, and every other
            // cell and every optimised flag must be 0.
            const double expected = (row == 2 && m == kPSFixedRatio) ? 1.0 : 0.0;
            if (e.parameters[row][m] != expected)
                return false;
        }
    for (int32_t f : e.optimised)
        if (f != 0)
            return false;
    return true;
}

TEST(MSSettingsTest, DefaultsAndClearParametersKeepOnlyFixedRatioParameter3)
{
    MSSettings e;
    EXPECT_TRUE(OnlyFixedRatioParameter3IsSet(e));
    EXPECT_EQ(e.method, kPSUndefined);
    EXPECT_EQ(e.parameterSource, kPSSourceUser);
    EXPECT_EQ(e.included, 1);
    EXPECT_EQ(e.chartSelected, 0);

    e.parameters[4][9] = 3.5;
    // Overwriting the one non-zero default cell as well shows that ClearParameters restores it and
    // does not merely zero the rest.
    e.parameters[2][kPSFixedRatio] = 7.0;
    e.optimised[9] = 1;
    e.method = 2;
    e.parameterSource = 2;
    e.path = "a.keq";
    e.chartSelected = 1;
    e.ClearParameters();
    EXPECT_TRUE(OnlyFixedRatioParameter3IsSet(e));
    EXPECT_EQ(e.method, 2);
    EXPECT_EQ(e.parameterSource, 2);
    EXPECT_EQ(e.path, "a.keq");
    EXPECT_EQ(e.chartSelected, 1);
}

TEST(MSSettingsTest, CopyParametersCopiesOnlyTheTables)
{
    MSSettings from;
    from.parameters[3][2] = 4.25;
    from.optimised[2] = 1;
    from.method = 2;
    from.parameterSource = 2;
    from.path = "from.keq";
    from.included = 0;
    from.chartSelected = 1;

    MSSettings to;
    to.method = 11;
    to.path = "to.keq";
    // Only the parameters and optimised flags come from the source; the target's method, path,
    // source, included and chart flags keep their own or default values.
    to.CopyParameters(from);
    EXPECT_EQ(to.parameters, from.parameters);
    EXPECT_EQ(to.optimised, from.optimised);
    EXPECT_EQ(to.method, 11);
    EXPECT_EQ(to.parameterSource, kPSSourceUser);
    EXPECT_EQ(to.path, "to.keq");
    EXPECT_EQ(to.included, 1);
    EXPECT_EQ(to.chartSelected, 0);
}

TEST(PortSettingsTest, DefaultAndReset)
{
    PortSettings s;
    EXPECT_EQ(s.EntryCount(), 0);
    EXPECT_TRUE(s.includedIndex.empty());
    EXPECT_EQ(s.displayMode, 1);

    s.displayMode = 0;
    // Besides creating three default, included entries, Reset sets displayMode back to 1.
    s.Reset(3);
    ASSERT_EQ(s.EntryCount(), 3);
    EXPECT_EQ(s.includedIndex, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(s.displayMode, 1);
    for (const MSSettings& e : s.settings) {
        EXPECT_EQ(e.included, 1);
        EXPECT_EQ(e.method, kPSUndefined);
        EXPECT_EQ(e.parameterSource, 0);
        EXPECT_TRUE(OnlyFixedRatioParameter3IsSet(e));
    }
}

TEST(PortSettingsTest, MemberNumbersGoThroughTheIndexList)
{
    PortSettings s = WithIncluded({1, 0, 1});
    EXPECT_EQ(s.includedIndex, (std::vector<int32_t>{0, 2}));
    // Member 1 is the second included entry, which is entry 2, so its path is f2.
    EXPECT_EQ(s.GetFilePath(1), "f2");
    s.settings[2].method = kPSFixedRisk;
    s.settings[2].parameters[3][kPSFixedRisk] = 1.5;
    s.settings[2].parameters[4][kPSFixedRisk] = 2.5;
    s.settings[2].parameters[5][kPSFixedRisk] = 3.5;
    EXPECT_EQ(s.GetMethod(1), kPSFixedRisk);
    // GetOptParam1 to GetOptParam3 read rows 3, 4 and 5 of the given method's column.
    EXPECT_EQ(s.GetOptParam1(1, kPSFixedRisk), 1.5);
    EXPECT_EQ(s.GetOptParam2(1, kPSFixedRisk), 2.5);
    EXPECT_EQ(s.GetOptParam3(1, kPSFixedRisk), 3.5);

    s.SetChartSelected(1, 1);
    EXPECT_EQ(s.settings[2].chartSelected, 1);
    EXPECT_EQ(s.settings[1].chartSelected, 0);
    EXPECT_EQ(s.FirstChartSelected(), 1);
    EXPECT_EQ(s.CountChartSelected(), 1);
    // An excluded entry's flag is not a member's.
    s.settings[1].chartSelected = 1;
    EXPECT_EQ(s.CountChartSelected(), 1);

    s.SetFilePath(1, "excluded.keq"); // entry number, not member number
    EXPECT_EQ(s.settings[1].path, "excluded.keq");
}

TEST(PortSettingsTest, OutOfRangeNumbersAreInvalidArguments)
{
    PortSettings s = WithIncluded({1, 0, 1});
    // Member -1 reads as not selected instead of throwing, while member 2 throws because only two
    // entries are included.
    EXPECT_EQ(s.IsChartSelected(-1), 0);
    EXPECT_THROW(s.IsChartSelected(2), std::invalid_argument);
    EXPECT_THROW(s.SetChartSelected(-1, 1), std::invalid_argument);
    EXPECT_THROW(s.GetFilePath(2), std::invalid_argument);
    EXPECT_THROW(s.GetMethod(-1), std::invalid_argument);
    EXPECT_THROW(s.SetFilePath(3, "x"), std::invalid_argument);
    EXPECT_THROW(s.SetFilePath(-1, "x"), std::invalid_argument);

    // An index list that names an entry the array does not have.
    s.includedIndex = {0, 7};
    EXPECT_THROW(s.GetMethod(1), std::invalid_argument);
    EXPECT_THROW(s.FirstChartSelected(), std::invalid_argument);
}

TEST(PortSettingsTest, CopiesRebuildTheIndexListFromTheFlags)
{
    PortSettings source = WithIncluded({1, 1, 1});
    // The stale list {0, 1, 2} would still hold entry 1; both copies rebuild {0, 2} from the flags
    // instead.
    source.settings[1].included = 0; // flag changed, list left stale
    source.displayMode = 0;
    source.settings[2].parameters[0][4] = 9.0;

    PortSettings assigned;
    assigned.Reset(5);
    // Assigning over five entries replaces all of them and also copies displayMode.
    assigned = source;
    EXPECT_EQ(assigned.includedIndex, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(assigned.displayMode, 0);
    EXPECT_EQ(assigned.settings, source.settings);

    const PortSettings constructed(source);
    EXPECT_EQ(constructed.includedIndex, (std::vector<int32_t>{0, 2}));
    EXPECT_TRUE(constructed == assigned);
}

// ---- settings block --------------------------------------------------------------------

std::vector<uint8_t> Store(PortSettings& s)
{
    Archive ar = Archive::forStoring();
    ar.setObjectSchema(40000);
    s.Serialize(ar);
    return ar.takeBytes();
}

TEST(PortSettingsTest, BlockRoundTripKeepsExcludedEntries)
{
    PortSettings s = WithIncluded({1, 0, 1});
    s.settings[0].path = "/data/Bonds \xC3\xA9t\xC3\xA9.keq";
    s.settings[1].method = kPSPercentEquity;
    s.settings[1].parameters[0][kPSPercentEquity] = 12.5;
    s.settings[2].parameters[5][16] = -3.0;
    s.settings[2].optimised[16] = 1;
    s.settings[2].parameterSource = kPSSourceOptimised;
    s.settings[2].chartSelected = 1;
    s.displayMode = 0;

    const std::vector<uint8_t> bytes = Store(s);
    // Entry count; three entries of 17 x (6 doubles + flag), method,
    // source, included, chart-selected and a path (a 4-byte head and
    // UTF-16 units); display mode.
    EXPECT_EQ(bytes.size(), 4u + 3 * (17 * 52 + 16) + (4 + 2 * 19) + 2 * (4 + 2 * 2) + 4);

    Archive ar = Archive::forLoading(bytes);
    ar.setObjectSchema(40000);
    PortSettings loaded;
    // Loading rebuilds the index list from the loaded flags, so the excluded entry 1 is kept in
    // the array but not in the list.
    loaded.Serialize(ar);
    EXPECT_TRUE(ar.atEnd());
    EXPECT_TRUE(loaded == s);
    EXPECT_EQ(loaded.includedIndex, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(ar.objectSchema(), 40000);
}

TEST(PortSettingsTest, OldDocumentsReadNoBlock)
{
    const std::vector<uint8_t> bytes = {1, 2, 3, 4};
    Archive ar = Archive::forLoading(bytes);
    // At schema 35000 there is no block: the existing entries are dropped, displayMode returns to
    // 1 and not a single byte is read.
    ar.setObjectSchema(35000);
    PortSettings s = WithIncluded({1, 1});
    s.Serialize(ar);
    EXPECT_EQ(s.EntryCount(), 0);
    EXPECT_EQ(s.displayMode, 1);
    EXPECT_EQ(ar.position(), 0u);
}

TEST(PortSettingsTest, DamagedBlocksThrowAndKeepTheIndexInStep)
{
    PortSettings s = WithIncluded({1, 0, 1, 1});
    const std::vector<uint8_t> good = Store(s);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> truncated(good.begin(),
                                   good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    // As little-endian int32 values, these are a count of 2147483647 with no entries after it, and
    // a count of -1.
    std::vector<uint8_t> hugeCount = {0xFF, 0xFF, 0xFF, 0x7F};
    std::vector<uint8_t> negativeCount = {0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> badMethod = good;
    // Entry 0's method follows its 17 x 52 bytes of parameters.
    badMethod[4 + 17 * 52] = 99;
    for (const Case& c : {Case{"truncated", truncated}, Case{"huge count", hugeCount},
                          Case{"negative count", negativeCount}, Case{"method 99", badMethod}}) {
        SCOPED_TRACE(c.name);
        Archive ar = Archive::forLoading(c.bytes);
        ar.setObjectSchema(40000);
        PortSettings loaded;
        EXPECT_THROW(loaded.Serialize(ar), ArchiveException);
        std::vector<int32_t> expected;
        // Whatever entries a failed load leaves behind, the index list must name exactly the
        // included ones among them.
        for (int32_t k = 0; k < loaded.EntryCount(); ++k)
            if (loaded.settings[k].included)
                expected.push_back(k);
        EXPECT_EQ(loaded.includedIndex, expected);
    }
}

// ---- displayed system ---------------------------------------------------------------------

TEST(DisplayedSystemTest, OneSelectedMemberInModeZeroElseTheCombinedSystem)
{
    Portfolio pf;
    pf.SetMarketSystems(3, 0, {"a", "b", "c"}, {1, 1, 1});
    ASSERT_EQ(pf.members.size(), 3u);

    struct Case {
        int32_t mode;
        std::vector<int32_t> selected;
        int expectedMember; // -1 = combined
    };
    // Mode 0 with exactly one selected member shows that member. Two or no selections in mode 0,
    // and any selection in mode 1, show the combined system.
    for (const Case& c : {Case{0, {0, 1, 0}, 1}, Case{0, {1, 0, 1}, -1}, Case{0, {0, 0, 0}, -1},
                          Case{1, {0, 1, 0}, -1}, Case{1, {0, 0, 0}, -1}}) {
        pf.settings.displayMode = c.mode;
        for (int32_t i = 0; i < 3; ++i)
            pf.settings.SetChartSelected(i, c.selected[i]);
        const MarketSystem* expected =
            c.expectedMember < 0 ? &pf.combined : &pf.members[c.expectedMember];
        EXPECT_EQ(&GetDisplayedSystem(pf), expected) << "mode " << c.mode;
        // The const overload must return the very same object.
        EXPECT_EQ(&GetDisplayedSystem(static_cast<const Portfolio&>(pf)), expected);
    }
}

} // namespace
} // namespace keq
