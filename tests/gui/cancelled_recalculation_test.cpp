// Esc and the calculations under way. A recalculation of a long list runs on
// a worker: Esc on the chart stops it, and the program says that the
// figures are incomplete, where the next recalculation runs in full; Escape
// in a settings sheet waiting for it leaves it to end. A sheet waiting for
// a Monte Carlo run offers the chart's way out: Escape stops the run. The
// work the views start is held here until the test lets it go, so each key
// comes at a known step of the run.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "app/chart_toolbar.h"
#include "app/document_views.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/recalculation.h"
#include "dialogs/settings_sheet.h"
#include "engine/metric_id.h"
#include "engine/ps_method.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/shown_main_window.h"
#include "support/window_keys_helpers.h"
#include "support/x_server_child.h"
#include "tests/gui/held_worker.h"

namespace keq::test {
namespace cancelled_recalculation {

constexpr char kCancelledText[] = "Calculations cancelled. Equity curve may be incomplete.";

template <class W>
W* Control(QWidget* parent, int id)
{
    return parent->findChild<W*>(QStringLiteral("ctl%1").arg(id));
}

// The user replaces the text of `edit`.
void Type(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Escape as the user presses it in `window`: the window takes the keys, and
// the key goes to the control that has the focus there, through the
// shortcut map.
void PressEscape(QWidget* window)
{
    EXPECT_TRUE(TakesTheKeys(window));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr && focus->window() == window->window() ? focus : window,
                    Qt::Key_Escape);
}

double Metric(const MarketSystem& ms, int id)
{
    return ms.analysis.statsAll.values[static_cast<std::size_t>(id)];
}

class CancelledRecalculationTest : public ShownMainWindow<> {
protected:
    // A list more than the views recalculate in the foreground, opened and
    // recalculated.
    app::KEQDoc* openLongList()
    {
        const QString path = gui.folder() + "/long.txt";
        if (!WriteDailyTrades(path, app::kForegroundRecalcTrades + 500))
            return nullptr;
        gui.openTradeFile(path);
        auto* doc = qobject_cast<app::KEQDoc*>(frame().activeDocument());
        if (doc == nullptr)
            return nullptr;
        EXPECT_GT(doc->marketSystem.sequence.orderLength, app::kForegroundRecalcTrades);
        EXPECT_TRUE(RunEventsUntil([&] { return !app::RecalculationUnderWay(doc); }, 120000));
        // An account no order of the trades takes below 0.
        doc->marketSystem.analysis.startingEquity = 10000000;
        doc->updateAllViews();
        EXPECT_TRUE(RunEventsUntil([&] { return !app::RecalculationUnderWay(doc); }, 120000));
        QuietGuiApp::settle();
        return doc;
    }

    // The figures a full run of the document's settings gives, worked out
    // on a copy: net profit and the last point of the curve.
    static std::pair<double, double> FullRun(const MarketSystem& ms)
    {
        MarketSystem copy(ms);
        copy.busy = 0;
        copy.cancel = 0;
        int sizingError = 0;
        app::RecalculateMarketSystem(copy, sizingError);
        return {Metric(copy, kNetProfit),
                copy.equityCurve[static_cast<std::size_t>(copy.sequence.orderLength)]};
    }
    static std::pair<double, double> Shown(const MarketSystem& ms)
    {
        return {Metric(ms, kNetProfit),
                ms.equityCurve[static_cast<std::size_t>(ms.sequence.orderLength)]};
    }

    int cancelledMessages()
    {
        int n = 0;
        for (const auto& call : gui.boxes().calls())
            n += call.text == kCancelledText;
        return n;
    }

