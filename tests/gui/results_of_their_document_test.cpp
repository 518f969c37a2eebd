// The results a long run leads to are those of the document that ran it:
// a Monte Carlo run that ends while another document is active opens its
// own document's results and changes no other document; a run on more
// trades than the views recalculate in the foreground still opens them
// after every run, and after an automatic re-run that was cancelled, and a
// portfolio's run there gives its members their results too; and
// View Full Results of an optimisation window shows that window's
// document, whichever document is active.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/chart_toolbar.h"
#include "app/document_views.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "app/recalculation.h"
#include "dialogs/optimisation_dlg.h"
#include "engine/metric_id.h"
#include "engine/ps_method.h"
#include "framework/child_frame.h"
#include "framework/dialog_units.h"
#include "framework/view.h"
#include "portfolio/portfolio.h"
#include "reports/ui/results_windows.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/shown_main_window.h"
#include "support/window_keys_helpers.h"

namespace keq::test {
namespace {

// Notes the caption of every single-report window as it opens, and closes
// it as the user would.
class ReportWindowCatcher : public QObject {
public:
    ReportWindowCatcher() { qApp->installEventFilter(this); }
    ~ReportWindowCatcher() override { qApp->removeEventFilter(this); }

    QStringList captions;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* window = qobject_cast<ui::KEQReportDlgNoTabs*>(watched)) {
                captions << window->windowTitle();
                QTimer::singleShot(0, window, [window] { window->close(); });
            }
        return false;
    }
};

class ResultsOfTheirDocumentTest : public ShownMainWindow<> {
protected:
    // Each file opened is new (an import beside an earlier analysis would
    // ask about it).
    app::KEQDoc* openMarket(const QString& name)
    {
        const QString path = gui.folder() + QStringLiteral("/%1%2.txt").arg(name).arg(++files_);
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(kTabSample, path));
        gui.openTradeFile(path);
        return qobject_cast<app::KEQDoc*>(frame().activeDocument());
    }

    app::PortDoc* openPortfolio()
    {
        const QString n = QString::number(++files_);
        gui.openTradeFilesAsPortfolio(kTabSample, {"p" + n + "a.txt", "p" + n + "b.txt"});
        return qobject_cast<app::PortDoc*>(frame().activeDocument());
    }

    // Closes every document without saving it.
    void closeAll()
    {
        for (ui::Document* d : gui.app().docs()->documents())
            d->setModified(false);
        ASSERT_TRUE(frame().closeAllDocuments());
        QuietGuiApp::settle();
    }

    void activate(ui::Document* doc)
    {
        // (Not settled: that would wait for a run held busy.)
        frame().activateFrame(doc->firstView()->frame());
        ASSERT_TRUE(RunEventsUntil([&] { return frame().activeDocument() == doc; }, 5000));
    }

private:
    int files_ = 0;
};

// The caption of a single-report window of `doc`.
QString ReportCaptionOf(const QString& base, const ui::Document& doc)
{
    return doc.path().isEmpty() ? base : base + ": " + QFileInfo(doc.path()).fileName();
}

// The equity type, modified flag and Monte Carlo flag of a document, which
// the end of another document's run must leave alone.
struct DocumentMarks {
    int equityType;
    bool modified;
    bool monteCarloValid;
    bool operator==(const DocumentMarks&) const = default;
};

DocumentMarks MarksOf(app::KEQDoc& doc)
{
    return {doc.chartFormat.equityType, doc.isModified(),
            doc.marketSystem.analysis.monteCarloValid != 0};
}

