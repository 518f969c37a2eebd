// The Portfolio Setup sheet without its window: the member list, the
// member-file reader, the kept trade range, and Apply/Cancel over several
// Applies on portfolios of real member documents.
#include <gtest/gtest.h>

#include "dialogs/core/member_file.h"
#include "dialogs/core/port_setup_values.h"
#include "portfolio/member_documents.h"
#include "portfolio/portfolio.h"
#include "trades/shared_functions.h"

namespace keq::dlg {
namespace {

TEST(PortFileList, AddsOnlyMemberFilesTrimmedAndCounted)
{
    std::vector<PortFile> rows{{"/p/old.keq", "", 0, 0}};
    int32_t count = 0;
    const int added = AddMemberFiles(
        rows, count,
        {"/p/a.keq", "  /p/b.KEQ ", "/p/c.txt", "/p/d.keqport", "/p/x.bkeq", "/p/a.keq"});
    EXPECT_EQ(added, 4);
    EXPECT_EQ(count, 4);
    ASSERT_EQ(rows.size(), 5u);
    // The spaces around the path are trimmed, but the upper-case extension is kept as it was
    // typed.
    EXPECT_EQ(rows[2].path, "/p/b.KEQ");
    EXPECT_EQ(rows[4].path, "/p/a.keq") << "a file already listed is added again";
    for (std::size_t k = 1; k < rows.size(); ++k)
        EXPECT_EQ(rows[k].included, 1);
}

TEST(PortFileList, RemovesAndTogglesKeepTheCountTrue)
{
    // Three rows are included, which matches count 3. Removing rows 1 and 2 takes away one
    // included row and one excluded row, so count falls to 2.
    std::vector<PortFile> rows{{"1.keq", "", 1, 0},
                               {"2.keq", "", 1, 0},
                               {"3.keq", "", 0, 0},
                               {"4.keq", "", 1, 0},
                               {"5.keq", "", 0, 0}};
    int32_t count = 3;
    RemoveMemberFiles(rows, count, {1, 2});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].path, "4.keq");
    EXPECT_EQ(count, 2);
    // Each toggle flips included and moves count by one in the matching direction; an index past
    // the end changes nothing.
    ToggleMemberIncluded(rows, count, 0);
    EXPECT_EQ(rows[0].included, 0);
    EXPECT_EQ(count, 1);
    ToggleMemberIncluded(rows, count, 0);
    EXPECT_EQ(count, 2);
    ToggleMemberIncluded(rows, count, 7); // no such entry
    EXPECT_EQ(count, 2);
}

TEST(PortFileList, NamesAndFoldersSplitOnEitherSeparator)
{
    // Either a backslash or a slash ends the folder part, and the folder keeps its trailing
    // separator. A bare name gives an empty folder.
    EXPECT_EQ(GetFileName("C:\\Systems\\es.keq"), "es.keq");
    EXPECT_EQ(GetFolderPath("C:\\Systems\\es.keq"), "C:\\Systems\\");
    EXPECT_EQ(GetFileName("/home/t/nq.keq"), "nq.keq");
    EXPECT_EQ(GetFolderPath("/home/t/nq.keq"), "/home/t/");
    EXPECT_EQ(GetFileName("plain.keq"), "plain.keq");
    EXPECT_EQ(GetFolderPath("plain.keq"), "");
}

// Exit dates on whole days, some shared, one invalid.
MarketSystem DatedSystem(const std::vector<double>& exitDays)
{
    MarketSystem ms;
    ms.Reset(1, 0, 0, 1, 0, 0);
    const auto n = static_cast<int32_t>(exitDays.size());
    ms.sequence.Resize(0, 0, n);
    // Each trade uses the same day for both of its dates. A negative day marks a trade whose exit
    // date is then made invalid.
    for (int32_t i = 0; i < n; ++i) {
        ms.sequence.AddTrade(10, 1, 0, 0, 100, 1, OleDate(exitDays[i]), 0, 0, OleDate(exitDays[i]),
                             0, 0, 1, "ES", 0, 1, 0);
        if (exitDays[i] < 0)
            ms.sequence.trades[i].exitDate = OleDate::invalid();
    }
    ms.sequence.chronological = 1;
    ms.Reset(0, 1, 1, 0, 1, n);
    return ms;
}

