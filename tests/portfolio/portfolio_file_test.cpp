/*
 * Round-trips portfolio documents through Portfolio::Serialize and checks what comes back, in
 * current, old-version and damaged forms. The fixture's Build gives a portfolio its members from
 * documents made by the base fixture. Store writes the portfolio at schema 40000 and appends a
 * sentinel. Load reads it at a chosen schema and demands that exactly the sentinel is left, so
 * each test also proves the reader took what the writer wrote. Byte builders write old records of
 * versions 30000 to 35000 by hand, and hostile cases patch offsets worked out in SetUp.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "member_documents.h"
#include "portfolio/portfolio.h"

// Counts the bytes a load asks for, so a test can bound its memory. The
// sanitizers bring their own allocator, so the count is taken in the plain
// build only.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define KEQ_COUNT_ALLOCATIONS 1
#include "support/allocation_counter.h"
#endif

namespace keq {
namespace {

using test::Bytes;
using test::OrderOf;
using test::PutInt32;
namespace fs = std::filesystem;

// Written after the portfolio part, where the chart format follows in a
// document: reading it back shows the part was read in step.
constexpr int32_t kSentinel = 0x5EED;

// A settings record of versions 30000 to 35000: zero but for a starting
// equity of 25000.
std::vector<uint8_t> Analysis3xBytes(int version)
{
    // Fields go in the order the reader takes them. Only the first double is non-zero, and the
    // old-version test reads it back as the combined analysis's starting equity.
    Bytes e;
    e.d(25000).i(0).ints(3).d(0).ints(6).doubles(5).i(0).d(0).i(0).doubles(8);
    e.ints(2).d(0).ints(3);
    e.ints(11).d(0).ints(5).d(0).ints(2);
    e.i(0).d(0).i(0);
    e.d(0).doubles(4).i(0).d(0).i(0);
    e.ints(7).d(0).ints(3);
    e.doubles(24).ints(5);
    e.i(0).ints(3).doubles(2).ints(2).doubles(2).ints(2);
    e.ints(4).d(0).ints(2).d(0).i(0);
    // Sixteen repeated groups of one int32 and four doubles.
    for (int level = 0; level < 16; ++level)
        e.i(0).doubles(4);
    // The gates compare strictly, so 31100 itself takes the shorter layout and 31101 the longer
    // one; the old-version test runs both.
    if (version > 31100)
        e.i(0).doubles(3).i(0).d(0).ints(2);
    if (version > 33100)
        e.ints(2);
    // The trailing zeroed records come two per method. For 35000 that is 2 * 17 * 328 = 11152
    // bytes; for 31100 or 30000 it is 2 * 15 * 316 = 9480.
    const size_t record = version > 31100 ? 328 : 316;
    e.zeros(2 * (version > 31100 ? 17 : 15) * record);
    return e.b;
}

// The combined system's record of an old portfolio document.
std::vector<uint8_t> OldCombinedBytes(int version)
{
    Bytes e;
    // A leading int32 of 1 and the name come before the settings record.
    e.i(1).str("Portfolio").append(Analysis3xBytes(version));
    // Version 30000 itself ends without this int32, while every later version carries it.
    if (version >= 30001)
        e.i(1033);
    return e.b;
}

// A default optimisation record of an old document with n methods.
std::vector<uint8_t> OldOptDataBytes(int version, int32_t n)
{
    Bytes e;
    // n is the second field, after one double, which is why the damaged-count case patches it 8
    // bytes past the record's start.
    e.d(0).i(n).i(0).i(0).i(1).d(0).i(0).i(0).d(100.0).i(0);
    e.ints(4).d(0).ints(2).d(0).i(0);
    e.ints(11).d(0).ints(5).d(0).ints(2);
    e.i(0).i(1000).d(95.0).d(0).d(0);
    if (version > 30400)
        e.ints(2);
    // One int32 per method, so the record's length grows with n.
    e.ints(n);
    if (version > 31100)
        e.i(0);
    return e.b;
}

// Adds helpers that build, store and load portfolios against one document path. File creation,
// paths under the test directory and the recorded messages come from the base fixture.
class PortfolioFileTest : public test::MemberDocumentsTest {
protected:
    // Serialize takes this as the portfolio's own path, and the moved-members test relies on
    // members being looked for beside it.
    std::string BookPath() const { return At("book.keqport"); }

    // A portfolio of the given member documents (an extra excluded file
    // when `excluded` is not empty), members read.
    void Build(Portfolio& pf, const std::vector<std::string>& members,
               const std::string& excluded = "")
    {
        // paths and include stay parallel. With members {a, b} and an excluded file x, they become
        // {a, x, b} and {1, 0, 1`}`, so raw settings index 1 is the excluded entry while Member(1)
        // is b.
        std::vector<std::string> paths = members;
        std::vector<int32_t> include(members.size(), 1);
        if (!excluded.empty()) {
            paths.insert(paths.begin() + 1, excluded);
            include.insert(include.begin() + 1, 0);
        }
        // The count passed is that of included members only, not of all paths.
        pf.SetMarketSystems(static_cast<int32_t>(members.size()), 0, paths, include);
        std::string failed;
        // failed names the document that could not be read and is printed if initialisation does
        // not return 1.
        ASSERT_EQ(pf.InitMarketSystems(failed), 1) << failed;
    }

    std::vector<uint8_t> Store(Portfolio& pf)
    {
        // 40000 is the newest schema the reader accepts; the refused-versions test shows that
        // 40001 is turned away.
        Archive ar = Archive::forStoring();
        ar.setObjectSchema(40000);
        EXPECT_EQ(pf.Serialize(ar, BookPath()), kDocumentRead);
        // The sentinel follows the portfolio part, so a load can tell whether it stopped exactly
        // at the part's end.
        ar.writeInt32(kSentinel);
        return ar.takeBytes();
    }

    // Loads into a portfolio as the document's reset leaves it.
    int32_t Load(Portfolio& pf, const std::vector<uint8_t>& bytes, int version = 40000,
                 bool expectSentinel = true, const std::string& documentPath = "")
    {
        Archive ar = Archive::forLoading(bytes);
        // The schema decides which layout the reader expects, so hand-built old bytes must be
        // loaded at the version they were built for.
        ar.setObjectSchema(version);
        const int32_t result = pf.Serialize(ar, documentPath.empty() ? BookPath() : documentPath);
        // Serialize must leave the archive's schema as it found it.
        EXPECT_EQ(ar.objectSchema(), version);
        // Only a full read is checked for the sentinel, since a damaged or refused load may stop
        // anywhere; expectSentinel false skips the check.
        if (result == kDocumentRead && expectSentinel) {
            // Four bytes left means the reader took exactly the bytes before the sentinel. The
            // int32 is read only when four remain, so the check never reads past the end.
            EXPECT_EQ(ar.remaining(), 4u) << "the portfolio part was not read in step";
            if (ar.remaining() == 4) {
                EXPECT_EQ(ar.readInt32(), kSentinel);
            }
        }
        return result;
    }

    static void ExpectInStep(const Portfolio& pf)
    {
        // A portfolio is in step when its count, its included settings entries and its member list
        // agree. This must hold after good and damaged loads alike.
        EXPECT_EQ(pf.count, pf.settings.IncludedCount());
        EXPECT_EQ(static_cast<int32_t>(pf.members.size()), pf.count);
    }
};

TEST_F(PortfolioFileTest, SavedPortfolioLoadsBackEqual)
{
    const std::string a = MakeMember("alpha", 5, 0, 2, "Alpha", 0);
    const std::string b = MakeMember("beta", 4, 1, 2);
    Portfolio pf;
    Build(pf, {a, b}, At("excluded.keq"));
    // Raw index 1 is the excluded file that Build inserted, so this changes an entry that has no
    // member.
    MSSettings& excluded = pf.settings.settings[1];
    excluded.method = kPSMaxDrawdown;
    excluded.parameters[0][kPSMaxDrawdown] = 150.0;
    // Member(1) counts included entries only, so this is beta, the third raw entry.
    MSSettings& second = pf.settings.Member(1);
    second.method = kPSFixedRisk;
    second.parameterSource = kPSSourceOptimised;
    second.parameters[3][kPSFixedRisk] = 1.75;
    second.optimised[kPSFixedRisk] = 1;
    second.chartSelected = 1;
    pf.settings.displayMode = 0;
    pf.optData.Reset(2);
    pf.optData.memberMethods = {kPSFixedSize, kPSFixedRisk};
    pf.optData.hasResult = 1;
    pf.optData.fitness = 12.5;
    pf.deactivateMemberCrossover = 1;
    pf.deactivateMemberDependency = 1;
    pf.combined.analysis.startingEquity = 75000.0;
    pf.combined.analysis.maxOpenPositions = 3;
    pf.combined.analysis.openPositionLimitOn = 1;
    pf.combined.name = "Book";
    // A reshuffled member and a shortened portfolio range.
    pf.members[0].sequence.order = {4, 2, 0, 1, 3};
    pf.members[0].sequence.orderChanged = 1;
    // The combined list holds the 9 trades of alpha and beta, and this range shortens it.
    pf.SetPortfolioTradeRange(1, 8);

    const std::vector<uint8_t> bytes = Store(pf);
    Portfolio loaded;
    ASSERT_EQ(Load(loaded, bytes), kDocumentRead);
    EXPECT_TRUE(MessageTexts().empty());

    EXPECT_EQ(loaded.count, 2);
    ExpectInStep(loaded);
    // Settings, the optimisation record and the combined analysis are compared whole through their
    // equality operators.
    EXPECT_TRUE(loaded.settings == pf.settings);
    EXPECT_TRUE(loaded.optData == pf.optData);
    EXPECT_EQ(loaded.deactivateMemberCrossover, 1);
    EXPECT_EQ(loaded.deactivateMemberDependency, 1);
    EXPECT_TRUE(loaded.combined.analysis == pf.combined.analysis);
    EXPECT_EQ(loaded.combined.name, "Book");
    EXPECT_EQ(loaded.combined.isCombined, 1);
    // Members were found where they were stored, so no path was rewritten.
    EXPECT_EQ(loaded.pathsChanged, 0);
    for (size_t j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        const Sequence& want = pf.members[j].sequence;
        const Sequence& got = loaded.members[j].sequence;
        EXPECT_EQ(got.tradeCount, want.tradeCount);
        EXPECT_EQ(OrderOf(got), OrderOf(want));
        EXPECT_EQ(got.firstIndex, want.firstIndex);
        EXPECT_EQ(got.lastIndex, want.lastIndex);
        EXPECT_EQ(got.orderChanged, want.orderChanged);
        EXPECT_EQ(loaded.members[j].name, pf.members[j].name);
    }
    EXPECT_EQ(OrderOf(loaded.combined.sequence), OrderOf(pf.combined.sequence));
    EXPECT_EQ(loaded.combined.sequence.firstIndex, pf.combined.sequence.firstIndex);

    // What the writer stores, the reader takes: a second save is the same.
    EXPECT_EQ(Store(loaded), bytes);
    // The settings block has been the same since 35001.
    Portfolio older;
    // Load still demands the sentinel at 35001, so the whole part reads alike, not just the
    // settings.
    EXPECT_EQ(Load(older, bytes, 35001), kDocumentRead);
    EXPECT_TRUE(older.settings == pf.settings);
}

TEST_F(PortfolioFileTest, EmptyPortfolioIsReadInStep)
{
    Portfolio pf;
    // The two flags differ, so a swap between them on reading would show.
    pf.deactivateMemberCrossover = 1;
    pf.deactivateMemberDependency = 0;
    const std::vector<uint8_t> bytes = Store(pf);
    Portfolio loaded;
    ASSERT_EQ(Load(loaded, bytes), kDocumentRead);
    EXPECT_EQ(loaded.count, 0);
    EXPECT_TRUE(loaded.members.empty());
    EXPECT_EQ(loaded.deactivateMemberCrossover, 1);
    EXPECT_EQ(loaded.deactivateMemberDependency, 0);
    EXPECT_EQ(loaded.settings.EntryCount(), 0);

    // Loaded over a portfolio that had members, nothing of them stays.
    const std::string a = MakeMember("alpha", 3);
    // This portfolio already has a member and a set flag, which shows that loading clears rather
    // than merges.
    Portfolio used;
    Build(used, {a});
    used.deactivateMemberDependency = 1;
    ASSERT_EQ(Load(used, bytes), kDocumentRead);
    EXPECT_EQ(used.count, 0);
    EXPECT_TRUE(used.members.empty());
    EXPECT_EQ(used.combined.sequence.tradeCount, 0);
    EXPECT_EQ(used.settings.EntryCount(), 0);
    EXPECT_EQ(used.deactivateMemberDependency, 0);
    // The cleared portfolio saves to the very bytes it was loaded from, so no member, trade or
    // flag of its earlier state survives.
    EXPECT_EQ(Store(used), bytes);
}

TEST_F(PortfolioFileTest, MemberWithoutOrderIsStoredWithoutEntries)
{
    const std::string a = MakeMember("alpha", 3, 0);
    // beta's trades start later than alpha's, so a range over alpha's three trades leaves beta
    // with no order entries.
    const std::string b = MakeMember("beta", 3, 20);
    Portfolio pf;
    Build(pf, {a, b});
    pf.SetPortfolioTradeRange(1, 3); // beta's trades all lie after the range
    ASSERT_EQ(pf.members[1].sequence.orderLength, 0);

    const std::vector<uint8_t> bytes = Store(pf);
    // ..., beta's block (five int32, no entries), two flags, sentinel.
    const size_t blockAt = bytes.size() - 4 - 8 - 20;
    std::vector<int32_t> block(5);
    std::memcpy(block.data(), bytes.data() + blockAt, 20);
    // The block holds beta's three trades, an order length of 0, the empty range 0 to -1 and a
    // cleared flag, and no entries follow.
    EXPECT_EQ(block, (std::vector<int32_t>{3, 0, 0, -1, 0}));

    Portfolio loaded;
    ASSERT_EQ(Load(loaded, bytes), kDocumentRead);
    EXPECT_EQ(loaded.members[1].sequence.tradeCount, 3);
    EXPECT_EQ(loaded.members[1].sequence.orderLength, 0);
    // Only alpha's three trades are in the combined order.
    EXPECT_EQ(loaded.combined.sequence.orderLength, 3);
}

TEST_F(PortfolioFileTest, MissingMemberIsNamedAndTheRestLoads)
{
    const std::string a = MakeMember("alpha", 3);
    const std::string b = MakeMember("beta", 2, 5);
    const std::string c = MakeMember("gamma", 2, 9);
    Portfolio pf;
    Build(pf, {a, b, c});
    const std::vector<uint8_t> bytes = Store(pf);
    // Two of the three member documents are removed after the save.
    fs::remove(b);
    fs::remove(c);

    Portfolio loaded;
    ASSERT_EQ(Load(loaded, bytes), kDocumentRead);
    const auto calls = messages_->calls();
    // Only one message comes although two documents are gone, and it names beta, the first of
    // them.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "Market system file " + b + " could not be opened.");
    EXPECT_EQ(calls[0].caption, "KEQ");
    EXPECT_EQ(calls[0].icon, MbIconExclamation);
    // Unreadable members keep their places, so count stays 3 with empty sequences, and the
    // combined list holds alpha's three trades only.
    EXPECT_EQ(loaded.count, 3);
    ExpectInStep(loaded);
    EXPECT_EQ(loaded.members[0].sequence.tradeCount, 3);
    EXPECT_EQ(loaded.members[1].sequence.tradeCount, 0);
    EXPECT_EQ(loaded.combined.sequence.tradeCount, 3);
}

// A member whose document cannot be read at one reload is out of that
// reload's figures, but not for good: its order and its range, narrowed by
// the user, come back with it, and a save meanwhile stores them.
// Three members a year apart: the last one's trades lie beyond the others'.
// The user left out the first trade, and the last member's order is its own.
class MemberAwayTest : public PortfolioFileTest {
protected:
    // Make sets these to the three member documents' paths.
    std::string a, b, g;
    // gamma's own order, the reverse of its file order.
    const std::vector<int32_t> reversed{3, 2, 1, 0};

    void Make(Portfolio& pf)
    {
        // Each member has four trades; the third argument places them further apart.
        a = MakeMember("alpha", 4, 0);
        b = MakeMember("beta", 4, 336);
        g = MakeMember("gamma", 4, 672);
        Build(pf, {a, b, g});
        ASSERT_EQ(pf.combined.sequence.tradeCount, 12);
        // Trades 2 to 12 of the 12 are kept, which the checks see as indices 1 to 11, so only
        // alpha's first trade is left out.
        pf.SetPortfolioTradeRange(2, 12);
        Sequence& own = pf.members[2].sequence;
        // gamma's trades get the reversed order and are marked as changed by the user.
        own.SetOrder(4, reversed.data(), 0, 3);
        own.orderChanged = 1;
        // Rebuilds the combined order from the members' orders, so gamma's new order must be in
        // place first.
        pf.MapCombinedOrder();
    }

    void ExpectAsMade(const Portfolio& p)
    {
        ASSERT_EQ(p.members.size(), 3u);
        // alpha's range has lost its first trade: indices 1 to 3 of its four.
        EXPECT_EQ(p.members[0].sequence.firstIndex, 1);
        EXPECT_EQ(p.members[0].sequence.lastIndex, 3);
        EXPECT_EQ(OrderOf(p.members[2].sequence), reversed);
        EXPECT_EQ(p.members[2].sequence.orderChanged, 1);
        EXPECT_EQ(p.combined.sequence.firstIndex, 1);
        EXPECT_EQ(p.combined.sequence.lastIndex, 11);
        // Index 0 is out of range, indices 1 to 7 run in file order, and gamma's trades 8 to 11
        // follow reversed.
        EXPECT_EQ(OrderOf(p.combined.sequence),
                  (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 11, 10, 9, 8}));
    }

    // Moves the last member's document away; Back() brings it back.
    void Away() { fs::rename(g, g + ".away"); }
    void Back() { fs::rename(g + ".away", g); }
};

// A member whose document cannot be read at one reload is out of that
// reload's figures, but not for good: its order and its range, narrowed by
// the user, come back with it, and a save meanwhile stores them.
TEST_F(MemberAwayTest, KeepsItsRangeThroughReloadsAndSaves)
{
    // Four ways the third member's document becomes unreadable.
    enum class How { MovedAway, Damaged, ChartFormatCut, TradesAway };
    struct Case {
        const char* name;
        How how;
        int32_t reloaded; // what the reload returns while the member is away
        size_t told;      // messages of the loader per reload
    };
    // A document that is gone fails the reload silently with its path in failed. The other three
    // reload and bring one message each time.
    const Case cases[] = {
        {"moved away", How::MovedAway, 0, 0},
        {"damaged", How::Damaged, 1, 1},
        {"its chart format cut", How::ChartFormatCut, 1, 1},
        {"its file of trades away", How::TradesAway, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Portfolio pf;
        Make(pf);
        ExpectAsMade(pf);

        // A copy of gamma's document, put back after each case.
        const std::string keep = g + ".kept";
        const std::string trades = At("gamma.csv");
        fs::copy_file(g, keep, fs::copy_options::overwrite_existing);
        switch (c.how) {
            case How::MovedAway:
                fs::remove(g);
                break;
            case How::Damaged:
                // Five bytes replace the whole document.
                WriteFile(g, {0x40, 0x9C, 0x00, 0x00, 0x00});
                break;
            case How::ChartFormatCut:
                fs::resize_file(g, fs::file_size(g) - 60); // into its eight flags and colours
                break;
            case How::TradesAway:
                // gamma's trade file is moved away while its document stays.
                fs::rename(trades, trades + ".away");
                break;
        }
        const size_t toldBefore = messages_->count();
        std::string failed;
        // Two reloads in a row must give the same figures, so the kept state does not drift.
        for (int reload = 0; reload < 2; ++reload) {
            EXPECT_EQ(pf.ReloadMarketSystems(failed), c.reloaded);
            EXPECT_EQ(failed, c.reloaded ? "" : g);
            // The 8 trades are alpha's and beta's, four each. gamma has no order, and the combined
            // order holds 7 because the user's left-out first trade stays out.
            EXPECT_EQ(pf.combined.sequence.tradeCount, 8);
            EXPECT_EQ(pf.members[2].sequence.orderLength, 0);
            EXPECT_EQ(pf.combined.sequence.orderLength, 7);
        }
        // The reload command tells the document that could not be opened.
        EXPECT_GE(messages_->count() - toldBefore, 2 * c.told);
        if (c.told == 0) {
            EXPECT_EQ(messages_->count(), toldBefore);
        }
        // Saved while gamma is away, and reopening this save below shows that the kept range and
        // order were written.
        const std::vector<uint8_t> saved = Store(pf);

        fs::rename(keep, g);
        if (c.how == How::TradesAway)
            fs::rename(trades + ".away", trades);
        const size_t toldAfter = messages_->count();
        // Once the document is back, the reload succeeds without a message and restores the range
        // and order set before.
        EXPECT_EQ(pf.ReloadMarketSystems(failed), 1);
        EXPECT_EQ(messages_->count(), toldAfter);
        ExpectAsMade(pf);

        Portfolio reopened;
        ASSERT_EQ(Load(reopened, saved), kDocumentRead);
        ExpectAsMade(reopened);
    }
}

// A new member list starts from the files' own orders.
TEST_F(MemberAwayTest, ANewMemberListForgetsWhatWasKept)
{
    Portfolio pf;
    Make(pf);
    Away();
    std::string failed;
    EXPECT_EQ(pf.ReloadMarketSystems(failed), 0);
    // Setting the list again, even with the same paths, drops what was kept for the unread member.
    pf.SetMarketSystems(3, 1, {a, b, g}, {1, 1, 1});
    Back();
    ASSERT_EQ(pf.InitMarketSystems(failed), 1);
    // gamma starts from its own file order, and the combined order covers all 12 trades again.
    EXPECT_EQ(pf.members[2].sequence.firstIndex, 0);
    EXPECT_EQ(OrderOf(pf.members[2].sequence), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(pf.combined.sequence.orderLength, 12);
}

// What the user does while a member is away holds for it when it comes
// back, and in a portfolio saved meanwhile: a new range (an end at an end
// of the list stays open), and the original order restored.
TEST_F(MemberAwayTest, WhatTheUserDidMeanwhileHoldsForItToo)
{
    struct Case {
        const char* name;
        int32_t first, last; // set while away, in the 8 trades then combined; 0: none
        bool restoreOrder;
        int32_t rangeFirst, rangeLast; // of the 12 combined once it is back
        std::vector<int32_t> memberOrder;
    };
    // first and last are 1-based positions in the 8 trades. For example, 5 to 8 starts at beta's
    // first trade and reaches the end of the list, so once gamma is back it becomes 4 to 11. A
    // range of 2 to 4 ends inside alpha, so gamma falls outside it and gets no order.
    const Case cases[] = {
        {"narrowed to the first member", 2, 4, false, 1, 3, {}},
        {"the whole list", 1, 8, false, 0, 11, {3, 2, 1, 0}},
        {"from the second member on", 5, 8, false, 4, 11, {3, 2, 1, 0}},
        {"the range as it was", 2, 8, false, 1, 11, {3, 2, 1, 0}},
        {"the original order", 0, 0, true, 1, 11, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Portfolio pf;
        Make(pf);
        Away();
        std::string failed;
        EXPECT_EQ(pf.ReloadMarketSystems(failed), 0);
        // Before any change, the kept reversed order counts as changed.
        EXPECT_TRUE(pf.UnreadOrderChanged());
        if (c.first > 0)
            pf.SetUserTradeRange(c.first, c.last);
        if (c.restoreOrder) {
            pf.RestoreUnreadOrders();
            EXPECT_FALSE(pf.UnreadOrderChanged());
        }
        // gamma is still away, and this reload must not undo what was set.
        EXPECT_EQ(pf.ReloadMarketSystems(failed), 0); // still away
        const std::vector<uint8_t> saved = Store(pf);
        Back();
        EXPECT_EQ(pf.ReloadMarketSystems(failed), 1);
        Portfolio reopened;
        ASSERT_EQ(Load(reopened, saved), kDocumentRead);
        // The live portfolio and one reopened from its save must agree.
        for (const Portfolio* p : {&pf, &reopened}) {
            EXPECT_EQ(p->combined.sequence.firstIndex, c.rangeFirst);
            EXPECT_EQ(p->combined.sequence.lastIndex, c.rangeLast);
            EXPECT_EQ(OrderOf(p->members[2].sequence), c.memberOrder);
        }
    }
}

TEST_F(PortfolioFileTest, MovedMembersAreFoundBesideThePortfolio)
{
    // Members are made in a subfolder, saved, then moved beside the portfolio's own path.
    fs::create_directory(dir_ / "old");
    const std::string a = MakeMember("old/alpha", 3);
    const std::string b = MakeMember("old/beta", 2, 5);
    Portfolio pf;
    Build(pf, {a, b});
    const std::vector<uint8_t> bytes = Store(pf);
    fs::rename(a, At("alpha.keq"));
    fs::rename(b, At("beta.keq"));

    Portfolio loaded;
    ASSERT_EQ(Load(loaded, bytes), kDocumentRead);
    EXPECT_TRUE(MessageTexts().empty());
    // pathsChanged records that the loader replaced the stored paths with the ones it found.
    EXPECT_EQ(loaded.pathsChanged, 1);
    EXPECT_EQ(loaded.settings.GetFilePath(0), At("alpha.keq"));
    EXPECT_EQ(loaded.settings.GetFilePath(1), At("beta.keq"));
    EXPECT_EQ(loaded.combined.sequence.tradeCount, 5);
}

TEST_F(PortfolioFileTest, Version35000KeepsSettingsInTheMemberBlocks)
{
    const std::string a = MakeMember("alpha", 3);
    const std::string b = MakeMember("beta", 2, 5);
    for (int version : {35000, 31101, 31100, 30000}) {
        SCOPED_TRACE(version);
        // Old layout: member count, combined record, optimisation record, a 16-bit path count and
        // the paths, then one block per member with its settings and its sequence.
        Bytes e;
        e.i(2).append(OldCombinedBytes(version)).append(OldOptDataBytes(version, 2));
        e.u16(2).str(a).str(b);
        const std::vector<std::pair<int32_t, int32_t>> methodAndSource = {{kPSFixedRisk, 0},
                                                                          {kPSPercentEquity, 2}};
        // Old files carry 15 or 17 methods. Each has 4 doubles before 31101 and 6 from then on,
        // followed by an optimised flag.
        const int methods = version <= 31100 ? 15 : 17;
        for (int j = 0; j < 2; ++j) {
            for (int m = 0; m < methods; ++m) {
                // The four old values land in rows 0, 1, 3 and 4, so method 14's row 4 reads 40 +
                // 14 = 54 in both layouts.
                if (version <= 31100)
                    e.d(10 + m).d(20 + m).d(30 + m).d(40 + m);
                else
                    e.d(10 + m).d(20 + m).d(25 + m).d(30 + m).d(40 + m).d(45 + m);
                // Odd methods are flagged as optimised, so methods 13 and 15 read 1.
                e.i(m % 2);
            }
            e.i(methodAndSource[j].first).i(methodAndSource[j].second);
            const int32_t n = j == 0 ? 3 : 2;
            // Trade count n, order length n, range 0 to n - 1 and changed flag 1, then the order
            // from n - 1 down to 0, read back as {2, 1, 0} and {1, 0}.
            e.i(n).i(n).i(0).i(n - 1).i(1);
            for (int32_t k = n - 1; k >= 0; --k)
                e.i(k);
        }
        // The two trailing flags, of which the first is deactivateMemberCrossover.
        e.i(1).i(0);
        e.i(kSentinel);

        Portfolio pf;
        ASSERT_EQ(Load(pf, e.b, version), kDocumentRead);
        ASSERT_EQ(pf.settings.EntryCount(), 2);
        ExpectInStep(pf);
        EXPECT_EQ(pf.settings.GetFilePath(1), b);
        EXPECT_EQ(pf.settings.GetMethod(0), kPSFixedRisk);
        EXPECT_EQ(pf.settings.Member(1).method, kPSPercentEquity);
        EXPECT_EQ(pf.settings.Member(1).parameterSource, 2);
        EXPECT_EQ(pf.settings.displayMode, 1);
        EXPECT_EQ(pf.combined.analysis.startingEquity, 25000.0);
        const MSSettings& s = pf.settings.Member(0);
        EXPECT_EQ(s.parameters[0][14], 24.0);
        EXPECT_EQ(s.parameters[4][14], 54.0);
        EXPECT_EQ(s.optimised[13], 1);
        if (version <= 31100) {
            // Rows 2 and 5 and methods 15 and 16 keep their reset values.
            EXPECT_EQ(s.parameters[2][kPSFixedRatio], 1.0);
            EXPECT_EQ(s.parameters[2][4], 0.0);
            EXPECT_EQ(s.parameters[5][4], 0.0);
            EXPECT_EQ(s.parameters[0][15], 0.0);
            EXPECT_EQ(s.parameters[3][16], 0.0);
            EXPECT_EQ(s.optimised[15], 0);
        } else {
            // In the six-double layout row 2 holds 25 + m, and row 5 of method 16 holds 45 + 16 =
            // 61.
            EXPECT_EQ(s.parameters[2][kPSFixedRatio], 28.0);
            EXPECT_EQ(s.parameters[5][16], 61.0);
            EXPECT_EQ(s.optimised[15], 1);
        }
        EXPECT_EQ(OrderOf(pf.members[0].sequence), (std::vector<int32_t>{2, 1, 0}));
        EXPECT_EQ(OrderOf(pf.members[1].sequence), (std::vector<int32_t>{1, 0}));
        EXPECT_EQ(pf.deactivateMemberCrossover, 1);
    }
}

TEST_F(PortfolioFileTest, VersionsOutsideTheRangeAreRefused)
{
    // 29999 and 40001 lie just outside the accepted range of 30000 to 40000.
    for (int version : {29999, 40001, 20000}) {
        Portfolio pf;
        const std::vector<uint8_t> bytes = test::Bytes().i(0).ints(10).b;
        Archive ar = Archive::forLoading(bytes);
        ar.setObjectSchema(version);
        EXPECT_EQ(pf.Serialize(ar, BookPath()), kDocumentRefused) << version;
        // A refused version reads nothing at all.
        EXPECT_EQ(ar.position(), 0u);
    }
}

// ---- damaged and hostile files -----------------------------------------------------------

class HostilePortfolioTest : public PortfolioFileTest {
protected:
    void SetUp() override
    {
        PortfolioFileTest::SetUp();
        const std::string a = MakeMember("alpha", 3);
        const std::string b = MakeMember("beta", 2, 5);
        Portfolio pf;
        Build(pf, {a, b}, At("excluded.keq"));
        good_ = Store(pf);
        // Offsets of the records, from their own sizes.
        Archive ar = Archive::forStoring();
        ar.setObjectSchema(40000);
        // The combined record's size is measured by storing it alone; it follows the 4-byte member
        // count.
        pf.combined.Serialize(ar, BookPath());
        optDataAt_ = 4 + ar.bytes().size();
        // The optimisation record takes 372 bytes plus two int32, one per member method.
        settingsAt_ = optDataAt_ + 372 + 4 * 2;
        // The sequence blocks follow the settings block; beta's is last.
        betaBlockAt_ = good_.size() - 4 - 8 - (5 + 2) * 4;
    }

    // The unpatched save of alpha, an excluded file and beta, which each case copies and patches.
    std::vector<uint8_t> good_;
    size_t optDataAt_ = 0;
    size_t settingsAt_ = 0;
    size_t betaBlockAt_ = 0;
};

TEST_F(HostilePortfolioTest, DamagedCountsFailTheLoadAndLoadNoMember)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> patch;
    };
    // Each patch breaks one count, index or length. The method case writes 17, one past the last
    // method, into the first entry's method field, after the entry count and 17 records of six
    // doubles and a flag (52 bytes each).
    const std::vector<Case> cases = {
        {"huge member count", [](auto& b) { PutInt32(b, 0, 0x7FFFFFFF); }},
        {"negative member count", [](auto& b) { PutInt32(b, 0, -2); }},
        {"member count above the included files", [](auto& b) { PutInt32(b, 0, 3); }},
        {"member count below the included files", [](auto& b) { PutInt32(b, 0, 1); }},
        {"huge method count of the record",
         [this](auto& b) { PutInt32(b, optDataAt_ + 8, 0x40000000); }},
        {"huge settings entry count", [this](auto& b) { PutInt32(b, settingsAt_, 0x7FFFFFF0); }},
        {"negative settings entry count", [this](auto& b) { PutInt32(b, settingsAt_, -1); }},
        {"method out of range", [this](auto& b) { PutInt32(b, settingsAt_ + 4 + 17 * 52, 17); }},
        {"huge order length", [this](auto& b) { PutInt32(b, betaBlockAt_ + 4, 0x7FFFFFFF); }},
        {"file ends inside the member blocks",
         [this](auto& b) {
             // Cuts the file 6 bytes into beta's block, inside its second header int.
             b.erase(b.begin() + static_cast<std::ptrdiff_t>(betaBlockAt_ + 6), b.end());
         }},
        {"file ends inside the settings",
         [this](auto& b) {
             // Cuts the file 100 bytes into the settings.
             b.erase(b.begin() + static_cast<std::ptrdiff_t>(settingsAt_ + 100), b.end());
         }},
        {"file ends before the flags", [](auto& b) { b.erase(b.end() - 4 - 6, b.end()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good_;
        c.patch(bytes);
        Portfolio pf;
        // A damaged result skips the sentinel check in Load.
        EXPECT_EQ(Load(pf, bytes), kDocumentDamaged);
        ExpectInStep(pf);
        // No trades survive a damaged load, neither in the combined list nor in any member.
        EXPECT_EQ(pf.combined.sequence.tradeCount, 0);
        for (const MarketSystem& m : pf.members)
            EXPECT_EQ(m.sequence.tradeCount, 0);
        EXPECT_TRUE(MessageTexts().empty()); // the document's top level reports it
    }
}

TEST_F(HostilePortfolioTest, TruncatedInsideTheBlocksKeepsSettingsAndPaths)
{
    std::vector<uint8_t> bytes = good_;
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(betaBlockAt_ + 6), bytes.end());
    Portfolio pf;
    ASSERT_EQ(Load(pf, bytes), kDocumentDamaged);
    // What was read before the cut is kept: three settings entries including the excluded one,
    // their paths, and two members.
    EXPECT_EQ(pf.settings.EntryCount(), 3);
    EXPECT_EQ(pf.settings.GetFilePath(1), At("beta.keq"));
    EXPECT_EQ(pf.count, 2);
    EXPECT_EQ(pf.members.size(), 2u);
}

TEST_F(HostilePortfolioTest, OrderEntriesOutsideTheMemberFallBackToItsOwnOrder)
{
    std::vector<uint8_t> bytes = good_;
    // beta's two order entries become 1000 and -7, outside its two trades.
    PutInt32(bytes, betaBlockAt_ + 20, 1000);
    PutInt32(bytes, betaBlockAt_ + 24, -7);
    Portfolio pf;
    ASSERT_EQ(Load(pf, bytes), kDocumentRead);
    // The invalid stored order gives way to beta's file order instead of failing the load.
    EXPECT_EQ(OrderOf(pf.members[1].sequence), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(pf.combined.sequence.HasValidOrder());
    EXPECT_EQ(pf.combined.sequence.tradeCount, 5);
}

// A member document whose trade list claims two million trades, with no
// link to a file that could hold them and none stored.
std::vector<uint8_t> MemberClaimingTrades(const std::string& name)
{
    // The member's settings record, serialized on its own at schema 40000.
    Analysis a;
    a.Reset(false);
    a.startingEquity = 10000;
    Archive settings = Archive::forStoring();
    settings.setObjectSchema(40000);
    a.Serialize(settings);

    Bytes e;
    e.i(40000).i(0).str(name).append(settings.takeBytes());
    // The largest count the stored-trade limit allows, written for all three counts while no
    // trades follow.
    const int32_t n = Sequence::kMaxStoredTrades;
    e.i(n).i(n).i(n).i(0).i(0).i(-1).i(0).i(0).i(0); // counts, empty range, flags
    e.i(0).str("x").i(0).d(0).ints(8).i(0);          // not linked, empty layout
    e.i(1033).i(1033);
    // A chart format record and a closing int32 end the document.
    e.append(test::ChartFormatBytes(name, 1)).i(0);
    return e.b;
}

TEST_F(PortfolioFileTest, MembersClaimingHugeListsCostNoMemory)
{
    const std::string a = At("alpha.keq");
    const std::string b = At("beta.keq");
    WriteFile(a, MemberClaimingTrades("alpha"));
    WriteFile(b, MemberClaimingTrades("beta"));
    Portfolio source;
    source.SetMarketSystems(2, 0, {a, b}, {1, 1});
    std::string failed;
    // Initialisation must accept the members even though nothing backs their counts.
    ASSERT_EQ(source.InitMarketSystems(failed), 1) << failed;
    const std::vector<uint8_t> bytes = Store(source);

    Portfolio pf;
    int32_t result = kDocumentDamaged;
#ifdef KEQ_COUNT_ALLOCATIONS
    // Counting covers the load only, and the bound of 64 << 20 bytes is 64 MiB.
    test::gAllocatedBytes = 0;
    test::gCountAllocations = true;
#endif
    result = Load(pf, bytes);
#ifdef KEQ_COUNT_ALLOCATIONS
    test::gCountAllocations = false;
    EXPECT_LT(test::gAllocatedBytes.load(), 64LL << 20);
#endif
    EXPECT_EQ(result, kDocumentRead);
    ExpectInStep(pf);
    // Nothing is reserved for trades: the combined capacity is 0 and each member's list is empty.
    EXPECT_EQ(pf.combined.sequence.tradeCount, 0);
    EXPECT_EQ(pf.combined.sequence.capacity, 0);
    for (const MarketSystem& m : pf.members) {
        EXPECT_EQ(m.sequence.tradeCount, 0);
        EXPECT_TRUE(m.sequence.trades.empty());
    }
}

TEST_F(HostilePortfolioTest, OldFileWithAnotherNumberOfPathsIsDamaged)
{
    const std::string a = At("alpha.keq");
    Bytes e;
    // Two members are claimed, but the 16-bit path count says one.
    e.i(2).append(OldCombinedBytes(35000)).append(OldOptDataBytes(35000, 0));
    e.u16(1).str(a);
    // Padding makes the load fail on the count mismatch, not on a short file.
    e.zeros(2000);
    Portfolio pf;
    EXPECT_EQ(Load(pf, e.b, 35000), kDocumentDamaged);
    ExpectInStep(pf);
}

} // namespace
} // namespace keq