TEST_F(ResultsOfTheirDocumentTest, MonteCarloEndOpensTheResultsOfTheDocumentThatRan)
{
    for (bool portfolio : {false, true})
        for (bool otherHasResults : {false, true}) {
            SCOPED_TRACE(portfolio ? "portfolio run" : "market-system run");
            SCOPED_TRACE(otherHasResults ? "active document with results" : "without results");
            closeAll();

            app::KEQDoc* other = openMarket("other");
            ASSERT_NE(other, nullptr);
            other->marketSystem.analysis.mcSamples = 20;
            if (otherHasResults) {
                // Its results are valid while its chart shows the sequence.
                ASSERT_TRUE(frame().routeCommand(cmd::kMonteCarloAnalysis));
                other->showMonteCarloResults = 0; // no results window at the end
                ASSERT_TRUE(RunEventsUntil([&] { return !other->isBusy(); }, 60000));
                QuietGuiApp::settle();
                other->chartFormat.equityType = 0;
                other->updateAllViews();
                QuietGuiApp::settle();
            }
            other->setModified(false);
            const DocumentMarks before = MarksOf(*other);
            ASSERT_EQ(before.monteCarloValid, otherHasResults);

            ui::Document* ran =
                portfolio ? static_cast<ui::Document*>(openPortfolio()) : openMarket("ran");
            ASSERT_NE(ran, nullptr);
            std::function<void()> run;
            const app::WorkerStarter starter = app::ChartWorkerStarter();
            app::ChartWorkerStarter() = [&run](std::function<void()> work) {
                run = std::move(work);
                return true;
            };
            ASSERT_TRUE(PressOnMainWindow(frame(), Qt::Key_F4));
            app::ChartWorkerStarter() = starter;
            ASSERT_TRUE(run);
            ASSERT_TRUE(ran->isBusy());

            activate(other);
            ReportWindowCatcher reports;
            run(); // the run ends while the other document is active
            ASSERT_TRUE(RunEventsUntil([&] { return !reports.captions.isEmpty(); }, 30000));
            QuietGuiApp::settle();
            EXPECT_EQ(reports.captions, QStringList{ReportCaptionOf("Monte Carlo Results", *ran)});
            EXPECT_TRUE(MarksOf(*other) == before);
            EXPECT_TRUE(ran->isModified());
            EXPECT_EQ(frame().activeDocument(), other);
        }
}

// The views recalculate so many trades on a worker, and the document is
// busy meanwhile; the results still open at the end of every run.
TEST_F(ResultsOfTheirDocumentTest, MonteCarloOnManyTradesOpensTheResultsAfterEveryRun)
{
    const QString path = gui.folder() + "/many.txt";
    ASSERT_TRUE(WriteDailyTrades(path, app::kForegroundRecalcTrades + 100));
    gui.openTradeFile(path);
    auto* doc = qobject_cast<app::KEQDoc*>(frame().activeDocument());
    ASSERT_NE(doc, nullptr);
    ASSERT_GT(doc->marketSystem.sequence.orderLength, app::kForegroundRecalcTrades);
    doc->marketSystem.analysis.mcSamples = 5;
    ReportWindowCatcher reports;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(RunEventsUntil([&] { return !doc->isBusy(); }, 60000));
        ASSERT_TRUE(PressOnMainWindow(frame(), Qt::Key_F4));
        ASSERT_TRUE(doc->isBusy());
        ASSERT_TRUE(RunEventsUntil([&] { return reports.captions.size() == run; }, 120000));
        QuietGuiApp::settle();
        EXPECT_EQ(reports.captions.back(), "Monte Carlo Results: many.keq");
        EXPECT_EQ(doc->chartFormat.equityType, 1);
    }
}

// An automatic re-run that is cancelled opens no results window, and the
// user's next run opens it again.
TEST_F(ResultsOfTheirDocumentTest, MonteCarloKeyOpensTheResultsAfterACancelledRerun)
{
    for (bool portfolio : {false, true}) {
        SCOPED_TRACE(portfolio ? "portfolio" : "market system");
        closeAll();
        ui::Document* doc = nullptr;
        MarketSystem* system = nullptr;
        if (portfolio) {
            app::PortDoc* port = openPortfolio();
            ASSERT_NE(port, nullptr);
            system = &port->combined();
            doc = port;
        } else {
            app::KEQDoc* market = openMarket("rerun");
            ASSERT_NE(market, nullptr);
            system = &market->marketSystem;
            doc = market;
        }
        system->analysis.mcSamples = 20;
        auto* view = qobject_cast<app::ChartView*>(doc->firstView());
        ASSERT_NE(view, nullptr);
        ReportWindowCatcher reports;
        ASSERT_TRUE(PressOnMainWindow(frame(), Qt::Key_F4));
        ASSERT_TRUE(RunEventsUntil([&] { return reports.captions.size() == 1; }, 60000));
        QuietGuiApp::settle();
        ASSERT_EQ(view->chartFormat().equityType, 1);

        // A new trade range invalidates the results, so the chart re-runs
        // them; Esc in the chart cancels that run.
        std::function<void()> rerun;
        const app::WorkerStarter starter = app::ChartWorkerStarter();
        app::ChartWorkerStarter() = [&rerun](std::function<void()> work) {
            rerun = std::move(work);
            return true;
        };
        app::ChartToolbar& toolbar = *frame().chartToolbar();
        toolbar.firstEdit()->setText(QStringLiteral("2"));
        QTest::mouseClick(toolbar.recalculateButton(), Qt::LeftButton);
        const bool started = RunEventsUntil([&] { return bool(rerun); }, 10000);
        app::ChartWorkerStarter() = starter;
        ASSERT_TRUE(started);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Escape);
        rerun();
        ASSERT_TRUE(RunEventsUntil([&] { return !doc->isBusy(); }, 30000));
        QuietGuiApp::settle();
        EXPECT_EQ(gui.boxes().last().caption, "Monte Carlo Analysis");
        EXPECT_EQ(view->chartFormat().equityType, 0);
        EXPECT_EQ(reports.captions.size(), 1);

        ASSERT_TRUE(PressOnMainWindow(frame(), Qt::Key_F4));
        ASSERT_TRUE(RunEventsUntil([&] { return reports.captions.size() == 2; }, 60000));
        EXPECT_EQ(reports.captions.back(), ReportCaptionOf("Monte Carlo Results", *doc));
        QuietGuiApp::settle();
    }
}

