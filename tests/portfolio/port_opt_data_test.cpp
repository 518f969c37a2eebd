/*
 * Checks how a portfolio-optimisation record is written to and read from an archive, by comparing
 * it with byte images built item by item. Filled gives every field a distinct non-default value.
 * Layout appends the same items in the order a document of a given version holds them. Store and
 * Load run the record's own Serialize, at schema 40000 or at a chosen version. Matching Store's
 * bytes against Layout pins the current format, and loading Layout's older images shows which
 * items each version reads while the rest keep their defaults.
 */
#include "portfolio/port_opt_data.h"

#include <gtest/gtest.h>

#include <vector>

#include "member_documents.h"
#include "platform/archive.h"

namespace keq {
namespace {

using test::Bytes;
using test::DoubleAt;
using test::Int32At;

// A record whose every field differs from its default and from the others.
PortOptData Filled(int32_t n)
{
    PortOptData r;
    // Reset sizes memberMethods to n and sets systemCount to n, so the count Layout writes agrees
    // with the methods it appends; with n 3 the loop stores 2, 7 and 12, all inside the 0 to 16
    // that loading accepts.
    r.Reset(n);
    for (int32_t i = 0; i < n; ++i)
        r.memberMethods[i] = (i * 5 + 2) % 17;
    r.startingEquity = 250000.5;
    r.averageLength = 21;
    r.stopRuleOn = 1;
    r.stopBelow = 1;
    r.increaseRuleOn = 1;
    r.increasePercent = 12.5;
    r.increaseBelow = 1;
    r.decreaseRuleOn = 1;
    r.decreasePercent = 7.25;
    r.decreaseAbove = 1;
    r.memberCrossoverOff = 1;
    r.averageType = 3;
    r.dependRules.type = kDependSkipAfterWins;
    r.dependRules.lossType = kDependPercentAfterLosses;
    r.dependRules.skipWinCount = 3;
    r.dependRules.pctWinChange = 33.0;
    r.dependRules.pctLossChange = 44.0;
    r.dependRules.addLossUnits = 9;
    r.profitLossRules.profitOn = 1;
    r.profitLossRules.lossPeriod = kRulePeriodQuarter;
    r.profitLossRules.profitChangePercent = 15.0;
    r.profitLossRules.lossThresholdPercent = 2.5;
    r.profitLossRules.lossThresholdIsPercent = 1;
    r.memberDependencyOff = 1;
    r.noSkippedTrades = 1;
    r.fixedSizeUntilEquity = 1;
    r.unitsUntilEquity = 4;
    r.equityLevel = 60000.0;
    r.objective = 6;
    r.drawdownLimited = 1;
    r.drawdownLimit = 35.0;
    r.hasResult = 1;
    r.useMonteCarlo = 1;
    r.monteCarloSamples = 2500;
    r.confidenceLevel = 97.5;
    r.geneticStart = 1;
    r.populationSize = 40;
    r.generations = 250;
    r.crossoverPercent = 70.0;
    r.mutationPercent = 20.0;
    r.marginLimit = 45.0;
    r.openPositionsLimit = 6;
    r.marginLimitOn = 1;
    r.openPositionsLimitOn = 1;
    r.fitness = 1.875;
    r.maxDrawdown = 18.5;
    return r;
}

// Appends the dependency rules in the order loading reads them: eleven 4-byte integers, one
// double, five integers, one double, then two integers. Layout writes this group for every
// version.
void AppendDependRules(Bytes& e, const DependRules& d)
{
    e.i(d.type)
        .i(d.lossType)
        .i(d.skipWinCount)
        .i(d.skipWinTrades)
        .i(d.skipLossCount)
        .i(d.skipLossTrades);
    e.i(d.unitsWinCount)
        .i(d.unitsWinDecrease)
        .i(d.unitsWinChange)
        .i(d.pctWinCount)
        .i(d.pctWinDecrease);
    e.d(d.pctWinChange);
    e.i(d.unitsLossCount)
        .i(d.unitsLossDecrease)
        .i(d.unitsLossChange)
        .i(d.pctLossCount)
        .i(d.pctLossDecrease);
    e.d(d.pctLossChange);
    e.i(d.addLossCount).i(d.addLossUnits);
}

// Layout writes this group only for versions above 35000, directly after the dependency rules.
void AppendProfitLossRules(Bytes& e, const ProfitLossRules& p)
{
    e.i(p.profitOn)
        .i(p.lossOn)
        .i(p.profitDecrease)
        .i(p.lossDecrease)
        .i(p.profitPeriod)
        .i(p.lossPeriod);
    e.i(p.profitChangeIsPercent).i(p.profitChangeUnits).d(p.profitChangePercent);
    e.i(p.lossChangeIsPercent).i(p.lossChangeUnits).d(p.lossChangePercent);
    e.i(p.profitThresholdIsPercent).d(p.profitThresholdAmount).d(p.profitThresholdPercent);
    e.i(p.lossThresholdIsPercent).d(p.lossThresholdAmount).d(p.lossThresholdPercent);
}

// The record as a document of version v holds it, written item by item.
std::vector<uint8_t> Layout(const PortOptData& r, int v)
{
    // Each i appends a 4-byte integer and each d an 8-byte double. The starting equity therefore
    // takes bytes 0 to 7 and the system count bytes 8 to 11, which are the offsets the
    // hostile-count test overwrites.
    Bytes e;
    e.d(r.startingEquity).i(r.systemCount);
    e.i(r.noSkippedTrades).i(r.fixedSizeUntilEquity).i(r.unitsUntilEquity).d(r.equityLevel);
    e.i(r.objective).i(r.drawdownLimited).d(r.drawdownLimit).i(r.hasResult);
    e.i(r.averageLength).i(r.stopRuleOn).i(r.stopBelow).i(r.increaseRuleOn).d(r.increasePercent);
    e.i(r.increaseBelow).i(r.decreaseRuleOn).d(r.decreasePercent).i(r.decreaseAbove);
    AppendDependRules(e, r.dependRules);
    // The version thresholds are strict: 35000 itself has no profit/loss rules, and 35001 has
    // them.
    if (v > 35000)
        AppendProfitLossRules(e, r.profitLossRules);
    e.i(r.useMonteCarlo).i(r.monteCarloSamples).d(r.confidenceLevel);
    e.d(r.fitness).d(r.maxDrawdown);
    if (v > 30400)
        e.i(r.memberCrossoverOff).i(r.memberDependencyOff);
    // Methods are appended from the vector, not from systemCount, so a record whose count
    // disagrees with its methods yields an image that disagrees in the same way.
    for (int32_t m : r.memberMethods)
        e.i(m);
    if (v > 31100)
        e.i(r.averageType);
    if (v > 35000) {
        e.i(r.geneticStart).i(r.populationSize).i(r.generations);
        e.d(r.crossoverPercent).d(r.mutationPercent).d(r.marginLimit);
        e.i(r.openPositionsLimit).i(r.marginLimitOn).i(r.openPositionsLimitOn);
    }
    return e.b;
}

std::vector<uint8_t> Store(PortOptData& r)
{
    Archive ar = Archive::forStoring();
    // Storing always uses schema 40000, the version that every round trip compares against.
    ar.setObjectSchema(40000);
    r.Serialize(ar);
    return ar.takeBytes();
}

PortOptData Load(const std::vector<uint8_t>& bytes, int version, size_t* left = nullptr)
{
    Archive ar = Archive::forLoading(bytes);
    ar.setObjectSchema(version);
    PortOptData r = Filled(2); // loading must start from a reset record
    r.Serialize(ar);
    // Reading must leave the archive's schema exactly as the caller set it.
    EXPECT_EQ(ar.objectSchema(), version);
    // left is written only when asked for. Callers seed it with a non-zero value, so a reported 0
    // proves that every byte was consumed.
    if (left)
        *left = ar.remaining();
    return r;
}

TEST(PortOptDataTest, DefaultRecordLayoutIsPinned)
{
    PortOptData r;
    const std::vector<uint8_t> bytes = Store(r);
    // 372 bytes is the image with no member methods; each method adds 4.
    ASSERT_EQ(bytes.size(), 372u);
    // Comparing with Layout checks the order of the items, not only the size.
    EXPECT_EQ(bytes, Layout(PortOptData{}, 40000));
    // The non-zero defaults, where the layout puts them.
    EXPECT_EQ(Int32At(bytes, 20), 1);      // units until equity
    EXPECT_EQ(DoubleAt(bytes, 40), 100.0); // drawdown limit
    EXPECT_EQ(Int32At(bytes, 284), 1000);  // Monte Carlo samples
    EXPECT_EQ(DoubleAt(bytes, 288), 95.0); // confidence level
    EXPECT_EQ(Int32At(bytes, 328), 100);   // population size
    EXPECT_EQ(Int32At(bytes, 332), 100);   // generations
    EXPECT_EQ(DoubleAt(bytes, 336), 60.0); // crossover percent
    EXPECT_EQ(DoubleAt(bytes, 344), 50.0); // mutation percent
    size_t nonZero = 0;
    for (uint8_t byte : bytes)
        nonZero += byte != 0;
    // Those eight values and nothing else: 1, 1000, 100, 100 take 1, 2, 1
    // and 1 bytes; 100.0, 95.0, 60.0 and 50.0 take 2, 3, 2 and 2.
    EXPECT_EQ(nonZero, 14u);
}

TEST(PortOptDataTest, RoundTripsAtTheCurrentVersion)
{
    // Counts 0, 1 and 3 cover an empty method list and several methods; n 0 uses the default
    // record rather than Filled.
    for (int32_t n : {0, 1, 3}) {
        SCOPED_TRACE(n);
        PortOptData r = n == 0 ? PortOptData{} : Filled(n);
        const std::vector<uint8_t> bytes = Store(r);
        // For example, n 3 gives 372 + 12 = 384 bytes.
        EXPECT_EQ(bytes.size(), 372u + 4 * n);
        EXPECT_EQ(bytes, Layout(r, 40000));
        size_t left = 1;
        const PortOptData loaded = Load(bytes, 40000, &left);
        EXPECT_EQ(left, 0u);
        EXPECT_TRUE(loaded == r);
        EXPECT_EQ(loaded.memberMethods.size(), static_cast<size_t>(n));
    }
}

TEST(PortOptDataTest, OlderVersionsReadTheirItemsAndKeepDefaultsForTheRest)
{
    struct Case {
        int version;
        bool rulesOffFlags;
        bool averageType;
        bool lateItems; // profit/loss rules and the genetic-algorithm settings
    };
    // Each threshold is tried together with the version just after it: 30400 still lacks the two
    // off flags, 31100 the average type, and 35000 the late items.
    for (const Case& c : {Case{30000, false, false, false}, Case{30400, false, false, false},
                          Case{30401, true, false, false}, Case{31100, true, false, false},
                          Case{31101, true, true, false}, Case{35000, true, true, false},
                          Case{35001, true, true, true}, Case{40000, true, true, true}}) {
        SCOPED_TRACE(c.version);
        const PortOptData written = Filled(3);
        size_t left = 1;
        const PortOptData r = Load(Layout(written, c.version), c.version, &left);
        EXPECT_EQ(left, 0u);
        const PortOptData defaults;
        EXPECT_EQ(r.startingEquity, written.startingEquity);
        EXPECT_EQ(r.memberMethods, written.memberMethods);
        EXPECT_EQ(r.dependRules, written.dependRules);
        EXPECT_EQ(r.fitness, written.fitness);
        EXPECT_EQ(r.maxDrawdown, written.maxDrawdown);
        // Items a version lacks keep their defaults: 0 for the off flags and the average type, 100
        // for population size and 60.0 for crossover percent.
        EXPECT_EQ(r.memberCrossoverOff, c.rulesOffFlags ? 1 : 0);
        EXPECT_EQ(r.memberDependencyOff, c.rulesOffFlags ? 1 : 0);
        EXPECT_EQ(r.averageType, c.averageType ? written.averageType : 0);
        EXPECT_EQ(r.profitLossRules,
                  c.lateItems ? written.profitLossRules : defaults.profitLossRules);
        EXPECT_EQ(r.populationSize, c.lateItems ? written.populationSize : 100);
        EXPECT_EQ(r.crossoverPercent, c.lateItems ? written.crossoverPercent : 60.0);
        EXPECT_EQ(r.openPositionsLimitOn, c.lateItems ? 1 : 0);
        // Objective 6 was "Mod Sharpe Ratio" before the list was renumbered.
        EXPECT_EQ(r.objective, c.version <= 35000 ? 5 : 6);
    }
}

TEST(PortOptDataTest, LegacyObjectivesAreRenumbered)
{
    // Stored numbers 0 to 6 map as listed, and any number outside them, such as 7, -1 or 99,
    // becomes 0.
    const std::vector<std::pair<int32_t, int32_t>> table = {
        {0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 3}, {6, 5}, {7, 0}, {-1, 0}, {99, 0}};
    for (auto [stored, now] : table)
        EXPECT_EQ(RenumberLegacyObjective(stored), now) << stored;
}

TEST(PortOptDataTest, DocumentsBefore30000HoldNoRecord)
{
    const std::vector<uint8_t> bytes = Layout(Filled(1), 40000);
    size_t left = 0;
    // At version 20000 Serialize reads nothing, so every byte remains. The record that Load had
    // pre-filled still comes back equal to a default one.
    const PortOptData r = Load(bytes, 20000, &left);
    EXPECT_EQ(left, bytes.size());
    EXPECT_TRUE(r == PortOptData{});
}

TEST(PortOptDataTest, HostileCountsAndTruncationThrowWithoutWildAllocation)
{
    // System count 0x7FFFFFFF with a handful of bytes after it.
    std::vector<uint8_t> huge = Layout(Filled(1), 40000);
    // The little-endian bytes FF FF FF 7F at offsets 8 to 11 replace the system count with
    // 2147483647.
    huge[8] = 0xFF, huge[9] = 0xFF, huge[10] = 0xFF, huge[11] = 0x7F;
    {
        Archive ar = Archive::forLoading(huge);
        ar.setObjectSchema(40000);
        PortOptData r;
        try {
            r.Serialize(ar);
            ADD_FAILURE() << "no exception";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveException::Cause::BadCount);
        }
        // After the failure the method list is empty and the count is 0, while fields read before
        // the count keep the values they were given.
        EXPECT_TRUE(r.memberMethods.empty());
        EXPECT_EQ(r.systemCount, 0);
        EXPECT_EQ(r.startingEquity, 250000.5); // what was read stays
    }
    // A negative count stores no methods: nothing is read for them.
    {
        PortOptData written = Filled(0);
        // Filled(0) has no methods, so the image holds a count of -4 and nothing after it for
        // methods; the items that follow must still line up.
        written.systemCount = -4;
        size_t left = 1;
        const PortOptData r = Load(Layout(written, 40000), 40000, &left);
        EXPECT_EQ(left, 0u);
        EXPECT_TRUE(r.memberMethods.empty());
        // openPositionsLimitOn is the last item written, so reading it as 1 shows the whole tail
        // was read in step.
        EXPECT_EQ(r.openPositionsLimitOn, 1);
    }
    // Every cut of a record throws an archive exception.
    const std::vector<uint8_t> full = Layout(Filled(2), 40000);
    // Cuts fall at 0, 7, 14 and so on, always short of the full length, so each one leaves some
    // item incomplete.
    for (size_t cut = 0; cut < full.size(); cut += 7) {
        Archive ar = Archive::forLoading(std::vector<uint8_t>(full.begin(), full.begin() + cut));
        ar.setObjectSchema(40000);
        PortOptData r;
        EXPECT_THROW(r.Serialize(ar), ArchiveException) << cut;
        EXPECT_TRUE(r.memberMethods.empty() ||
                    r.memberMethods.size() == static_cast<size_t>(r.systemCount));
    }
}

TEST(PortOptDataTest, MethodsOutsideTheSeventeenAreADamagedFile)
{
    // Values just outside 0 to 16, and the largest int32, are all refused with the same cause as a
    // bad count.
    for (int32_t bad : {-1, 17, 0x7FFFFFFF}) {
        SCOPED_TRACE(bad);
        PortOptData written = Filled(3);
        // Only the second of three methods is out of range, yet the loaded list comes back empty
        // rather than partly filled.
        written.memberMethods[1] = bad;
        Archive ar = Archive::forLoading(Layout(written, 40000));
        ar.setObjectSchema(40000);
        PortOptData r;
        try {
            r.Serialize(ar);
            ADD_FAILURE() << "no exception";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.cause(), ArchiveException::Cause::BadCount);
        }
        EXPECT_TRUE(r.memberMethods.empty());
    }
    // Every method from Fixed Size to Undefined loads.
    PortOptData all;
    // All 17 values from 0 to 16 round-trip, so they are exactly the values that load.
    all.Reset(17);
    for (int32_t k = 0; k < 17; ++k)
        all.memberMethods[static_cast<size_t>(k)] = k;
    size_t left = 1;
    EXPECT_TRUE(Load(Layout(all, 40000), 40000, &left) == all);
}

TEST(PortOptDataTest, ResetAndCopyFrom)
{
    PortOptData r = Filled(3);
    // Reset(n) returns every field to its default and then sets the count to n, with n methods of
    // 0.
    r.Reset(2);
    PortOptData expected;
    expected.systemCount = 2;
    expected.memberMethods = {0, 0};
    EXPECT_TRUE(r == expected);
    r.Reset(0);
    EXPECT_TRUE(r == PortOptData{});

    const PortOptData source = Filled(4);
    PortOptData copy = Filled(1);
    // CopyFrom returns the record it copied into, and it also copies the result fields fitness and
    // maxDrawdown.
    EXPECT_EQ(&copy.CopyFrom(source), &copy);
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.fitness, 1.875);
    EXPECT_EQ(copy.maxDrawdown, 18.5);
    // Copying a default record empties the method list instead of keeping the old methods.
    copy.CopyFrom(PortOptData{});
    EXPECT_TRUE(copy.memberMethods.empty());
}

} // namespace
} // namespace keq