TEST(KeptRange, NearestExitDaysFirstOfEqualsAtTheStartLastAtTheEnd)
{
    // Trade 3 has no valid exit date. Days 45005.9 and 45005.2 are out of order, yet both fall on
    // day 45005.
    const MarketSystem ms = DatedSystem({45000.2, 45001.5, 45001.7, -1, 45003.1, 45005.9, 45005.2});
    TradeRangeAtOpening r;
    r.tradeCount = 7;
    r.first = 2;
    r.last = 6;
    r.firstGiven = r.lastGiven = true;
    r.start = OleDate(45001.9); // day 45001: trades 1 and 2, the first wins
    r.end = OleDate(45005.0);   // day 45005: trades 5 and 6, the last wins
    const KeptRange k = FindKeptRange(ms, r);
    // The kept range is given as zero-based trade indexes, while first and last count from 1: here
    // 1 to 7 covers all seven trades.
    EXPECT_EQ(k.start, 1);
    EXPECT_EQ(k.end, 6);
    // Dates beyond all the trades settle on the first and last trades, 0 and 6.
    r.start = OleDate(44990.0);
    r.end = OleDate(45100.0);
    EXPECT_EQ(FindKeptRange(ms, r).start, 0);
    EXPECT_EQ(FindKeptRange(ms, r).end, 6);
    // First 2 and last 6 leave trades outside the range, so it needs keeping. A range of 1 to 7
    // does not, and neither does one whose last field was not given.
    EXPECT_TRUE(RangeNeedsKeeping(ms, r));
    r.first = 1;
    r.last = 7;
    EXPECT_FALSE(RangeNeedsKeeping(ms, r)) << "the range covered all trades";
    r.last = 5;
    r.lastGiven = false;
    EXPECT_FALSE(RangeNeedsKeeping(ms, r)) << "the last field held no number";
}

TEST(KeptRange, CaptureTakesExitDatesOrNowOutsideTheTrades)
{
    const MarketSystem ms = DatedSystem({45000.5, 45002.5, 45004.5});
    const OleDate now(46000.0);
    // first 2 takes the exit day of the second trade, 45002.5. last 9 lies past the three trades
    // and takes now instead.
    const TradeRangeAtOpening r = CaptureTradeRange(ms, 2, true, 9, true, now);
    EXPECT_EQ(r.tradeCount, 3);
    EXPECT_DOUBLE_EQ(r.start.value(), 45002.5);
    EXPECT_DOUBLE_EQ(r.end.value(), 46000.0);
    const TradeRangeAtOpening none = CaptureTradeRange(ms, 0, false, 0, false, now);
    // With neither field given, the start date stays 0.
    EXPECT_DOUBLE_EQ(none.start.value(), 0.0);
}

class PortSetupApplyTest : public test::MemberDocumentsTest {
protected:
    // a and b start with equity 10000 and 25000, and the portfolio with 50000. c is written but is
    // not a member, so tests can add it. backup is copied once setup is complete.
    void SetUp() override
    {
        test::MemberDocumentsTest::SetUp();
        a = MakeMember("a", 10, 0, 2, "", 1,
                       [](MarketSystem& ms) { ms.analysis.startingEquity = 10000; });
        b = MakeMember("b", 8, 1, 2, "Bonds", 0,
                       [](MarketSystem& ms) { ms.analysis.startingEquity = 25000; });
        c = MakeMember("c", 5, 3, 3);
        pf.SetMarketSystems(2, 0, {a, b}, {1, 1});
        std::string failed;
        ASSERT_EQ(pf.InitMarketSystems(failed), 1);
        pf.combined.analysis.startingEquity = 50000;
        backup.CopyFrom(pf);
    }
    std::string a, b, c;
    Portfolio pf;
    Portfolio backup;
    PortSetupMarks marks;
    TradeRangeAtOpening range; // all trades: nothing to keep
};

TEST_F(PortSetupApplyTest, UnchangedValuesWriteNothingAndPostNothing)
{
    PortSetupValues v = LoadPortSetupValues(pf);
    // Marking the members page shown makes Apply read the list, which still matches the portfolio,
    // so nothing is marked or posted.
    v.membersPageShown = true;
    const PortApplyEffects fx = ApplyPortSetup(v, pf, marks, range, false);
    EXPECT_FALSE(marks.changed);
    EXPECT_FALSE(fx.post);
    EXPECT_FALSE(fx.recalculationNeeded);
}

