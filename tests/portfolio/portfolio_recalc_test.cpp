// Reading many members at once, members that are no market systems, the
// searches of one load, and the steps a portfolio recalculation runs
// besides the simulation: the members' Kelly and optimal f, and the runs
// test of the combined trades over all of them and over sliding windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "member_documents.h"
#include "portfolio/portfolio.h"

namespace keq {
namespace {

namespace fs = std::filesystem;

class PortfolioMembersAtOnce : public test::MemberDocumentsTest {
protected:
    void Define(Portfolio& pf, const std::vector<std::string>& paths)
    {
        pf.SetMarketSystems(static_cast<int32_t>(paths.size()), 0, paths,
                            std::vector<int32_t>(paths.size(), 1));
    }
};

// The members' trades are merged once; the list is the one appending them
// to the combined system one by one gives.
TEST_F(PortfolioMembersAtOnce, CombinedListIsTheOneAppendingEachMemberGives)
{
    std::vector<std::string> paths;
    for (int k = 0; k < 14; ++k) {
        // Overlapping calendars with shared exit days, some members sparse.
        const std::string name = std::string(1, 'm').append(std::to_string(k));
        paths.push_back(MakeMember(name, 3 + (k * 7) % 11, (k * 5) % 9, 1 + k % 3));
        if (k == 6)
            paths.push_back(At("missing.keq"));
    }
    Portfolio pf;
    Define(pf, paths);
    std::string failed;
    EXPECT_EQ(pf.InitMarketSystems(failed), 0);
    EXPECT_EQ(failed, At("missing.keq"));

    MarketSystem oneByOne;
    oneByOne.Reset(1, 0, 0, 1, 0, 0);
    oneByOne.isCombined = 1;
    for (const MarketSystem& m : pf.members)
        oneByOne.AppendTrades(m);

    const Sequence& got = pf.combined.sequence;
    const Sequence& want = oneByOne.sequence;
    ASSERT_EQ(got.tradeCount, want.tradeCount);
    for (int32_t i = 0; i < want.tradeCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got.trades[i].exitDate.linear(), want.trades[i].exitDate.linear());
        EXPECT_EQ(got.trades[i].profitLoss, want.trades[i].profitLoss);
        EXPECT_EQ(got.trades[i].memberIndex, want.trades[i].memberIndex);
        EXPECT_EQ(got.trades[i].sourceIndex, want.trades[i].sourceIndex);
    }
    EXPECT_EQ(got.firstIndex, want.firstIndex);
    EXPECT_EQ(got.lastIndex, want.lastIndex);
    EXPECT_EQ(test::OrderOf(got), test::OrderOf(want));
    EXPECT_EQ(got.chronological, want.chronological);
    EXPECT_EQ(pf.combined.equityCurve.size(), oneByOne.equityCurve.size());
    EXPECT_EQ(pf.combined.isCombined, 1);
}

// A member naming a portfolio document (here the portfolio itself) is
// refused with the reader's message and adds no trades.
TEST_F(PortfolioMembersAtOnce, PortfolioDocumentAsMemberIsRefused)
{
    const std::string good = MakeMember("good", 5);
    const std::string book = At("book.keqport");
    Portfolio pf;
    Define(pf, {good, book});
    std::string failed;
    pf.InitMarketSystems(failed); // the book does not exist yet
    Archive ar = Archive::forStoring();
    ar.writeInt32(40000);
    ar.setObjectSchema(40000);
    ASSERT_EQ(pf.Serialize(ar, book), kDocumentRead);
    WriteFile(book, ar.bytes());
    messages_->clear();

    Portfolio again;
    Archive in = Archive::forLoading(ar.bytes());
    ASSERT_EQ(in.readInt32(), 40000);
    in.setObjectSchema(40000);
    ASSERT_EQ(again.Serialize(in, book), kDocumentRead);
    EXPECT_EQ(MessageTexts(),
              std::vector<std::string>{"Data not read. Incompatible file contents."});
    ASSERT_EQ(again.count, 2);
    EXPECT_EQ(again.members[0].sequence.tradeCount, 5);
    EXPECT_EQ(again.members[1].sequence.tradeCount, 0);
    EXPECT_EQ(again.members[1].isCombined, 0);
    EXPECT_EQ(again.members[1].tradesFromFile, 0);
    EXPECT_EQ(again.combined.sequence.tradeCount, 5);
}

// Prompts whose every search the user cancels at once.
class CancellingPrompts : public test::QuietPrompts {
public:
    int searches = 0;
    TradeFileSearchOptions tradeFileSearchOptions() override
    {
        ++searches;
        return test::QuietPrompts::tradeFileSearchOptions();
    }
    bool tradeFileSearchCancelled() const override { return true; }
};

class PortfolioSearchCancel : public test::DocumentFolderTest<CancellingPrompts> { };

// One Cancel ends the searching for the rest of the load: the other missing
// members are looked for only where their paths say and beside the
// portfolio; the next load searches again.
TEST_F(PortfolioSearchCancel, OneCancelSkipsTheSearchesOfTheRestOfTheLoad)
{
    const std::string beside = At("beside.keq");
    std::ofstream(beside) << "x";
    Portfolio pf;
    pf.SetMarketSystems(
        4, 0, {"D:\\gone\\a.keq", "D:\\gone\\b.keq", "D:\\moved\\beside.keq", "D:\\gone\\c.keq"},
        {1, 1, 1, 1});
    pf.ResolveSystemPaths(At("book.keqport"));
    EXPECT_EQ(prompts_->searches, 1);
    EXPECT_EQ(prompts_->searchesEnded, 1);
    EXPECT_EQ(pf.settings.settings[1].path, "D:\\gone\\b.keq");
    EXPECT_EQ(pf.settings.settings[2].path, beside); // found without a search
    EXPECT_EQ(pf.pathsChanged, 1);

    pf.ResolveSystemPaths(At("book.keqport"));
    EXPECT_EQ(prompts_->searches, 2);

    // Inside one load (a scope), a member's own trade-file search is
    // skipped too once a search was cancelled.
    {
        const MovedFileSearchScope load;
        std::string path = "D:\\gone\\a.keq";
        EXPECT_FALSE(SearchMovedFile(*prompts_, path, dir_.string()));
        std::string trades = "D:\\gone\\trades.csv";
        EXPECT_FALSE(SearchMovedFile(*prompts_, trades, dir_.string()));
        EXPECT_EQ(prompts_->searches, 3);
    }
}

class PortfolioRecalcSteps : public test::MemberDocumentsTest {
protected:
    void SetUp() override
    {
        MemberDocumentsTest::SetUp();
        const std::vector<std::string> paths = {
            MakeMember("a", 30, 0, 1), MakeMember("b", 24, 3, 2), MakeMember("c", 18, 1, 3)};
        pf.SetMarketSystems(3, 0, paths, {1, 1, 1});
        std::string failed;
        ASSERT_EQ(pf.InitMarketSystems(failed), 1);
        pf.combined.analysis.startingEquity = 100000.0;
    }

