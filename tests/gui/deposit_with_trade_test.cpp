// A deposit listed before a trade that exits at the same moment, as a trader
// opens such a list: the summary figures of the document's recalculation,
// its Monte Carlo run and its drawdown-limited optimisation read the
// deposit as neither a gain nor a drop. And a moment whose last record is a
// trade the sizing leaves out: the Return Tables of Performance Results
// show the drawdown the moment settles at.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/document_views.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "dialogs/optimisation_dlg.h"
#include "dialogs/tools/core/optim_progress.h"
#include "framework/dialog_units.h"
#include "engine/metric_id.h"
#include "engine/monte_carlo.h"
#include "engine/ps_method.h"
#include "reports/ui/results_windows.h"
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
    for (std::size_t r = 0; r < kKeyResultRows; ++r) {
        if (kKeyResultMetrics[r] == kMaxDrawdown) {
            for (double level : doc->marketSystem.analysis.mcKeyResults[r])
                EXPECT_LE(level, 80.0);
        }
    }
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

// The cells of the row of `table` (a heading of the Return Tables) whose
// first cell is `label`; empty when there is none.
std::vector<std::string> ReturnRow(const std::vector<std::string>& markup, const std::string& table,
                                   const std::string& label)
{
    auto line = std::find(markup.begin(), markup.end(), "\\h" + table);
    const std::string start = "\\n" + label + "\\f";
    for (; line != markup.end() && *line != "\\s"; ++line) {
        if (line->rfind(start, 0) != 0)
            continue;
        std::vector<std::string> cells;
        std::size_t from = 2;
        for (std::size_t at; (at = line->find("\\f", from)) != std::string::npos; from = at + 2)
            cells.push_back(line->substr(from, at - from));
        return cells;
    }
    return {};
}

// ES exits on 4 January at 15:00 with an NQ trade risking 5,000, which
// Fixed Risk at 2 % of about 10,000 sizes to nothing. Whether NQ is listed
// before or after ES, the day, week, month and year of that moment show its
// drawdown: 1,000 (9.804 %) for a loss of two ES contracts, and for a gain
// the 600 (5.357 %) given back the next day.
TEST_F(DepositWithTradeTest, ReturnTablesShowTheDrawdownOfAMomentSettledByATradeNotTaken)
{
    const QByteArray first =
        "ES\t1/3/2022\t9:00:00\t\t1/3/2022\t15:00:00\t\t\tLong\t1\t100\t100\tRegular\n";
    const QByteArray nq =
        "NQ\t1/4/2022\t9:00:00\t\t1/4/2022\t15:00:00\t\t\tLong\t1\t300\t5000\tRegular\n";
    const auto es = [](int day, const char* pl) {
        return QByteArray("ES\t1/") + QByteArray::number(day) + "/2022\t9:00:00\t\t1/" +
            QByteArray::number(day) + "/2022\t15:00:00\t\t\tLong\t1\t" + pl + "\t100\tRegular\n";
    };
    struct Case {
        const char* name;
        QByteArray moment, last;
        const char* dayOfMoment[2]; // drawdown and percent of 1/4
        const char* longer[2];      // of the week, the month and the year
        double summary;             // Max $ Drawdown
    };
    const Case cases[] = {
        {"loss, NQ last",
         es(4, "-500") + nq,
         es(5, "200"),
         {"$1,000.00", "9.804"},
         {"$1,000.00", "9.804"},
         1000},
        {"loss, NQ first",
         nq + es(4, "-500"),
         es(5, "200"),
         {"$1,000.00", "9.804"},
         {"$1,000.00", "9.804"},
         1000},
        {"gain, NQ last",
         es(4, "500") + nq,
         es(5, "-300"),
         {"$0.00", "0.000"},
         {"$600.00", "5.357"},
         600},
        {"gain, NQ first",
         nq + es(4, "500"),
         es(5, "-300"),
         {"$0.00", "0.000"},
         {"$600.00", "5.357"},
         600},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app::KEQDoc* doc = open(QStringLiteral("moment%1.txt").arg(++k), first + c.moment + c.last);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->marketSystem.sequence.orderLength, 4);
        doc->marketSystem.analysis.startingEquity = 10000; // as Analysis Setup sets it

        // Position Sizing: Fixed Risk, 2 %, OK.
        QTimer::singleShot(0, [] {
            QWidget* sheet = QApplication::activeModalWidget();
            ASSERT_NE(sheet, nullptr);
            auto* methods = sheet->findChild<QListWidget*>(ui::ControlName(1418));
            ASSERT_NE(methods, nullptr);
            QWidget* rows = methods->viewport();
            QTest::mouseClick(rows, Qt::LeftButton, {},
                              methods->visualItemRect(methods->item(6)).center());
            auto* percent = sheet->findChild<QLineEdit*>(ui::ControlName(1194));
            ASSERT_NE(percent, nullptr);
            percent->selectAll();
            QTest::keyClicks(percent, "2");
            QTest::mouseClick(sheet->findChild<QPushButton*>(ui::ControlName(1)), Qt::LeftButton);
        });
        ASSERT_TRUE(frame().routeCommand(cmd::kAnalysisPositionSizing));
        QuietGuiApp::settle();
        ASSERT_EQ(doc->marketSystem.analysis.psMethod, kPSFixedRisk);
        ASSERT_EQ(doc->marketSystem.analysis.riskPercent, 2);
        EXPECT_NEAR(metric(doc, kMaxDrawdown), c.summary, 1e-9);

        ASSERT_TRUE(frame().routeCommand(cmd::kViewPerformanceResults));
        ui::SimResultsDialog* w = frame().simResults();
        ASSERT_NE(w, nullptr);
        w->selectTab(2);
        const std::vector<std::string>& tables = w->markup(2);
        // Cells: label, net, add/with, end equity, return, drawdown, drawdown %.
        const std::vector<std::string> day = ReturnRow(tables, "Daily Returns", "1/4/2022");
        ASSERT_GE(day.size(), 7u);
        EXPECT_EQ(day[5], c.dayOfMoment[0]);
        EXPECT_EQ(day[6], c.dayOfMoment[1]);
        for (const auto& [table, label] :
             {std::pair{"Weekly Returns", "1/2/2022"}, std::pair{"Monthly Returns", "1-2022"},
              std::pair{"Annual Returns", "2022"}}) {
            SCOPED_TRACE(table);
            const std::vector<std::string> row = ReturnRow(tables, table, label);
            ASSERT_GE(row.size(), 7u);
            EXPECT_EQ(row[5], c.longer[0]);
            EXPECT_EQ(row[6], c.longer[1]);
        }
        ASSERT_TRUE(frame().routeCommand(cmd::kViewPerformanceResults)); // closes it
        doc->setModified(false);
        doc->onCloseDocument();
        QuietGuiApp::settle();
    }
    EXPECT_TRUE(gui.boxTexts().empty());
}

} // namespace
} // namespace keq::test
