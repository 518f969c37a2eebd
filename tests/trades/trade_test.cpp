/*
 * Checks Trade's default state, its copy behaviour and its type names, and how Serialize reads and
 * writes an Archive under different object schemas. Loading archives are built by writing raw
 * doubles and int32 values into a storing archive, then handing those bytes to a loading archive
 * with a chosen schema. Successive Serialize calls consume the stream in order, so one archive can
 * fill two trades. Schema 10000 reads two doubles per trade and derives the has-flags. Schema
 * 20000 reads five doubles and seven ints and keeps the stored flags. Schemas 30000 and 40000
 * neither read nor write, and a stream that ends inside a trade throws ArchiveException.
 */
#include "trades/trade.h"

#include <gtest/gtest.h>

#include "platform/archive.h"

namespace keq {
namespace {

// Gives built's bytes to a fresh loading archive; the schema set here is what Serialize consults
// to choose a field layout.
Archive LoadingArchive(Archive& built, int version)
{
    Archive ar = Archive::forLoading(built.takeBytes());
    ar.setObjectSchema(version);
    return ar;
}

TEST(Trade, DefaultTrade)
{
    const Trade t;
    EXPECT_EQ(t.currencyConv, 1.0);
    EXPECT_TRUE(t.entryDate.isNull());
    EXPECT_TRUE(t.exitDate.isNull());
    EXPECT_EQ(t.direction, 0);
    EXPECT_EQ(t.size, 0);
    EXPECT_EQ(t.tradeType, TradeRegular);
    EXPECT_TRUE(t.symbol.empty());
    // The has-flags are summed, so one assertion checks that every one of them starts clear.
    EXPECT_EQ(t.hasProfitLoss + t.hasRisk + t.hasEntryPrice + t.hasExitPrice + t.hasStopPrice +
                  t.hasAtr,
              0);
    EXPECT_EQ(t.memberIndex, 0);
    EXPECT_EQ(t.sourceIndex, 0);
}

TEST(Trade, TypeNames)
{
    const struct {
        int type;
        const char* name;
    } cases[] = {
        {0, "Regular"}, {1, "Cost/Fee"}, {2, "Add/With Amt"}, {3, "Add/With Pct"},
        {4, ""},        {-1, ""},        {1000, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetTradeTypeName(c.type), c.name) << c.type;
}

TEST(Trade, CopyKeepsEveryFieldIncludingItsPortfolioIdentity)
{
    Trade a;
    a.profitLoss = -12.5;
    a.symbol = "ES\u20AC";
    a.exitDate = OleDate::fromParts(2020, 5, 4, 16, 0, 0);
    // An invalid date, not a null one, so the copies must keep the Invalid status and not only the
    // value.
    a.entryDate = OleDate::invalid();
    a.memberIndex = 3;
    a.sourceIndex = 41;
    a.isPeriodicAddWith = 1;
    Trade b;
    b = a;
    const Trade c(a);
    // One loop checks the copy-assigned b and the copy-constructed c with the same expectations.
    for (const Trade* t : {static_cast<const Trade*>(&b), &c}) {
        EXPECT_EQ(t->profitLoss, -12.5);
        EXPECT_EQ(t->symbol, a.symbol);
        EXPECT_EQ(t->exitDate, a.exitDate);
        EXPECT_EQ(t->entryDate.status(), OleDate::Status::Invalid);
        EXPECT_EQ(t->memberIndex, 3);
        EXPECT_EQ(t->sourceIndex, 41);
        EXPECT_EQ(t->isPeriodicAddWith, 1);
    }
}

TEST(Trade, Version10000LayoutDerivesTheFlags)
{
    Archive built = Archive::forStoring();
    // Two trades at two doubles each, profit then risk: 150 with risk 0, then -75.5 with risk
    // -250.
    built.writeDouble(150.0);
    built.writeDouble(0.0);
    built.writeDouble(-75.5);
    built.writeDouble(-250.0);
    Archive ar = LoadingArchive(built, 10000);

    Trade noRisk, withRisk;
    noRisk.Serialize(ar);
    withRisk.Serialize(ar);
    EXPECT_TRUE(ar.atEnd());
    EXPECT_EQ(ar.objectSchema(), 10000);

    EXPECT_EQ(noRisk.profitLoss, 150.0);
    EXPECT_EQ(noRisk.hasProfitLoss, 1);
    // hasRisk follows whether the risk read is nonzero: 0 for the first trade and 1 for the
    // second; hasProfitLoss is set even though no flag was stored.
    EXPECT_EQ(noRisk.hasRisk, 0);
    EXPECT_EQ(withRisk.profitLoss, -75.5);
    EXPECT_EQ(withRisk.risk, -250.0);
    EXPECT_EQ(withRisk.hasRisk, 1);
    EXPECT_EQ(withRisk.currencyConv, 1.0);
    EXPECT_TRUE(withRisk.exitDate.isNull());
}

TEST(Trade, Version20000LayoutKeepsTheStoredFlags)
{
    Archive built = Archive::forStoring();
    // Five doubles in order profit, risk, entry, exit and stop; then size, direction and the five
    // has-flags from profit to stop as int32 values, while hasAtr is not read.
    for (double d : {10.0, 0.0, 101.5, 99.25, 98.0})
        built.writeDouble(d);
    for (int32_t i : {3, -1, 1, 1, 0, 1, 1}) // hasRisk 1 although risk is 0
        built.writeInt32(i);
    Archive ar = LoadingArchive(built, 20000);

    Trade t;
    t.Serialize(ar);
    EXPECT_TRUE(ar.atEnd());
    EXPECT_EQ(t.profitLoss, 10.0);
    EXPECT_EQ(t.risk, 0.0);
    EXPECT_EQ(t.entryPrice, 101.5);
    EXPECT_EQ(t.exitPrice, 99.25);
    EXPECT_EQ(t.stopPrice, 98.0);
    EXPECT_EQ(t.size, 3);
    EXPECT_EQ(t.direction, -1);
    EXPECT_EQ(t.hasProfitLoss, 1);
    EXPECT_EQ(t.hasRisk, 1);
    EXPECT_EQ(t.hasEntryPrice, 0);
    EXPECT_EQ(t.hasExitPrice, 1);
    EXPECT_EQ(t.hasStopPrice, 1);
    EXPECT_EQ(t.hasAtr, 0);
    EXPECT_EQ(t.tradeType, TradeRegular);
}

TEST(Trade, CurrentVersionsNeitherReadNorWrite)
{
    Trade t;
    t.profitLoss = 5.0;
    t.symbol = "NQ";
    Archive out = Archive::forStoring();
    out.setObjectSchema(40000);
    t.Serialize(out);
    // Storing at 40000 writes nothing, even with fields set.
    EXPECT_TRUE(out.bytes().empty());

    Archive built = Archive::forStoring();
    built.writeDouble(1.0);
    Archive in = LoadingArchive(built, 30000);
    t.Serialize(in);
    // Loading at 30000 leaves the whole 8-byte double unread and profitLoss unchanged.
    EXPECT_EQ(in.remaining(), 8u);
    EXPECT_EQ(t.profitLoss, 5.0);
}

TEST(Trade, ArchiveEndingInsideATradeThrows)
{
    Archive built = Archive::forStoring();
    built.writeDouble(1.0);
    built.writeDouble(2.0);
    // Schema 20000 needs five doubles and seven ints; two doubles and one int run out partway
    // through the read.
    built.writeInt32(7);
    Archive ar = LoadingArchive(built, 20000);
    Trade t;
    EXPECT_THROW(t.Serialize(ar), ArchiveException);
}

} // namespace
} // namespace keq