    // Kelly f and optimal f of member i in its current range, computed on
    // a copy.
    static std::pair<double, double> OwnKelly(const MarketSystem& member)
    {
        MarketSystem copy(member);
        copy.CalcLargestLoss();
        copy.CalcKellyAndOptimalF();
        return {copy.analysis.kellyF, copy.analysis.optimalF};
    }

    void ExpectOwnKelly()
    {
        for (int32_t i = 0; i < pf.count; ++i) {
            SCOPED_TRACE(i);
            const auto [kelly, optimal] = OwnKelly(pf.members[static_cast<size_t>(i)]);
            const MSSettings& e = pf.settings.Member(i);
            EXPECT_EQ(e.parameters[0][kPSKellyFormula], kelly);
            EXPECT_EQ(e.parameters[kMSFirstOptimisedRow][kPSKellyFormula], kelly);
            EXPECT_EQ(e.parameters[0][kPSOptimalF], optimal);
            EXPECT_EQ(e.parameters[kMSFirstOptimisedRow][kPSOptimalF], optimal);
            EXPECT_EQ(e.optimised[kPSKellyFormula], 1);
            EXPECT_EQ(e.optimised[kPSOptimalF], 1);
        }
    }

    Portfolio pf;
};

// Whatever the parameter source and whatever the cells held, Kelly Formula
// and Optimal f take each member's own figures of its range in use.
TEST_F(PortfolioRecalcSteps, KellyAndOptimalFFollowEachMembersRange)
{
    MSSettings& e = pf.settings.Member(1);
    e.parameterSource = kPSSourceMarketSystem;
    e.parameters[0][kPSKellyFormula] = 0.99;
    e.parameters[kMSFirstOptimisedRow][kPSOptimalF] = 7.0;
    pf.RefreshKellyParameters();
    ExpectOwnKelly();
    const double wholeRange = pf.settings.Member(0).parameters[0][kPSOptimalF];

    pf.SetPortfolioTradeRange(20, pf.combined.sequence.tradeCount);
    pf.RefreshKellyParameters();
    ExpectOwnKelly();
    EXPECT_NE(pf.settings.Member(0).parameters[0][kPSOptimalF], wholeRange);
}

// The test over sliding windows gives what one test per window gives.
TEST_F(PortfolioRecalcSteps, WindowedRunsTestIsOneTestPerWindow)
{
    // Fees among the trades are no outcomes; the fee-free member keeps some
    // windows below two traded trades.
    pf.members[1].sequence.trades[4].tradeType = TradeCostFee;
    pf.members[2].sequence.trades[0].tradeType = TradeCostFee;
    int32_t error = 0;
    ASSERT_EQ(pf.Simulate(error), 1);
    Analysis& a = pf.combined.analysis;
    const int32_t n = pf.combined.sequence.GetOrderLength();

    auto expectAllTrades = [&] {
        int32_t sign = 0, runs = 0, winRuns = 0, lossRuns = 0;
        double confidence = 0.0, avgWin = 0.0, avgLoss = 0.0;
        pf.RunsTest(0, n, sign, confidence, runs, winRuns, lossRuns, avgWin, avgLoss);
        EXPECT_EQ(a.dependencySign, sign);
        EXPECT_EQ(a.runsConfidence, confidence);
        EXPECT_EQ(a.runsTotal, runs);
        EXPECT_EQ(a.runsOfWins, winRuns);
        EXPECT_EQ(a.runsOfLosses, lossRuns);
        EXPECT_EQ(a.avgWinRunLength, avgWin);
        EXPECT_EQ(a.avgLossRunLength, avgLoss);
        EXPECT_EQ(a.runsTestDone, 1);
    };

    a.slidingWindowsOn = 0;
    a.runsTestDone = 0;
    pf.RunDependencyAnalysis();
    EXPECT_EQ(a.windowCount, 0);
    expectAllTrades();

    a.slidingWindowsOn = 1;
    for (int32_t length : {1, 2, 3, 7, 20, n - 1, n, n + 5, 0, -4}) {
        SCOPED_TRACE(length);
        a.windowLength = length;
        a.runsTestDone = 0;
        pf.RunDependencyAnalysis();
        expectAllTrades();
        const int32_t windows = std::min(n, std::max(1, n - length + 1));
        ASSERT_EQ(a.windowCount, windows);
        for (int32_t t = 0; t < windows; ++t) {
            int32_t sign = 0, runs = 0, winRuns = 0, lossRuns = 0;
            double confidence = 0.0, avgWin = 0.0, avgLoss = 0.0;
            pf.RunsTest(t, length, sign, confidence, runs, winRuns, lossRuns, avgWin, avgLoss);
            EXPECT_EQ(a.windowSigns[static_cast<size_t>(t)], sign) << "window " << t;
            EXPECT_EQ(a.windowConfidence[static_cast<size_t>(t)], confidence) << "window " << t;
        }
    }
}

} // namespace
} // namespace keq