TEST_F(PortSetupApplyTest, LocaleOnlyRefreshesWithoutRecalculation)
{
    PortSetupValues v = LoadPortSetupValues(pf);
    // A changed locale alone asks for a post but not a recalculation, and Cancel copies the locale
    // back from backup.
    v.accountLcid = kLcidGerman;
    const PortApplyEffects fx = ApplyPortSetup(v, pf, marks, range, false);
    EXPECT_TRUE(fx.post);
    EXPECT_FALSE(fx.recalculationNeeded);
    EXPECT_EQ(pf.combined.accountLcid, kLcidGerman);
    const PortCancelEffects cancel = CancelPortSetup(marks, backup, pf, range);
    EXPECT_EQ(pf.combined.accountLcid, backup.combined.accountLcid);
    EXPECT_TRUE(cancel.updateViews);
}

// The backup is a copy made when the sheet opened, and a copy carries no
// run: a Cancel after an Apply that asked for none still runs the restored
// portfolio, which gives back its maps and curve.
TEST_F(PortSetupApplyTest, CancelWithoutRecalculationRunsTheRestoredPortfolio)
{
    int32_t error = 0;
    pf.Simulate(error);
    ASSERT_EQ(error, 0);
    ASSERT_FALSE(pf.memberOfTrade.empty());
    backup.CopyFrom(pf);
    // The trade maps, point count and last equity of the first run, to be compared with the run
    // after Cancel.
    const std::vector<int32_t> members = pf.memberOfTrade, positions = pf.positionInMember;
    const int32_t points = pf.combined.pointCount;
    const double last = pf.combined.GetEquityAt(points - 1);

    PortSetupValues v = LoadPortSetupValues(pf);
    v.accountLcid = kLcidGerman;
    ASSERT_FALSE(ApplyPortSetup(v, pf, marks, range, false).recalculationNeeded);
    const PortCancelEffects cancel = CancelPortSetup(marks, backup, pf, range);
    EXPECT_EQ(pf.combined.accountLcid, backup.combined.accountLcid);
    EXPECT_TRUE(cancel.recalculationNeeded);
    EXPECT_TRUE(cancel.updateViews);
    // Running the restored portfolio must rebuild the same trade-to-member maps, point count and
    // final equity as before the Apply.
    pf.Simulate(error);
    EXPECT_EQ(pf.memberOfTrade, members);
    EXPECT_EQ(pf.positionInMember, positions);
    ASSERT_EQ(pf.combined.pointCount, points);
    EXPECT_DOUBLE_EQ(pf.combined.GetEquityAt(points - 1), last);
}

TEST_F(PortSetupApplyTest, ZeroStartingEquityTakesTheLargestMembers)
{
    PortSetupValues v = LoadPortSetupValues(pf);
    // A starting equity of 0 is replaced by the largest member's, 25000 from b rather than a's
    // 10000. This call, with its last argument true, also reports setBusy and leaves busy at 1.
    v.startingEquity = 0;
    const PortApplyEffects fx = ApplyPortSetup(v, pf, marks, range, true);
    EXPECT_TRUE(fx.recalculationNeeded);
    EXPECT_EQ(pf.combined.analysis.startingEquity, 25000);
    EXPECT_TRUE(fx.setBusy);
    EXPECT_EQ(pf.combined.busy.load(), 1);
}

TEST_F(PortSetupApplyTest, NewMemberThenEmptyApplyThenCancelRestoresAndRecalculates)
{
    PortSetupValues v = LoadPortSetupValues(pf);
    v.membersPageShown = true;
    // Adding c while the page is shown gives three included rows, so the first Apply loads c and
    // needs a recalculation.
    AddMemberFiles(v.rows, v.includedCount, {c});
    const PortApplyEffects first = ApplyPortSetup(v, pf, marks, range, false);
    EXPECT_TRUE(first.recalculationNeeded);
    EXPECT_EQ(pf.count, 3);
    // Repeating the Apply finds nothing new and clears marks.recalculate. Cancel must still
    // recalculate, because the members changed on the first Apply.
    const PortApplyEffects second = ApplyPortSetup(v, pf, marks, range, false);
    EXPECT_FALSE(second.recalculationNeeded);
    EXPECT_FALSE(marks.recalculate);

    const PortCancelEffects cancel = CancelPortSetup(marks, backup, pf, range);
    EXPECT_EQ(pf.count, 2);
    EXPECT_TRUE(cancel.recalculationNeeded) << "the first Apply's recalculation must be undone";
    EXPECT_TRUE(cancel.updateViews);
}

