/*
 * Tests how a Portfolio reads its member documents and what it builds from them. Each test first
 * defines members with SetMarketSystems, directly or through Define, before calling
 * InitMarketSystems or LoadMarketSystems. The tests then check each member's trade sequence, the
 * date-merged combined list, the first unopenable path returned through the out parameter, and the
 * messages shown for unreadable contents. Other tests cover restoring saved trade orders, default
 * position-sizing parameters, starting equity, member set comparison, relocating moved files and
 * the chart trade range of selected members.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "member_documents.h"
#include "portfolio/portfolio.h"

namespace keq {
namespace {

using test::OrderOf;
namespace fs = std::filesystem;

// Returns first, first+1, ... with n entries, for example Range(2, 3) is {2, 3, 4}; a negative n
// yields an empty vector instead of a huge size from the cast.
std::vector<int32_t> Range(int32_t first, int32_t n)
{
    std::vector<int32_t> v(static_cast<size_t>(std::max(n, 0)));
    std::iota(v.begin(), v.end(), first);
    return v;
}

// Builds a SavedMemberOrder field by field, so a case can carry deliberately inconsistent values
// such as INT32_MIN counts or an order shorter than orderLength.
SavedMemberOrder Saved(int32_t tradeCount, int32_t orderLength, int32_t first, int32_t last,
                       int32_t orderChanged, std::vector<int32_t> order)
{
    SavedMemberOrder s;
    s.tradeCount = tradeCount;
    s.orderLength = orderLength;
    s.first = first;
    s.last = last;
    s.orderChanged = orderChanged;
    s.order = std::move(order);
    return s;
}

// Reversed(4) is {3, 2, 1, 0}, a saved order that differs from the identity order the loader
// otherwise builds.
std::vector<int32_t> Reversed(int32_t n)
{
    std::vector<int32_t> v = Range(0, n);
    std::reverse(v.begin(), v.end());
    return v;
}

// The base fixture supplies MakeMember, At, WriteFile, MessageTexts and prompts_ used below.
class LoadMembersTest : public test::MemberDocumentsTest {
protected:
    // A portfolio of the given files, all included, members not yet read.
    void Define(Portfolio& pf, const std::vector<std::string>& paths)
    {
        // Every path gets an included flag of 1, and the member count equals the number of paths.
        pf.SetMarketSystems(static_cast<int32_t>(paths.size()), 0, paths,
                            std::vector<int32_t>(paths.size(), 1));
    }

    // Checks that each trade carries its member's slot in the portfolio, even when an earlier
    // member failed to load and holds no trades.
    static void ExpectMemberIndexes(const MarketSystem& ms, int32_t j)
    {
        for (int32_t i = 0; i < ms.sequence.tradeCount; ++i)
            EXPECT_EQ(ms.sequence.trades[i].memberIndex, j);
    }
};

// A missing file does not stop the later files from being read, and the reported path is the first
// missing one, not the last.
TEST_F(LoadMembersTest, InitReadsEveryFileAndNamesTheFirstMissingOne)
{
    const std::string a = MakeMember("alpha", 4, 0, 2, "Alpha breakout", 0);
    const std::string missing = At("gone.keq");
    const std::string b = MakeMember("beta", 3, 1, 2, "ignored title", 1);
    const std::string alsoMissing = At("gone too.keq");

    Portfolio pf;
    Define(pf, {a, missing, b, alsoMissing});
    std::string failed;
    // The result is 0 as soon as any member fails, even though the other members still load.
    EXPECT_EQ(pf.InitMarketSystems(failed), 0);
    EXPECT_EQ(failed, missing);
    EXPECT_TRUE(MessageTexts().empty()); // the caller shows the failure

    EXPECT_EQ(pf.members[0].sequence.tradeCount, 4);
    EXPECT_EQ(pf.members[0].name, "Alpha breakout");
    ExpectMemberIndexes(pf.members[0], 0);
    EXPECT_EQ(pf.members[1].sequence.tradeCount, 0);
    EXPECT_EQ(pf.members[2].sequence.tradeCount, 3);
    EXPECT_EQ(pf.members[2].name, ""); // an automatic title is no name
    ExpectMemberIndexes(pf.members[2], 2);
    EXPECT_EQ(pf.members[0].mcHighCurve.size(), 0u);

    // Identity orders over every trade; the combined list merges by date.
    EXPECT_EQ(OrderOf(pf.members[0].sequence), Range(0, 4));
    // The test expects one more point than trades: 5 for alpha's 4 trades.
    EXPECT_EQ(pf.members[0].pointCount, 5);
    ASSERT_EQ(pf.combined.sequence.tradeCount, 7);
    std::vector<int32_t> memberOf;
    for (const Trade& t : pf.combined.sequence.trades)
        memberOf.push_back(t.memberIndex);
    // The missing member 1 contributes nothing; alpha's 4 and beta's 3 trades interleave by date,
    // so members alternate starting and ending with alpha.
    EXPECT_EQ(memberOf, (std::vector<int32_t>{0, 2, 0, 2, 0, 2, 0}));
    EXPECT_EQ(pf.combined.isCombined, 1);
}

TEST_F(LoadMembersTest, LoadRestoresSavedOrdersAndReportsTheFirstMissingFile)
{
    const std::string a = MakeMember("alpha", 4, 0, 2);
    const std::string missing = At("gone.keq");
    const std::string b = MakeMember("beta", 3, 1, 2);

    Portfolio pf;
    Define(pf, {a, missing, b});
    std::vector<SavedMemberOrder> saved(3);
    // Fields are tradeCount, orderLength, first, last, orderChanged, order, as in Saved; member 0
    // gets a reversed order flagged as changed, and the entry for the missing file is unused.
    saved[0] = {4, 4, 0, 3, 1, {3, 2, 1, 0}};
    saved[1] = {5, 5, 0, 4, 0, Range(0, 5)};
    saved[2] = {3, 3, 0, 2, 0, {0, 1, 2}};
    std::string failed;
    EXPECT_EQ(pf.LoadMarketSystems(saved, failed), 0);
    EXPECT_EQ(failed, missing);

    EXPECT_EQ(OrderOf(pf.members[0].sequence), (std::vector<int32_t>{3, 2, 1, 0}));
    EXPECT_EQ(pf.members[0].sequence.orderChanged, 1);
    ExpectMemberIndexes(pf.members[0], 0);
    ExpectMemberIndexes(pf.members[2], 2);
    EXPECT_EQ(pf.members[1].sequence.tradeCount, 0);
    // The combined slots of member 0 (0, 2, 4, 6) take its trades reversed.
    ASSERT_EQ(pf.combined.sequence.orderLength, 7);
    // Member 0 fills combined slots 0, 2, 4, 6 and its order {3, 2, 1, 0} puts slot 6 first, 4
    // third, 2 fifth and 0 last; member 2's identity order keeps 1, 3, 5 in place, giving {6, 1,
    // 4, 3, 2, 5, 0}.
    EXPECT_EQ(OrderOf(pf.combined.sequence), (std::vector<int32_t>{6, 1, 4, 3, 2, 5, 0}));
}

TEST_F(LoadMembersTest, SavedOrdersFollowTheFile)
{
    // One saved order against a file of fileTrades trades, with the order, range and changed flag
    // the member must end with.
    struct Case {
        const char* name;
        int fileTrades;
        SavedMemberOrder saved;
        std::vector<int32_t> order;
        int32_t first, last;
        int32_t orderChanged;
    };
    const std::vector<int32_t> reversed10 = Reversed(10);
    std::vector<int32_t> extended = reversed10;
    extended.insert(extended.end(), {10, 11});
    const std::vector<int32_t> middle = {9, 2, 3, 4, 5, 6, 7, 8};
    std::vector<int32_t> middleExtended = middle;
    middleExtended.insert(middleExtended.end(), {10, 11});
    const std::vector<int32_t> head = {7, 6, 5, 4, 3, 2, 1, 0};
    // A saved order is kept only when the file still has at least the saved trade count and the
    // entries form a clean permutation of the range. A range ending on the old last trade is
    // extended with the new trades 10 and 11; one ending earlier, at 7, stays as it was. Any other
    // case falls back to the identity order over the whole file with orderChanged 0.
    const std::vector<Case> cases = {
        {"grown file extends the order", 12, Saved(10, 10, 0, 9, 1, reversed10), extended, 0, 11,
         1},
        {"grown file extends a later range", 12, Saved(10, 8, 2, 9, 1, middle), middleExtended, 2,
         11, 1},
        {"range short of the end stays", 12, Saved(10, 8, 0, 7, 1, head), head, 0, 7, 1},
        {"same file keeps the saved order", 10, Saved(10, 10, 0, 9, 1, reversed10), reversed10, 0,
         9, 1},
        // The file lost trades: the member's own document decides.
        {"shrunk file keeps its own order", 9, Saved(10, 10, 0, 9, 1, reversed10), Range(0, 9), 0,
         8, 0},
        // Damaged saved values never reach the trade list.
        {"entry outside the range", 10, Saved(10, 10, 0, 9, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 42}),
         Range(0, 10), 0, 9, 0},
        {"repeated entry", 10, Saved(10, 10, 0, 9, 1, {0, 0, 2, 3, 4, 5, 6, 7, 8, 9}), Range(0, 10),
         0, 9, 0},
        {"length beyond the entries", 10, Saved(10, 10, 0, 9, 1, {1, 0}), Range(0, 10), 0, 9, 0},
        {"negative first", 12, Saved(10, 10, -5, 9, 1, reversed10), Range(0, 12), 0, 11, 0},
        {"first beyond the file", 12, Saved(10, 0, 40, 9, 1, {}), Range(0, 12), 0, 11, 0},
        {"negative length", 10, Saved(10, -3, 0, 9, 1, {}), Range(0, 10), 0, 9, 0},
        // Counts at the ends of the int range are no arithmetic.
        {"lowest trade count", 10, Saved(INT32_MIN, 10, 0, 9, 1, reversed10), Range(0, 10), 0, 9,
         0},
        {"lowest last", 10, Saved(10, 10, 0, INT32_MIN, 1, reversed10), Range(0, 10), 0, 9, 0},
        {"highest first", 12, Saved(10, 0, INT32_MAX, 9, 1, {}), Range(0, 12), 0, 11, 0},
        {"highest count", 12, Saved(INT32_MAX, 10, 0, INT32_MAX - 1, 1, reversed10), Range(0, 12),
         0, 11, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string doc = MakeMember("one", c.fileTrades);
        Portfolio pf;
        Define(pf, {doc});
        std::vector<SavedMemberOrder> saved = {c.saved};
        std::string failed;
        // Each case reads its single file, so loading reports success even when the saved values
        // are rejected.
        ASSERT_EQ(pf.LoadMarketSystems(saved, failed), 1);
        const Sequence& s = pf.members[0].sequence;
        EXPECT_EQ(OrderOf(s), c.order);
        EXPECT_EQ(s.firstIndex, c.first);
        EXPECT_EQ(s.lastIndex, c.last);
        EXPECT_EQ(s.orderChanged, c.orderChanged);
        // Even damaged saved values must leave both the member and the combined list with a valid
        // order.
        EXPECT_TRUE(s.HasValidOrder());
        EXPECT_TRUE(pf.combined.sequence.HasValidOrder());
        // With one member the combined order covers exactly that member's range.
        EXPECT_EQ(pf.combined.sequence.orderLength, s.orderLength);
    }
}

// LoadMarketSystems writes an extended order back into the caller's saved values.
TEST_F(LoadMembersTest, GrownOrderReplacesTheSavedOne)
{
    const std::string doc = MakeMember("one", 12);
    Portfolio pf;
    Define(pf, {doc});
    std::vector<SavedMemberOrder> saved = {{10, 8, 2, 9, 0, Range(2, 8)}};
    std::string failed;
    pf.LoadMarketSystems(saved, failed);
    // The saved range 2..9 of a 10-trade file becomes 2..11 once the file holds 12 trades: length
    // 8 grows to 10, last 9 to 11.
    EXPECT_EQ(saved[0].orderLength, 10);
    EXPECT_EQ(saved[0].last, 11);
    EXPECT_EQ(saved[0].order, Range(2, 10));
}

TEST_F(LoadMembersTest, DamagedAndForeignDocumentsAreReportedAndLeaveTheRestLoaded)
{
    const std::string good = MakeMember("good", 3);
    const std::string truncated = MakeMember("truncated", 3);
    {
        std::ifstream in(truncated, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // Keeps only the first 60 bytes, so the document ends partway through.
        bytes.resize(60);
        WriteFile(truncated, bytes);
    }
    const std::string future = At("future.keq");
    // A file of integers that the reader rejects with the incompatible version message, the second
    // one expected below.
    WriteFile(future, test::Bytes().i(50000).ints(40).b);
    const std::string empty = At("empty.keq");
    WriteFile(empty, {});
    const std::string folder = At("folder.keq");
    fs::create_directory(folder);

    Portfolio pf;
    Define(pf, {truncated, future, empty, good, folder});
    std::string failed;
    EXPECT_EQ(pf.InitMarketSystems(failed), 0);
    // Unreadable contents produce a message but do not set failed; only the folder, which cannot
    // be opened, is named, and the result is still 0.
    EXPECT_EQ(failed, folder); // a folder cannot be opened as a document
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Data not read. Incompatible file contents.",
                                        "Data not read. Incompatible file or version.",
                                        "Data not read. Incompatible file contents."}));
    EXPECT_EQ(pf.members[3].sequence.tradeCount, 3);
    ExpectMemberIndexes(pf.members[3], 3);
    // Only the good member's trades reach the combined list.
    EXPECT_EQ(pf.combined.sequence.tradeCount, 3);
    for (int j : {0, 1, 2, 4})
        EXPECT_EQ(pf.members[j].sequence.tradeCount, 0) << j;
}

TEST_F(LoadMembersTest, ReloadKeepsAMemberWhoseFileWentMissing)
{
    const std::string a = MakeMember("alpha", 4);
    const std::string b = MakeMember("beta", 3, 10);
    Portfolio pf;
    Define(pf, {a, b});
    std::string failed;
    ASSERT_EQ(pf.InitMarketSystems(failed), 1);

    // The reload command's saved values and an emptied combined list.
    std::vector<SavedMemberOrder> saved;
    for (const MarketSystem& m : pf.members) {
        const Sequence& s = m.sequence;
        saved.push_back(
            {s.tradeCount, s.orderLength, s.firstIndex, s.lastIndex, s.orderChanged, OrderOf(s)});
    }
    // Empties the combined list the way the reload command does before loading again.
    pf.combined.Reset(1, 0, 0, 0, 1, 0);
    pf.combined.isCombined = 1;
    fs::remove(b);
    EXPECT_EQ(pf.LoadMarketSystems(saved, failed), 0);
    EXPECT_EQ(failed, b);
    // The member whose file vanished keeps the trades read earlier, yet the combined list holds
    // only alpha's 4.
    EXPECT_EQ(pf.members[1].sequence.tradeCount, 3); // as it was
    EXPECT_EQ(pf.combined.sequence.tradeCount, 4);   // but its trades are not combined
}

TEST_F(LoadMembersTest, DefaultParametersComeFromTheMemberDocument)
{
    const std::string doc = MakeMember("one", 5, 0, 1, "", 1, [](MarketSystem& ms) {
        ms.analysis.psMethod = kPSFixedRatio;
        ms.analysis.riskPercent = 3.5;
        ms.analysis.ratioDelta = 2500.0;
        ms.analysis.ratioInitialSize = 2;
        ms.analysis.ratioDecreaseFraction = 0.5;
        ms.analysis.fixedUnits = 3;
        ms.analysis.kellyF = 12.0;
        ms.analysis.optimalF = 21.0;
        ms.analysis.startingEquity = 40000.0;
    });
    Portfolio pf;
    Define(pf, {doc});
    MSSettings& e = pf.settings.settings[0];
    // Nonzero and NaN entries survive, a zero entry is filled from the document, and the Kelly
    // entry is replaced even though it is nonzero.
    e.parameters[0][kPSFixedAmount] = 1.5;                                       // kept
    e.parameters[0][kPSFixedRisk] = 0.0;                                         // filled
    e.parameters[0][kPSMarginTarget] = std::numeric_limits<double>::quiet_NaN(); // kept
    e.parameters[0][kPSKellyFormula] = 99.0;                                     // overwritten
    e.parameters[0][kPSNone] = -1.0; // no parameter: kept
    std::string failed;
    ASSERT_EQ(pf.InitMarketSystems(failed), 1);

    // With no method chosen, the method and the parameter source come from the member document.
    EXPECT_EQ(e.method, kPSFixedRatio);
    EXPECT_EQ(e.parameterSource, kPSSourceMarketSystem);
    EXPECT_EQ(e.parameters[0][kPSFixedAmount], 1.5);
    EXPECT_EQ(e.parameters[0][kPSFixedRisk], 3.5);
    EXPECT_TRUE(std::isnan(e.parameters[0][kPSMarginTarget]));
    EXPECT_EQ(e.parameters[0][kPSFixedSize], 3.0);
    EXPECT_EQ(e.parameters[0][kPSFixedRatio], 2500.0);
    // Rows 1 and 3 hold further document values: the initial ratio size 2, and the Kelly and
    // optimal f values repeated.
    EXPECT_EQ(e.parameters[1][kPSFixedRatio], 2.0);
    // User parameter 3 of Fixed Ratio starts at 1.0, which is above 0.
    EXPECT_EQ(e.parameters[2][kPSFixedRatio], 1.0);
    EXPECT_EQ(e.parameters[0][kPSKellyFormula], 12.0);
    EXPECT_EQ(e.parameters[3][kPSKellyFormula], 12.0);
    EXPECT_EQ(e.parameters[0][kPSOptimalF], 21.0);
    EXPECT_EQ(e.parameters[3][kPSOptimalF], 21.0);
    EXPECT_EQ(e.parameters[0][kPSNone], -1.0);
    EXPECT_EQ(pf.members[0].analysis.psMethod, kPSFixedRatio);

    // A method already chosen stays, with its source.
    e.method = kPSPercentEquity;
    e.parameterSource = kPSSourceUser;
    e.parameters[2][kPSFixedRatio] = 0.0;
    pf.FillDefaultPSParameters(0);
    EXPECT_EQ(e.method, kPSPercentEquity);
    EXPECT_EQ(e.parameterSource, kPSSourceUser);
    // The zeroed third Fixed Ratio parameter is refilled with the document's decrease fraction
    // 0.5, while the chosen method and source stay.
    EXPECT_EQ(e.parameters[2][kPSFixedRatio], 0.5);
    // An index past the only member throws instead of filling anything.
    EXPECT_THROW(pf.FillDefaultPSParameters(1), std::invalid_argument);

    pf.combined.analysis.startingEquity = 0.0;
    // A zero combined starting equity takes the member's 40000; a positive value such as 1000 is
    // left alone.
    pf.DefaultStartingEquity();
    EXPECT_EQ(pf.combined.analysis.startingEquity, 40000.0);
    pf.combined.analysis.startingEquity = 1000.0;
    pf.DefaultStartingEquity();
    EXPECT_EQ(pf.combined.analysis.startingEquity, 1000.0);
}

// Neither the negative member value nor the negative combined value survives; the default falls to
// 0.
TEST_F(LoadMembersTest, StartingEquityDefaultsToZeroWithoutAPositiveMember)
{
    Portfolio pf;
    Define(pf, {"a", "b"});
    pf.members[0].analysis.startingEquity = -5.0;
    pf.combined.analysis.startingEquity = -1.0;
    pf.DefaultStartingEquity();
    EXPECT_EQ(pf.combined.analysis.startingEquity, 0.0);
}

// The comparison ignores order and excluded rows but matches paths case-sensitively and requires
// the same number of included members.
TEST_F(LoadMembersTest, SameMarketSystemsComparesIncludedPathsExactly)
{
    Portfolio pf;
    pf.SetMarketSystems(2, 0, {"/p/A.keq", "/p/B.keq", "/p/X.keq"}, {1, 1, 0});
    auto row = [](const std::string& path, int32_t included) {
        PortFile f;
        f.path = path;
        f.included = included;
        return f;
    };
    EXPECT_EQ(pf.SameMarketSystems({row("/p/B.keq", 1), row("/p/A.keq", 1)}), 1);
    EXPECT_EQ(pf.SameMarketSystems({row("/p/B.keq", 1), row("/p/Y.keq", 0), row("/p/A.keq", 1)}),
              1);
    EXPECT_EQ(pf.SameMarketSystems({row("/p/b.keq", 1), row("/p/A.keq", 1)}), 0);
    EXPECT_EQ(pf.SameMarketSystems({row("/p/A.keq", 1)}), 0);
    // An excluded entry is no member.
    EXPECT_EQ(pf.SameMarketSystems({row("/p/X.keq", 1), row("/p/A.keq", 1)}), 0);
}

// A member whose stored path no longer exists is found by its file name beside the portfolio file;
// excluded entries keep their old path.
TEST_F(LoadMembersTest, MovedMembersAreFoundBesideThePortfolioFile)
{
    const std::string here = MakeMember("here", 2);
    const std::string moved = MakeMember("moved", 2);
    Portfolio pf;
    pf.SetMarketSystems(2, 0, {here, "C:\\Users\\old\\Systems\\moved.keq", "C:\\old\\excluded.keq"},
                        {1, 1, 0});
    pf.ResolveSystemPaths(At("book.keqport"));
    EXPECT_EQ(pf.settings.settings[0].path, here);
    EXPECT_EQ(pf.settings.settings[1].path, moved);
    EXPECT_EQ(pf.settings.settings[2].path, "C:\\old\\excluded.keq");
    // pathsChanged reports a relocation on this call only, so the second call resets it to 0.
    EXPECT_EQ(pf.pathsChanged, 1);
    EXPECT_GE(prompts_->searchesEnded, 1);

    pf.ResolveSystemPaths(At("book.keqport"));
    EXPECT_EQ(pf.pathsChanged, 0);

    // A file found nowhere keeps its path; the loader then names it.
    pf.settings.settings[1].path = "D:\\nowhere\\absent.keq";
    // The portfolio path here is relative, and the member path, found nowhere, stays unchanged.
    pf.ResolveSystemPaths("book.keqport");
    EXPECT_EQ(pf.settings.settings[1].path, "D:\\nowhere\\absent.keq");
    EXPECT_EQ(pf.pathsChanged, 0);
}

// Chart bounds are 1-based combined trade numbers computed from the selected members'
// portfolioPositions, which are 0-based.
TEST_F(LoadMembersTest, ChartRangeOfTheSelectedMembers)
{
    Portfolio pf;
    Define(pf, {"a", "b", "c", "d"});
    pf.combined.sequence.orderLength = 40;
    for (MarketSystem& m : pf.members)
        m.sequence.orderLength = 0;
    // Member 1 holds combined trades 6..15, member 3 trades 3..30 (1-based).
    pf.members[1].sequence.orderLength = 10;
    // Range(5, 10) is positions 5..14, which are combined trades 6..15.
    pf.members[1].portfolioPositions = Range(5, 10);
    pf.members[3].sequence.orderLength = 3;
    pf.members[3].portfolioPositions = {2, 11, 29};

    EXPECT_EQ(pf.GetChartFirstTrade(), 1);
    EXPECT_EQ(pf.GetChartLastTrade(), 40);
    pf.settings.SetChartSelected(1, 1);
    pf.settings.SetChartSelected(3, 1);
    EXPECT_EQ(pf.GetChartFirstTrade(), 1); // display mode 1: the whole portfolio
    EXPECT_EQ(pf.GetChartLastTrade(), 40);

    pf.settings.displayMode = 0;
    // In display mode 0 the range spans the selected members: 3 from member 3 through its position
    // 29, which is trade 30.
    EXPECT_EQ(pf.GetChartFirstTrade(), 3);
    EXPECT_EQ(pf.GetChartLastTrade(), 30);

    // A member without a map counts by its own positions.
    pf.members[3].portfolioPositions.clear();
    EXPECT_EQ(pf.GetChartFirstTrade(), 1);
    // Without a map, member 3's 3 trades count as trades 1..3, so the span becomes 1..15.
    EXPECT_EQ(pf.GetChartLastTrade(), 15);

    pf.settings.SetChartSelected(1, 0);
    pf.settings.SetChartSelected(3, 0);
    // With nothing selected the range is the whole combined list again.
    EXPECT_EQ(pf.GetChartFirstTrade(), 1);
    EXPECT_EQ(pf.GetChartLastTrade(), 40);
}

} // namespace
} // namespace keq
