// A portfolio of 2,000 members that all name one market system of 40 trades,
// opened with File Open as a user does: every member's trades reach the
// combined list in the order appending them one by one gives, and the
// portfolio recalculates. The time it takes is printed (and recorded as a
// test property), never asserted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <string>
#include <vector>

#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"

namespace keq::test {
namespace {

constexpr int kMembers = 2000;
constexpr int kTrades = 40;

// 40 trades in the tab sample's layout, each on a day and time of its own,
// wins and losses mixed.
QByteArray FortyTrades()
{
    QByteArray text = "Symbol\tEntry Date\tEntry Time\tEntry Price\tExit Date\tExit "
                      "Time\tExit Price\tStop\tDirection\tSize\tProfit/Loss\tRisk\tType\r\n";
    for (int k = 0; k < kTrades; ++k) {
        const int month = 3 + k / 20, day = 1 + k % 20;
        const double profit = (k % 3 == 1 ? -1.0 : 1.0) * (120.0 + 17.0 * (k % 7));
        text += QStringLiteral("CL\t%1/%2/2022\t9:00:00\t95.55\t%1/%2/2022\t12:45:00\t95.47\t96.51"
                               "\tShort\t1\t%3\t1920.00\tRegular\r\n")
                    .arg(month)
                    .arg(day)
                    .arg(profit, 0, 'f', 2)
                    .toUtf8();
    }
    return text;
}

class PortfolioOpenManyTest : public ::testing::Test {
protected:
    QuietGuiApp gui;
    app::MainFrame& frame() { return *gui.app().mainFrame(); }
};

TEST_F(PortfolioOpenManyTest, TwoThousandMembersOfOneFileOpenWithEveryTrade)
{
    frame().resize(1200, 800);
    frame().show();
    const QString source = gui.folder() + "/forty.txt";
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(FortyTrades());
    }
    // The portfolio as the user makes it (from two trade files), then
    // given its 2,000 members, all the first file's document, and saved.
    gui.openTradeFilesAsPortfolio(source, {"member.txt", "other.txt"});
    auto* made = qobject_cast<app::PortDoc*>(frame().activeDocument());
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->combined().sequence.tradeCount, 2 * kTrades);
    const std::string member = made->portfolio->settings.settings.at(0).path;
    {
        Portfolio& p = *made->portfolio;
        p.SetMarketSystems(kMembers, 0, std::vector<std::string>(kMembers, member),
                           std::vector<int32_t>(kMembers, 1));
        std::string failed;
        ASSERT_EQ(p.InitMarketSystems(failed), 1) << failed;
    }
    const QString book = gui.folder() + "/many.keqport";
    gui.dialogs().saves.push_back(book);
    ASSERT_TRUE(made->fileSaveAs());
    made->onCloseDocument();
    QuietGuiApp::settle();
    gui.boxes().clear();

    QElapsedTimer clock;
    clock.start();
    gui.dialogs().opens.push_back({book});
    ASSERT_TRUE(frame().routeCommand(cmd::kFileOpen));
    const qint64 opened = clock.elapsed();
    auto* doc = qobject_cast<app::PortDoc*>(frame().activeDocument());
    ASSERT_NE(doc, nullptr);
    // The first recalculation runs on a worker once the window is up.
    for (int round = 0; round < 2 || (doc->isBusy() && clock.elapsed() < 300000); ++round) {
        QuietGuiApp::settle();
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const qint64 recalculated = clock.elapsed();
    std::printf("[ figures  ] File Open of %d members x %d trades: %lld ms to open, %lld ms "
                "until recalculated\n",
                kMembers, kTrades, static_cast<long long>(opened),
                static_cast<long long>(recalculated));
    RecordProperty("open_ms", static_cast<int>(opened));
    RecordProperty("recalculated_ms", static_cast<int>(recalculated));

    EXPECT_EQ(gui.boxes().calls().size(), 0u);
    const Portfolio& p = *doc->portfolio;
    ASSERT_EQ(p.count, kMembers);
    const Sequence& combined = p.combined.sequence;
    ASSERT_EQ(combined.tradeCount, kMembers * kTrades);
    EXPECT_EQ(combined.firstIndex, 0);
    EXPECT_EQ(combined.lastIndex, kMembers * kTrades - 1);
    EXPECT_EQ(combined.orderLength, kMembers * kTrades);
    EXPECT_EQ(combined.chronological, 1);
    // Appending the members one by one keeps equal exit times in member
    // order: slot i holds trade i / 2,000 of member i % 2,000.
    int wrong = 0;
    for (int32_t i = 0; i < combined.tradeCount; ++i) {
        const Trade& t = combined.trades[static_cast<size_t>(i)];
        if (t.memberIndex != i % kMembers || t.sourceIndex != i / kMembers) {
            if (++wrong <= 3)
                ADD_FAILURE() << "slot " << i << ": member " << t.memberIndex << ", trade "
                              << t.sourceIndex;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(doc->combined().busy.load(), 0);
    EXPECT_EQ(p.combined.analysis.runsTestDone, 1);
    EXPECT_EQ(p.combined.analysis.tTestDone, 1);
}

} // namespace
} // namespace keq::test