TEST_F(ResultsOfTheirDocumentTest, ViewFullResultsShowsTheWindowsDocument)
{
    for (bool portfolio : {false, true}) {
        SCOPED_TRACE(portfolio ? "portfolio" : "market system");
        closeAll();

        ui::Document* optimised = nullptr;
        QDialog* window = nullptr;
        if (portfolio) {
            app::PortDoc* port = openPortfolio();
            ASSERT_NE(port, nullptr);
            port->portfolio->settings.Member(0).method = kPSFixedSize;
            Analysis& a = port->combined().analysis;
            a.populationSize = 4;
            a.generations = 1;
            optimised = port;
            ASSERT_TRUE(PressOnMainWindow(frame(), Qt::Key_F7));
            window = port->optimisationDialog;
        } else {
            app::KEQDoc* market = openMarket("optimised");
            ASSERT_NE(market, nullptr);
            market->marketSystem.analysis.psMethod = kPSFixedSize;
            optimised = market;
            ASSERT_TRUE(PressOnMainWindow(frame(), Qt::Key_F7));
            window = market->optimisationDialog;
        }
        ASSERT_NE(window, nullptr);
        auto* dialog = qobject_cast<ui::OptimisationDlgBase*>(window);
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(window->findChild<QPushButton*>(ui::ControlName(1574)), Qt::LeftButton);
        ASSERT_TRUE(dialog->running());
        int result = -1;
        QObject::connect(dialog, &ui::OptimisationDlgBase::runFinished,
                         [&result](int r) { result = r; });
        ASSERT_TRUE(RunEventsUntil([&] { return result >= 0; }, 60000));
        ASSERT_EQ(result, 1) << gui.boxes().last().text;
        QuietGuiApp::settle();

        // Another document, without optimisation results, becomes active.
        app::KEQDoc* other = openMarket("other");
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(frame().activeDocument(), other);
        ReportWindowCatcher reports;
        auto* view = window->findChild<QPushButton*>(ui::ControlName(1329));
        ASSERT_TRUE(view->isEnabled());
        QTest::mouseClick(view, Qt::LeftButton);
        EXPECT_EQ(reports.captions,
                  QStringList{ReportCaptionOf("Optimization Results", *optimised)});
        window->close();
        QuietGuiApp::settle();
    }
}

// A portfolio of more trades than the views recalculate in the foreground:
// the worker's run still gives each member its results, so the members'
// period tables and the correlations that pair them are this run's.
TEST_F(ResultsOfTheirDocumentTest, APortfolioRecalculatedOnAWorkerGivesItsMembersTheirResults)
{
    const QString path = gui.folder() + "/daily.txt";
    const int perMember = app::kForegroundRecalcTrades / 2 + 1;
    ASSERT_TRUE(WriteDailyTrades(path, perMember));
    gui.openTradeFilesAsPortfolio(path, {"daily1.txt", "daily2.txt"});
    auto* doc = qobject_cast<app::PortDoc*>(frame().activeDocument());
    ASSERT_NE(doc, nullptr);
    ASSERT_GT(doc->combined().sequence.tradeCount, app::kForegroundRecalcTrades);
    ASSERT_TRUE(RunEventsUntil([&] { return !app::RecalculationUnderWay(doc); }, 120000));
    // From an account that takes every loss, as Portfolio Setup sets it.
    doc->combined().analysis.startingEquity = 100000;
    doc->updateAllViews();
    ASSERT_TRUE(RunEventsUntil([&] { return !app::RecalculationUnderWay(doc); }, 120000));
    QuietGuiApp::settle();
    const Portfolio& pf = *doc->portfolio;
    ASSERT_EQ(pf.members.size(), 2u);
    for (const MarketSystem& m : pf.members) {
        ASSERT_FALSE(m.analysis.statsAll.values.empty());
        EXPECT_EQ(m.analysis.statsAll.values[kTotalTrades], perMember);
        EXPECT_EQ(m.analysis.statsAll.daily.size(), static_cast<std::size_t>(perMember));
    }
    // The two members trade alike.
    ASSERT_EQ(pf.dailyCorrelations.size(), 1u);
    EXPECT_NEAR(pf.dailyCorrelations[0].correlation, 1.0, 1e-9);
    EXPECT_TRUE(gui.boxTexts().empty());
}

