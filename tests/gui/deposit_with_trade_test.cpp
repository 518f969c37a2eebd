// A deposit listed before a trade that exits at the same moment, as a trader
// opens such a list: the summary figures of the document's recalculation,
// its Monte Carlo run and its drawdown-limited optimisation read the
// deposit as neither a gain nor a drop.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/document_views.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "dialogs/optimisation_dlg.h"
#include "dialogs/tools/core/optim_progress.h"
#include "engine/metric_id.h"
#include "engine/monte_carlo.h"
#include "engine/ps_method.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "tests/gui/tab_sample_test.h"

namespace keq::test {
namespace {

constexpr char kHeading[] = "Symbol\tEntry Date\tEntry Time\tEntry Price\tExit Date\tExit "
                            "Time\tExit Price\tStop\tDirection\tSize\tProfit/Loss\tRisk\tType\n";

class DepositWithTradeTest : public ::testing::Test {
protected:
    QuietGuiApp gui;

    app::MainFrame& frame() { return *gui.app().mainFrame(); }

    app::KEQDoc* open(const QString& name, const QByteArray& records)
    {
        const QString path = gui.folder() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kHeading);
        f.write(records);
        f.close();
        gui.openTradeFile(path);
        return qobject_cast<app::KEQDoc*>(frame().activeDocument());
    }

    static double metric(const app::KEQDoc* doc, int id)
    {
        return doc->marketSystem.analysis.statsAll.values[static_cast<std::size_t>(id)];
    }
};

// From the list's own starting equity (50): up 100, down 50, then the
// deposit and +200 leave together, then -30. The only drawdown worth the
// name is the 50 (33.33 %) before the deposit.
TEST_F(DepositWithTradeTest, SummaryAndMonteCarloReadNoDropFromTheDeposit)
{
    app::KEQDoc* doc =
        open("deposit.txt",
             "ES\t1/3/2022\t9:00:00\t\t1/3/2022\t15:00:00\t\t\tLong\t1\t100\t\tRegular\n"
             "ES\t1/4/2022\t9:00:00\t\t1/4/2022\t15:00:00\t\t\tLong\t1\t-50\t\tRegular\n"
             "CASH\t1/5/2022\t9:00:00\t\t1/5/2022\t15:00:00\t\t\t\t\t5000\t\tAdd/With Amt\n"
             "ES\t1/5/2022\t9:00:00\t\t1/5/2022\t15:00:00\t\t\tLong\t1\t200\t\tRegular\n"
             "ES\t1/6/2022\t9:00:00\t\t1/6/2022\t15:00:00\t\t\tLong\t1\t-30\t\tRegular\n");
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->marketSystem.sequence.orderLength, 5);
    ASSERT_EQ(doc->marketSystem.analysis.startingEquity, 50);
    EXPECT_NEAR(metric(doc, kMaxDrawdown), 50, 1e-9);
    EXPECT_NEAR(metric(doc, kMaxPctDrawdown), 100.0 / 3, 1e-9);
    EXPECT_NEAR(metric(doc, kRetDDRatio), 13.2, 1e-9);
    const std::vector<double>& chart = doc->marketSystem.pointDrawdowns;
    EXPECT_NEAR(*std::max_element(chart.begin(), chart.begin() + 6), 50, 1e-9);
    for (const PeriodRes& row : doc->marketSystem.analysis.statsAll.monthly)
        EXPECT_LE(row.maxDD, 50);

    auto* view = qobject_cast<app::KEQView*>(doc->firstView());
    ASSERT_NE(view, nullptr);
    view->runCommand(cmd::kMonteCarloAnalysis);
    doc->showMonteCarloResults = 0; // no results window at the end
    QuietGuiApp::settle(30000);     // the run ends on a worker
    ASSERT_EQ(doc->marketSystem.busy.load(), 0);
    ASSERT_TRUE(doc->marketSystem.analysis.monteCarloValid);
    // No order of the results can fall further than the losses add up to.
    for (std::size_t r = 0; r < kKeyResultRows; ++r)
        if (kKeyResultMetrics[r] == kMaxDrawdown)
            for (double level : doc->marketSystem.analysis.mcKeyResults[r])
                EXPECT_LE(level, 80.0);
    EXPECT_TRUE(gui.boxTexts().empty());
}

// Fixed Risk with the drawdown held under 15 % in the Optimize Position
// Sizing window: an optimum is found, where the deposit read as a drop
// left none.
TEST_F(DepositWithTradeTest, DrawdownLimitedOptimisationFindsItsOptimum)
{
    app::KEQDoc* doc =
        open("risked.txt",
             "ES\t1/3/2022\t9:00:00\t\t1/3/2022\t15:00:00\t\t\tLong\t1\t2000\t1000\tRegular\n"
             "ES\t1/4/2022\t9:00:00\t\t1/4/2022\t15:00:00\t\t\tLong\t1\t-1000\t1000\tRegular\n"
             "CASH\t1/5/2022\t9:00:00\t\t1/5/2022\t15:00:00\t\t\t\t\t5000\t\tAdd/With Amt\n"
             "ES\t1/5/2022\t9:00:00\t\t1/5/2022\t15:00:00\t\t\tLong\t1\t1500\t1000\tRegular\n"
             "ES\t1/6/2022\t9:00:00\t\t1/6/2022\t15:00:00\t\t\tLong\t1\t-1000\t1000\tRegular\n"
             "ES\t1/7/2022\t9:00:00\t\t1/7/2022\t15:00:00\t\t\tLong\t1\t1200\t1000\tRegular\n");
    ASSERT_NE(doc, nullptr);
    // As the Analysis Setup and Position Sizing sheets set them.
    doc->marketSystem.analysis.startingEquity = 10000;
    doc->marketSystem.analysis.psMethod = kPSFixedRisk;
    ASSERT_TRUE(frame().routeCommand(cmd::kOptimizePositionSizing));
    auto* dlg = qobject_cast<ui::OptimisationDlgBase*>(doc->optimisationDialog);
    ASSERT_NE(dlg, nullptr);
    auto* limit = dlg->findChild<QCheckBox*>(ui::ControlName(1181));
    auto* percent = dlg->findChild<QLineEdit*>(ui::ControlName(1182));
    auto* optimize = dlg->findChild<QPushButton*>(ui::ControlName(1574));
    ASSERT_TRUE(limit && percent && optimize);
    QTest::mouseClick(limit, Qt::LeftButton);
    ASSERT_TRUE(limit->isChecked());
    ASSERT_TRUE(percent->isEnabled());
    percent->selectAll();
    QTest::keyClicks(percent, "15");
    QTest::mouseClick(optimize, Qt::LeftButton);
    ASSERT_TRUE(dlg->running());
    EXPECT_EQ(WaitForEnd(*dlg, &ui::OptimisationDlgBase::runFinished), 1)
        << (gui.boxTexts().empty() ? std::string() : gui.boxTexts().back());
    EXPECT_EQ(dlg->message(), tools::kOptimSuccessText);
    const OptimData& r = doc->marketSystem.analysis.optimAllTrades[kPSFixedRisk];
    EXPECT_EQ(r.resultPresent, 1);
    EXPECT_GT(r.optimalParameter, 0.0);
    EXPECT_LE(r.drawdownAtOptimum, 15.0);
    dlg->close();
    QuietGuiApp::settle();
}

} // namespace
} // namespace keq::test
