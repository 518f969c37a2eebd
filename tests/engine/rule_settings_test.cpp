/*
 * Tests the two rule blocks, DependRules and ProfitLossRules: Reset must clear every field,
 * equality must look at each field, and Serialize must write the fields in declared order with
 * int32 and double widths. The Store and LoadBlock helpers drive an Archive in each direction, so
 * each byte-layout test checks both writing and reading. A block built from distinct values makes
 * a swapped or skipped field show up in the bytes or in the comparison. Loading from a cut-short
 * buffer must throw ArchiveException.
 */
#include "engine/rule_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "support/byte_builder.h"

namespace keq {
namespace {

using test::Bytes;

// Serializes one block into a fresh storing archive and returns the raw bytes. It sets the same
// object schema as LoadBlock, so bytes written here are read back under that schema.
template <class Block>
std::vector<uint8_t> Store(Block block)
{
    Archive ar = Archive::forStoring();
    ar.setObjectSchema(40000);
    block.Serialize(ar);
    return ar.takeBytes();
}

template <class Block>
Block LoadBlock(const std::vector<uint8_t>& bytes)
{
    Archive ar = Archive::forLoading(bytes);
    ar.setObjectSchema(40000);
    Block block;
    block.Serialize(ar);
    // The block must consume every byte it is given. A field that reads fewer bytes than were
    // written would leave bytes over and fail here.
    EXPECT_TRUE(ar.atEnd());
    return block;
}

// A dependency block whose every field holds its own value, so that a
// transposition shows.
DependRules DistinctDependRules()
{
    DependRules r;
    r.type = 5;
    r.lossType = 7;
    r.skipWinCount = 11;
    r.skipWinTrades = 12;
    r.skipLossCount = 13;
    r.skipLossTrades = 14;
    r.unitsWinCount = 15;
    r.unitsWinDecrease = 1;
    r.unitsWinChange = 16;
    r.pctWinCount = 17;
    r.pctWinDecrease = 2;
    r.pctWinChange = 18.5;
    r.unitsLossCount = 19;
    r.unitsLossDecrease = 3;
    r.unitsLossChange = 20;
    r.pctLossCount = 21;
    r.pctLossDecrease = 4;
    r.pctLossChange = 22.5;
    r.addLossCount = 23;
    r.addLossUnits = 24;
    return r;
}

// The values mostly rise in declaration order, and the doubles end in .5. This lets the expected
// byte list in StoresDeclaredOrderWithItsOwnWidths be read off field by field.
ProfitLossRules DistinctProfitLossRules()
{
    ProfitLossRules r;
    r.profitOn = 1;
    r.lossOn = 2;
    r.profitDecrease = 3;
    r.lossDecrease = 4;
    r.profitPeriod = 2;
    r.lossPeriod = 4;
    r.profitChangeIsPercent = 5;
    r.profitChangeUnits = 6;
    r.profitChangePercent = 7.5;
    r.lossChangeIsPercent = 8;
    r.lossChangeUnits = 9;
    r.lossChangePercent = 10.5;
    r.profitThresholdIsPercent = 11;
    r.profitThresholdAmount = 12.5;
    r.profitThresholdPercent = 13.5;
    r.lossThresholdIsPercent = 14;
    r.lossThresholdAmount = 15.5;
    r.lossThresholdPercent = 16.5;
    return r;
}

TEST(DependRules, ResetClearsEveryFieldSoNoRuleActs)
{
    DependRules r = DistinctDependRules();
    r.Reset();
    EXPECT_EQ(r.type, kDependNone);
    EXPECT_EQ(r.lossType, kDependNone);
    // After Reset the block equals a default-constructed one, so the defaults are all zero too.
    EXPECT_TRUE(r == DependRules{});
    // 88 bytes is 18 int32 fields (72 bytes) plus 2 doubles (16 bytes), and every byte is zero
    // after Reset.
    EXPECT_EQ(Store(r), std::vector<uint8_t>(88, 0));
}

TEST(DependRules, EveryFieldTakesPartInEquality)
{
    const std::vector<std::pair<std::string, std::function<void(DependRules&)>>> cases = {
        {"type", [](DependRules& r) { r.type = 2; }},
        {"lossType", [](DependRules& r) { r.lossType = 4; }},
        {"skipWinCount", [](DependRules& r) { r.skipWinCount = 1; }},
        {"skipWinTrades", [](DependRules& r) { r.skipWinTrades = 1; }},
        {"skipLossCount", [](DependRules& r) { r.skipLossCount = 1; }},
        {"skipLossTrades", [](DependRules& r) { r.skipLossTrades = 1; }},
        {"unitsWinCount", [](DependRules& r) { r.unitsWinCount = 1; }},
        {"unitsWinDecrease", [](DependRules& r) { r.unitsWinDecrease = 1; }},
        {"unitsWinChange", [](DependRules& r) { r.unitsWinChange = 1; }},
        {"pctWinCount", [](DependRules& r) { r.pctWinCount = 1; }},
        {"pctWinDecrease", [](DependRules& r) { r.pctWinDecrease = 1; }},
        {"pctWinChange (rule 6 not selected)",
         [](DependRules& r) {
             // The base already has type 1, so this line leaves type unchanged and only
             // pctWinChange differs. Equality must still see a field that belongs to a rule that
             // is not selected.
             r.type = 1;
             r.pctWinChange = 0.5;
         }},
        {"unitsLossCount", [](DependRules& r) { r.unitsLossCount = 1; }},
        {"unitsLossDecrease", [](DependRules& r) { r.unitsLossDecrease = 1; }},
        {"unitsLossChange", [](DependRules& r) { r.unitsLossChange = 1; }},
        {"pctLossCount", [](DependRules& r) { r.pctLossCount = 1; }},
        {"pctLossDecrease", [](DependRules& r) { r.pctLossDecrease = 1; }},
        {"pctLossChange", [](DependRules& r) { r.pctLossChange = -0.0001; }},
        {"addLossCount", [](DependRules& r) { r.addLossCount = 1; }},
        {"addLossUnits", [](DependRules& r) { r.addLossUnits = 1; }},
    };
    for (const auto& [name, mutate] : cases) {
        DependRules base;
        base.type = 1; // rule 1 selected, so later fields belong to unselected rules
        DependRules changed = base;
        mutate(changed);
        EXPECT_FALSE(base == changed) << name;
        EXPECT_TRUE(base != changed) << name;
        // Each changed block must also survive a store-and-load round trip, which shows the
        // changed field is both written and read.
        EXPECT_TRUE(LoadBlock<DependRules>(Store(changed)) == changed) << name;
    }
}

TEST(DependRules, NaNPercentNeverEqualsItself)
{
    DependRules r;
    r.pctLossChange = std::numeric_limits<double>::quiet_NaN();
    // Doubles compare by IEEE rules here, so a block holding NaN is not equal even to itself. A
    // bytewise comparison would say equal.
    EXPECT_FALSE(r == r);
}

TEST(DependRules, StoresDeclaredOrderWithItsOwnWidths)
{
    Bytes expected;
    expected.i(5).i(7).i(11).i(12).i(13).i(14).i(15).i(1).i(16).i(17).i(2); // 11 x int32
    expected.d(18.5);
    expected.i(19).i(3).i(20).i(21).i(4); // 5 x int32
    expected.d(22.5);
    expected.i(23).i(24); // 2 x int32
    ASSERT_EQ(expected.b.size(), 88u);
    EXPECT_EQ(Store(DistinctDependRules()), expected.b);
    // Loading the hand-built bytes gives back the distinct block. This checks the read order
    // separately from the write order.
    EXPECT_TRUE(LoadBlock<DependRules>(expected.b) == DistinctDependRules());
}

TEST(ProfitLossRules, ResetClearsEveryField)
{
    ProfitLossRules r = DistinctProfitLossRules();
    r.Reset();
    EXPECT_TRUE(r == ProfitLossRules{});
    // 96 bytes is 12 int32 fields (48 bytes) plus 6 doubles (48 bytes).
    EXPECT_EQ(Store(r), std::vector<uint8_t>(96, 0));
}

TEST(ProfitLossRules, EveryFieldTakesPartInEquality)
{
    const std::vector<std::pair<std::string, std::function<void(ProfitLossRules&)>>> cases = {
        {"profitOn", [](ProfitLossRules& r) { r.profitOn = 1; }},
        {"lossOn", [](ProfitLossRules& r) { r.lossOn = 1; }},
        {"profitDecrease", [](ProfitLossRules& r) { r.profitDecrease = 1; }},
        {"lossDecrease", [](ProfitLossRules& r) { r.lossDecrease = 1; }},
        {"profitPeriod", [](ProfitLossRules& r) { r.profitPeriod = kRulePeriodYear; }},
        {"lossPeriod", [](ProfitLossRules& r) { r.lossPeriod = kRulePeriodWeek; }},
        {"profitChangeIsPercent", [](ProfitLossRules& r) { r.profitChangeIsPercent = 1; }},
        {"profitChangeUnits", [](ProfitLossRules& r) { r.profitChangeUnits = 1; }},
        {"profitChangePercent", [](ProfitLossRules& r) { r.profitChangePercent = 1; }},
        {"lossChangeIsPercent", [](ProfitLossRules& r) { r.lossChangeIsPercent = 1; }},
        {"lossChangeUnits", [](ProfitLossRules& r) { r.lossChangeUnits = 1; }},
        {"lossChangePercent", [](ProfitLossRules& r) { r.lossChangePercent = 1; }},
        {"profitThresholdIsPercent", [](ProfitLossRules& r) { r.profitThresholdIsPercent = 1; }},
        {"profitThresholdAmount", [](ProfitLossRules& r) { r.profitThresholdAmount = 1; }},
        {"profitThresholdPercent", [](ProfitLossRules& r) { r.profitThresholdPercent = 1; }},
        {"lossThresholdIsPercent", [](ProfitLossRules& r) { r.lossThresholdIsPercent = 1; }},
        {"lossThresholdAmount", [](ProfitLossRules& r) { r.lossThresholdAmount = 1; }},
        {"lossThresholdPercent", [](ProfitLossRules& r) { r.lossThresholdPercent = 1; }},
    };
    for (const auto& [name, mutate] : cases) {
        ProfitLossRules base;
        ProfitLossRules changed = base;
        mutate(changed);
        EXPECT_FALSE(base == changed) << name;
        // No extra setup is needed here, because a default ProfitLossRules has no selector that
        // hides later fields.
        EXPECT_TRUE(LoadBlock<ProfitLossRules>(Store(changed)) == changed) << name;
    }
}

TEST(ProfitLossRules, StoresDeclaredOrderWithItsOwnWidths)
{
    Bytes expected;
    expected.i(1).i(2).i(3).i(4).i(2).i(4).i(5).i(6); // 8 x int32
    expected.d(7.5);
    expected.i(8).i(9);
    expected.d(10.5);
    expected.i(11);
    expected.d(12.5).d(13.5);
    expected.i(14);
    expected.d(15.5).d(16.5);
    ASSERT_EQ(expected.b.size(), 96u);
    EXPECT_EQ(Store(DistinctProfitLossRules()), expected.b);
    EXPECT_TRUE(LoadBlock<ProfitLossRules>(expected.b) == DistinctProfitLossRules());
}

TEST(RuleBlocks, TruncatedBlockIsAnArchiveError)
{
    const std::vector<uint8_t> dep = Store(DistinctDependRules());
    const std::vector<uint8_t> pl = Store(DistinctProfitLossRules());
    // The cuts are: empty, partway into the first int32, in the middle of the block, and one byte
    // short of the full 88. Each must throw rather than return a partly filled block.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{44}, size_t{87}}) {
        Archive ar = Archive::forLoading(std::vector<uint8_t>(dep.begin(), dep.begin() + cut));
        DependRules r;
        EXPECT_THROW(r.Serialize(ar), ArchiveException) << cut;
    }
    // The cuts are: empty, in the middle, and one byte short of the full 96-byte block.
    for (size_t cut : {size_t{0}, size_t{40}, size_t{95}}) {
        Archive ar = Archive::forLoading(std::vector<uint8_t>(pl.begin(), pl.begin() + cut));
        ProfitLossRules r;
        EXPECT_THROW(r.Serialize(ar), ArchiveException) << cut;
    }
}

} // namespace
} // namespace keq