TEST_F(PortSetupApplyTest, AnExcludedNewFileLeavesTheMembersAlone)
{
    PortSetupValues v = LoadPortSetupValues(pf);
    v.membersPageShown = true;
    AddMemberFiles(v.rows, v.includedCount, {c});
    // Row 2 is c. Excluding it leaves the included rows equal to the old members, so the settings
    // keep two entries and nothing is marked changed.
    ToggleMemberIncluded(v.rows, v.includedCount, 2);
    ApplyPortSetup(v, pf, marks, range, false);
    EXPECT_EQ(pf.settings.EntryCount(), 2);
    EXPECT_FALSE(marks.changed);
}

TEST_F(PortSetupApplyTest, AMemberPageNeverShownKeepsTheList)
{
    PortSetupValues v = LoadPortSetupValues(pf);
    AddMemberFiles(v.rows, v.includedCount, {c});
    // membersPageShown stays false, so the added row is ignored and the portfolio keeps two
    // members.
    ApplyPortSetup(v, pf, marks, range, false);
    EXPECT_EQ(pf.count, 2);
}

TEST_F(PortSetupApplyTest, AnIntervalStoredAsInvalidIsKeptUntilAFieldChanges)
{
    // Too long for a span: stored invalid, as typed into the hours field.
    pf.combined.autoReload = 1;
    // 2147483647 hours, written in days, makes a span whose stored length survives while isValid
    // reports false.
    pf.combined.reloadDays = OleDateSpan(2147483647.0 / 24.0);
    ASSERT_FALSE(pf.combined.reloadDays.isValid());
    struct Case {
        const char* name;
        bool readBack; // the page was shown and read back with these numbers
        int32_t hours, minutes, seconds;
        bool kept;
    };
    const Case cases[] = {
        {"page never shown", false, 0, 0, 0, true},
        {"page shown, zeros left alone", true, 0, 0, 0, true},
        {"an hour typed", true, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortSetupMarks m;
        PortSetupValues v = LoadPortSetupValues(pf);
        // An invalid interval loads into the fields as zero hours.
        EXPECT_EQ(v.reload.hours, 0);
        if (c.readBack)
            v.reload = ReadBackReloadFields(v.reload, c.hours, c.minutes, c.seconds);
        // Zeros read back equal what was loaded, so the invalid span keeps its full length with no
        // timer restart and no post. Typing 1 hour replaces it with a valid span of 1/24 day and
        // restarts the timer.
        const PortApplyEffects fx = ApplyPortSetup(v, pf, m, range, false);
        if (c.kept) {
            EXPECT_FALSE(pf.combined.reloadDays.isValid());
            EXPECT_DOUBLE_EQ(pf.combined.reloadDays.totalDays(), 2147483647.0 / 24.0);
            EXPECT_FALSE(m.changed);
            EXPECT_FALSE(fx.restartReloadTimer);
            EXPECT_FALSE(fx.post);
        } else {
            EXPECT_TRUE(pf.combined.reloadDays.isValid());
            EXPECT_DOUBLE_EQ(pf.combined.reloadDays.totalDays(), 1.0 / 24.0);
            EXPECT_TRUE(m.changed);
            EXPECT_TRUE(fx.restartReloadTimer);
        }
    }
}

TEST_F(PortSetupApplyTest, MemberFilesAreReadForTheirDescriptions)
{
    // b's stored description Bonds comes back, while a's automatic title gives an empty
    // description. Three bytes count as damaged and 4000 bytes of text are not read as a member. A
    // missing file and an empty name are both unreadable.
    const MemberFileInfo bInfo = ReadMemberFileInfo(b);
    EXPECT_EQ(bInfo.status, MemberFileStatus::Read);
    EXPECT_EQ(bInfo.description, "Bonds");
    EXPECT_EQ(ReadMemberFileInfo(a).description, "") << "an automatic title is no description";
    const std::string junk = At("junk.keq");
    WriteFile(junk, {1, 2, 3});
    EXPECT_EQ(ReadMemberFileInfo(junk).status, MemberFileStatus::Damaged);
    const std::string text = At("text.keq");
    WriteFile(text, std::vector<uint8_t>(4000, 'x'));
    EXPECT_NE(ReadMemberFileInfo(text).status, MemberFileStatus::Read);
    EXPECT_EQ(ReadMemberFileInfo(At("missing.keq")).status, MemberFileStatus::Unreadable);
    EXPECT_EQ(ReadMemberFileInfo(At("")).status, MemberFileStatus::Unreadable);
}

} // namespace
} // namespace keq::dlg