// View Full Results shows nothing while the document is busy (a worker
// writes what the report reads), then the report: after a run on more
// trades than the views recalculate in the foreground, which ends with the
// document recalculating, and when a Monte Carlo run starts from the main
// window before the optimisation window has noticed.
TEST_F(ResultsOfTheirDocumentTest, ViewFullResultsWaitsWhileTheDocumentIsBusy)
{
    const QString path = gui.folder() + "/optimised.txt";
    ASSERT_TRUE(WriteDailyTrades(path, app::kForegroundRecalcTrades + 100));
    gui.openTradeFile(path);
    auto* doc = qobject_cast<app::KEQDoc*>(frame().activeDocument());
    ASSERT_NE(doc, nullptr);
    doc->marketSystem.analysis.psMethod = kPSFixedSize;
    // (The default, the largest loss, is lost on the first trade.)
    doc->marketSystem.analysis.startingEquity = 100000.0;
    doc->marketSystem.analysis.mcSamples = 5;
    ASSERT_TRUE(RunEventsUntil([&] { return !doc->isBusy(); }, 60000));
    ASSERT_TRUE(PressOnMainWindow(frame(), Qt::Key_F7));
    auto* dialog = qobject_cast<ui::OptimisationDlgBase*>(doc->optimisationDialog.data());
    ASSERT_NE(dialog, nullptr);
    auto* viewResults = dialog->findChild<QPushButton*>(ui::ControlName(1329));
    ASSERT_NE(viewResults, nullptr);
    const QString report = QStringLiteral("Optimization Results: optimised.keq");
    ReportWindowCatcher reports;
    auto viewOnceIdle = [&] {
        ASSERT_TRUE(RunEventsUntil([&] { return !doc->isBusy(); }, 120000));
        ASSERT_TRUE(RunEventsUntil([&] { return viewResults->isEnabled(); }, 5000));
        QTest::mouseClick(viewResults, Qt::LeftButton);
        EXPECT_EQ(reports.captions, QStringList{report});
        reports.captions.clear();
    };

    {
        SCOPED_TRACE("the recalculation after the run");
        int result = -1;
        bool busyAtTheEnd = false;
        bool offAtTheEnd = false;
        const QMetaObject::Connection pressedAtTheEnd =
            QObject::connect(dialog, &ui::OptimisationDlgBase::runFinished, [&](int r) {
                result = r;
                busyAtTheEnd = doc->isBusy();
                offAtTheEnd = !viewResults->isEnabled();
                QTest::mouseClick(viewResults, Qt::LeftButton);
            });
        QTest::mouseClick(dialog->findChild<QPushButton*>(ui::ControlName(1574)), Qt::LeftButton);
        ASSERT_TRUE(dialog->running());
        ASSERT_TRUE(RunEventsUntil([&] { return result >= 0; }, 120000));
        QObject::disconnect(pressedAtTheEnd);
        ASSERT_EQ(result, 1) << gui.boxes().last().text;
        EXPECT_TRUE(busyAtTheEnd);
        EXPECT_TRUE(offAtTheEnd);
        EXPECT_TRUE(reports.captions.isEmpty());
        viewOnceIdle();
    }
    {
        SCOPED_TRACE("a Monte Carlo run");
        std::function<void()> run;
        const app::WorkerStarter starter = app::ChartWorkerStarter();
        app::ChartWorkerStarter() = [&run](std::function<void()> work) {
            run = std::move(work);
            return true;
        };
        EXPECT_TRUE(PressOnMainWindow(frame(), Qt::Key_F4));
        app::ChartWorkerStarter() = starter;
        ASSERT_TRUE(run);
        ASSERT_TRUE(doc->isBusy());
        doc->showMonteCarloResults = 0; // its own results window stays shut
        // Pressed before the window looks at the busy flag again.
        QTest::mouseClick(viewResults, Qt::LeftButton);
        EXPECT_TRUE(reports.captions.isEmpty());
        run();
        viewOnceIdle();
    }
    dialog->close();
    QuietGuiApp::settle();
}

} // namespace
} // namespace keq::test