    // The cases that the keys drive, run offscreen and on an X server.
    void escapeInTheSetupSheet();
    void escOnTheChart();
    void escapeInASheetWaitingForAMonteCarloRun();
};

// Escape in Analysis Setup while its Apply's recalculation runs changes
// nothing: the run ends in full, with no message, and the sheet stays open
// until OK.
void CancelledRecalculationTest::escapeInTheSetupSheet()
{
    app::KEQDoc* doc = openLongList();
    ASSERT_NE(doc, nullptr);
    const double before = Metric(doc->marketSystem, kNetProfit);
    HeldWorker worker;
    bool closedByOk = false;
    const auto steps = [&](QWidget* w) {
        auto* sheet = qobject_cast<ui::SettingsSheet*>(w);
        ASSERT_NE(sheet, nullptr);
        QTabBar* tabs = sheet->tabs()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        ASSERT_EQ(tabs->tabText(tabs->currentIndex()), "Account Settings");
        Type(Control<QLineEdit>(sheet, 1504), QStringLiteral("3"));
        auto* ok = Control<QPushButton>(sheet, 1);
        QTest::mouseClick(Control<QPushButton>(sheet, 12321), Qt::LeftButton);
        ASSERT_TRUE(RunEventsUntil([&] { return worker.held(); }));
        ASSERT_TRUE(doc->isBusy());
        ASSERT_TRUE(RunEventsUntil([&] { return !ok->isEnabled(); }, 5000));
        PressEscape(sheet);
        EXPECT_TRUE(sheet->isVisible());
        worker.release();
        ASSERT_TRUE(RunEventsUntil([&] { return ok->isEnabled(); }, 120000));
        EXPECT_TRUE(sheet->isVisible());
        QTest::mouseClick(ok, Qt::LeftButton);
        closedByOk = !sheet->isVisible();
    };
    InModal([&] { ASSERT_TRUE(PressOnMainWindow(frame(), Qt::Key_F2)); },
            [&](QDialog* sheet) {
                steps(sheet);
                // A step that failed leaves no run held: the sheet can close.
                worker.release();
                RunEventsUntil([&] { return !doc->isBusy(); }, 120000);
            });
    EXPECT_TRUE(closedByOk);
    ASSERT_TRUE(RunEventsUntil([&] { return !app::RecalculationUnderWay(doc); }, 120000));
    QuietGuiApp::settle();

    EXPECT_EQ(doc->marketSystem.analysis.commission, 3);
    const auto full = FullRun(doc->marketSystem);
    EXPECT_EQ(Shown(doc->marketSystem), full);
    EXPECT_NE(full.first, before) << "the commission counts";
    EXPECT_EQ(cancelledMessages(), 0);
}

// Esc on the chart stops the recalculation Randomize set off: the program
// says the figures are incomplete, and the toolbar's Recalculate then runs
// in full.
void CancelledRecalculationTest::escOnTheChart()
{
    app::KEQDoc* doc = openLongList();
    ASSERT_NE(doc, nullptr);
    const auto full = Shown(doc->marketSystem);
    auto* view = qobject_cast<app::ChartView*>(doc->firstView());
    ASSERT_NE(view, nullptr);
    {
        HeldWorker worker;
        ASSERT_TRUE(frame().routeCommand(cmd::kRandomizeTradeOrder));
        ASSERT_TRUE(RunEventsUntil([&] { return worker.held(); }));
        ASSERT_TRUE(doc->isBusy());
        view->setFocus();
        PressEscape(view);
        worker.release();
        ASSERT_TRUE(RunEventsUntil([&] { return !app::RecalculationUnderWay(doc); }, 120000));
    }
    QuietGuiApp::settle();
    ASSERT_EQ(cancelledMessages(), 1);
    const auto message = gui.boxes().last();
    EXPECT_EQ(message.caption, "KEQ");
    EXPECT_EQ(message.text, kCancelledText);
    EXPECT_EQ(message.icon, MbIconExclamation);
    EXPECT_NE(Shown(doc->marketSystem), full) << "the run was cut short";

    QTest::mouseClick(frame().chartToolbar()->recalculateButton(), Qt::LeftButton);
    ASSERT_TRUE(RunEventsUntil([&] { return !app::RecalculationUnderWay(doc); }, 120000));
    QuietGuiApp::settle();
    // One unit of every trade, never below 0: the net profit does not
    // depend on the order.
    EXPECT_EQ(Shown(doc->marketSystem), full);
    EXPECT_EQ(Shown(doc->marketSystem), FullRun(doc->marketSystem));
    EXPECT_EQ(cancelledMessages(), 1);
}

// With the chart in the Monte Carlo display, a recalculation stopped by Esc
// starts no new run on its own: the chart shows the curve there is. So too
// where Esc comes after the walk, before the run's end reaches the window:
// the figures are whole then, and nothing says otherwise.
TEST_F(CancelledRecalculationTest, AStoppedRecalculationStartsNoMonteCarloRun)
{
    app::KEQDoc* doc = openLongList();
    ASSERT_NE(doc, nullptr);
    auto* view = qobject_cast<app::ChartView*>(doc->firstView());
    ASSERT_NE(view, nullptr);
    doc->marketSystem.analysis.mcSamples = 5;
    for (const bool afterTheWalk : {false, true}) {
        SCOPED_TRACE(afterTheWalk ? "Esc after the walk" : "Esc during the run");
        ASSERT_TRUE(PressOnMainWindow(frame(), Qt::Key_F4));
        doc->showMonteCarloResults = 0; // no results window at the end of this run
        ASSERT_TRUE(RunEventsUntil([&] { return !app::RecalculationUnderWay(doc); }, 120000));
        QuietGuiApp::settle();
        ASSERT_EQ(doc->chartFormat.equityType, 1);
        const std::size_t boxesBefore = gui.boxes().calls().size();
        const auto full = FullRun(doc->marketSystem);
        {
            // A new range invalidates the Monte Carlo results.
            HeldWorker worker;
            app::ChartToolbar& toolbar = *frame().chartToolbar();
            toolbar.firstEdit()->setText(afterTheWalk ? QStringLiteral("1") : QStringLiteral("2"));
            QTest::mouseClick(toolbar.recalculateButton(), Qt::LeftButton);
            ASSERT_TRUE(RunEventsUntil([&] { return worker.held(); }));
            ASSERT_FALSE(doc->marketSystem.analysis.monteCarloValid);
            view->setFocus();
            ASSERT_TRUE(TakesTheKeys(view));
            if (afterTheWalk)
                worker.runHere(); // its end waits in the event queue
            PressEscape(view);
            worker.release();
            ASSERT_TRUE(RunEventsUntil([&] { return !app::RecalculationUnderWay(doc); }, 120000));
        }
        QuietGuiApp::settle();
        EXPECT_FALSE(doc->isBusy());
        EXPECT_EQ(doc->chartFormat.equityType, 0);
        EXPECT_EQ(view->chart().equityType, 0);
        if (afterTheWalk) {
            EXPECT_EQ(gui.boxes().calls().size(), boxesBefore);
            EXPECT_NE(Shown(doc->marketSystem), full) << "the run before the range changed";
            EXPECT_EQ(Shown(doc->marketSystem), FullRun(doc->marketSystem));
        } else {
            ASSERT_EQ(gui.boxes().calls().size(), boxesBefore + 1);
            EXPECT_EQ(gui.boxes().last().text, kCancelledText);
        }
    }
}

// With the chart in the Monte Carlo display, Apply in Position Sizing sets
// off a run that the sheet waits for. Escape stops it, as on the chart: the
// run ends cancelled, long before its 20,000 samples, and the sheet's
// buttons come back.
void CancelledRecalculationTest::escapeInASheetWaitingForAMonteCarloRun()
{
    const QString path = gui.folder() + "/futures.txt";
    ASSERT_TRUE(QFile::copy(kTabSample, path));
    gui.openTradeFile(path);
    auto* doc = qobject_cast<app::KEQDoc*>(frame().activeDocument());
    ASSERT_NE(doc, nullptr);
    doc->marketSystem.analysis.mcSamples = 20;
    ASSERT_TRUE(PressOnMainWindow(frame(), Qt::Key_F4));
    doc->showMonteCarloResults = 0;
    ASSERT_TRUE(RunEventsUntil([&] { return !doc->isBusy(); }, 60000));
    QuietGuiApp::settle();
    ASSERT_EQ(doc->chartFormat.equityType, 1);
    doc->marketSystem.analysis.mcSamples = 20000;

    HeldWorker worker;
    bool closedByOk = false;
    const auto steps = [&](QWidget* sheet) {
        auto* methods = Control<QListWidget>(sheet, 1418);
        auto* percent = Control<QLineEdit>(sheet, 1194);
        auto* ok = Control<QPushButton>(sheet, 1);
        auto* apply = Control<QPushButton>(sheet, 12321);
        ASSERT_TRUE(methods && percent && ok && apply);
        // What the sheet's opening set off (the chart repainted for the
        // main window losing the keys) is over long before a user clicks.
        QuietGuiApp::runPosted();
        // (The list lays its items out once it is on screen.)
        const auto fixedRisk = [methods] { return methods->visualItemRect(methods->item(6)); };
        ASSERT_TRUE(RunEventsUntil([&] { return !fixedRisk().isEmpty(); }));
        QTest::mouseClick(methods->viewport(), Qt::LeftButton, {}, fixedRisk().center());
        ASSERT_EQ(methods->currentRow(), 6);
        Type(percent, QStringLiteral("2"));
        QTest::mouseClick(apply, Qt::LeftButton);
        // The recalculation Apply asked for, then the chart's run, held.
        ASSERT_TRUE(RunEventsUntil([&] { return worker.held(); }, 10000));
        ASSERT_TRUE(RunEventsUntil([&] { return !ok->isEnabled(); }, 5000));
        PressEscape(sheet);
        EXPECT_TRUE(sheet->isVisible());
        worker.release();
        ASSERT_TRUE(RunEventsUntil([&] { return ok->isEnabled(); }, 60000));
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(gui.boxes().last().caption, "Monte Carlo Analysis");
        EXPECT_EQ(gui.boxes().last().text, "Monte Carlo analysis cancelled.");
        EXPECT_EQ(doc->chartFormat.equityType, 0);
        QTest::mouseClick(ok, Qt::LeftButton);
        closedByOk = !sheet->isVisible();
    };
    InModal([&] { ASSERT_TRUE(frame().routeCommand(cmd::kAnalysisPositionSizing)); },
            [&](QDialog* sheet) {
                steps(sheet);
                // A step that failed leaves no run going: the sheet can close.
                if (sheet->isVisible()) {
                    doc->marketSystem.cancel = 1;
                    worker.release();
                    RunEventsUntil([&] { return !doc->isBusy(); }, 60000);
                }
            });
    EXPECT_TRUE(closedByOk);
    EXPECT_EQ(doc->marketSystem.analysis.psMethod, kPSFixedRisk);
    EXPECT_EQ(doc->marketSystem.analysis.riskPercent, 2);
    ASSERT_TRUE(RunEventsUntil([&] { return !doc->isBusy(); }, 60000));
    QuietGuiApp::settle();
}

TEST_F(CancelledRecalculationTest, EscapeInTheSetupSheetLeavesTheRecalculationToEnd)
{
    escapeInTheSetupSheet();
}

TEST_F(CancelledRecalculationTest, EscOnTheChartStopsTheRecalculationAndSaysSo)
{
    escOnTheChart();
}

TEST_F(CancelledRecalculationTest, EscapeInASheetWaitingForAMonteCarloRunStopsIt)
{
    escapeInASheetWaitingForAMonteCarloRun();
}

// The same keys where the platform's own key bindings are those of X.
TEST_F(CancelledRecalculationTest, EscapeInTheSetupSheetOnAnXServer)
{
    KEQ_RUN_ON_A_VIRTUAL_X_SERVER();
    escapeInTheSetupSheet();
}

TEST_F(CancelledRecalculationTest, EscOnTheChartOnAnXServer)
{
    KEQ_RUN_ON_A_VIRTUAL_X_SERVER();
    escOnTheChart();
}

TEST_F(CancelledRecalculationTest, EscapeInASheetWaitingForAMonteCarloRunOnAnXServer)
{
    KEQ_RUN_ON_A_VIRTUAL_X_SERVER();
    escapeInASheetWaitingForAMonteCarloRun();
}

} // namespace cancelled_recalculation
} // namespace keq::test
