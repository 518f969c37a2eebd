// An optimisation that stores new parameters invalidates the Monte Carlo
// results; a chart in the Monte Carlo display re-runs the analysis quietly
// however the run ended (to its end, or by Cancel Save), even when the
// chart is painted right after the ending, as a closed question box
// exposes it. While a portfolio's run is under way, nothing recalculates
// the portfolio it reads.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/document_views.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "dialogs/optimisation_dlg.h"
#include "engine/ps_method.h"
#include "framework/dialog_units.h"
#include "portfolio/portfolio.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/window_keys_helpers.h"

namespace keq::test {
namespace {

constexpr char kMonteCarloNoLongerValid[] =
    "Monte Carlo plotting is no longer valid. Please re-run Monte Carlo analysis.";

struct OptimisationEndCase {
    const char* name;
    bool portfolio;
    bool cancelSave;
};

TEST(OptimisationEndChart, EitherEndingRerunsTheMonteCarloDisplayQuietly)
{
    const OptimisationEndCase cases[] = {
        {"market system, run to its end", false, false},
        {"portfolio, run to its end", true, false},
        {"portfolio, Cancel Save", true, true},
    };
    for (const OptimisationEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        QuietGuiApp gui;
        app::MainFrame& frame = *gui.app().mainFrame();
        frame.resize(1200, 800);
        frame.show();
        ui::Document* doc = nullptr;
        MarketSystem* analysed = nullptr;
        Portfolio* portfolio = nullptr;
        int* showResults = nullptr;
        if (c.portfolio) {
            gui.openTradeFilesAsPortfolio(kTabSample, {"m1.txt", "m2.txt"});
            auto* port = qobject_cast<app::PortDoc*>(frame.activeDocument());
            ASSERT_NE(port, nullptr);
            port->portfolio->settings.Member(0).method = kPSFixedSize;
            showResults = &port->showMonteCarloResults;
            portfolio = port->portfolio.get();
            analysed = &port->combined();
            analysed->analysis.populationSize = 4;
            analysed->analysis.generations = c.cancelSave ? 1000000 : 1;
            doc = port;
        } else {
            const QString path = gui.folder() + "/futures.txt";
            ASSERT_TRUE(QFile::copy(kTabSample, path));
            gui.openTradeFile(path);
            auto* market = qobject_cast<app::KEQDoc*>(frame.activeDocument());
            ASSERT_NE(market, nullptr);
            market->marketSystem.analysis.psMethod = kPSFixedSize;
            showResults = &market->showMonteCarloResults;
            analysed = &market->marketSystem;
            doc = market;
        }
        analysed->analysis.mcSamples = 20;
        auto* view = qobject_cast<app::ChartView*>(doc->firstView());
        ASSERT_NE(view, nullptr);

        // The chart shows Monte Carlo curves.
        ASSERT_TRUE(PressOnMainWindow(frame, Qt::Key_F4));
        *showResults = 0; // no results window at the end of this run
        ASSERT_TRUE(RunEventsUntil([&] { return !doc->isBusy(); }, 60000));
        QuietGuiApp::settle();
        ASSERT_EQ(view->chartFormat().equityType, 1);
        ASSERT_TRUE(analysed->analysis.monteCarloValid);

        ASSERT_TRUE(PressOnMainWindow(frame, Qt::Key_F7));
        QDialog* window = c.portfolio ? qobject_cast<app::PortDoc*>(doc)->optimisationDialog
                                      : qobject_cast<app::KEQDoc*>(doc)->optimisationDialog;
        ASSERT_NE(window, nullptr);
        auto* dialog = qobject_cast<ui::OptimisationDlgBase*>(window);
        int result = -1;
        QObject::connect(dialog, &ui::OptimisationDlgBase::runFinished, [&](int r) {
            result = r;
            // The chart is painted before anything posted at the end runs.
            view->repaint();
        });
        auto click = [window](int id) {
            auto* button = window->findChild<QPushButton*>(ui::ControlName(id));
            ASSERT_NE(button, nullptr);
            QTest::mouseClick(button, Qt::LeftButton);
        };
        click(ui::OptimisationDlgBase::kOptimize);
        ASSERT_TRUE(dialog->running());
        if (c.cancelSave) {
            PortOptProgress p;
            ASSERT_TRUE(RunEventsUntil(
                [&] {
                    return portfolio->ReadProgress(p, 0) && p.generation >= 1 &&
                        p.bestFitness > kLowestFitness;
                },
                60000));
            gui.boxes().queueAnswer(IdYes);
            click(ui::OptimisationDlgBase::kCancelSave);
        }
        ASSERT_TRUE(RunEventsUntil([&] { return result >= 0; }, 60000));
        ASSERT_EQ(result, 1) << gui.boxes().last().text;
        ASSERT_TRUE(RunEventsUntil([&] { return !doc->isBusy(); }, 60000));
        QuietGuiApp::settle();

        // The run is over, whatever its end set off: nothing is left to
        // estimate, also after the window's timer ticked.
        RunEventsFor(700);
        auto* remaining =
            window->findChild<QLineEdit*>(ui::ControlName(ui::OptimisationDlgBase::kRemaining));
        ASSERT_NE(remaining, nullptr);
        EXPECT_EQ(remaining->text().toStdString(), "");

        for (const auto& box : gui.boxes().calls())
            EXPECT_NE(box.text, kMonteCarloNoLongerValid);
        EXPECT_EQ(view->chartFormat().equityType, 1);
        EXPECT_TRUE(analysed->analysis.monteCarloValid);
        view->repaint();
        EXPECT_EQ(view->chart().equityType, 1);
        window->close();
    }
}

// The start of a run updates the views of the portfolio it reads without
// recalculating it: a portfolio recalculates while marked busy (after its
// setup), and a recalculation would write what the run is reading.
TEST(OptimisationEndChart, APortfolioIsNotRecalculatedBeneathItsRun)
{
    QuietGuiApp gui;
    app::MainFrame& frame = *gui.app().mainFrame();
    frame.resize(1200, 800);
    frame.show();
    gui.openTradeFilesAsPortfolio(kTabSample, {"m1.txt", "m2.txt"});
    auto* port = qobject_cast<app::PortDoc*>(frame.activeDocument());
    ASSERT_NE(port, nullptr);
    port->portfolio->settings.Member(0).method = kPSFixedSize;
    port->combined().analysis.populationSize = 4;
    port->combined().analysis.generations = 1000000;
    ASSERT_TRUE(PressOnMainWindow(frame, Qt::Key_F7));
    auto* dialog = qobject_cast<ui::OptimisationDlgBase*>(port->optimisationDialog.data());
    ASSERT_NE(dialog, nullptr);
    int result = -1;
    QObject::connect(dialog, &ui::OptimisationDlgBase::runFinished, [&](int r) { result = r; });
    auto click = [dialog](int id) {
        auto* button = dialog->findChild<QPushButton*>(ui::ControlName(id));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    const int recalculations = app::ViewRecalculationCount();
    click(ui::OptimisationDlgBase::kOptimize);
    ASSERT_TRUE(dialog->running());
    PortOptProgress p;
    ASSERT_TRUE(RunEventsUntil(
        [&] { return port->portfolio->ReadProgress(p, 0) && p.generation >= 1; }, 60000));
    EXPECT_EQ(app::ViewRecalculationCount(), recalculations);
    EXPECT_TRUE(port->isBusy());

    gui.boxes().queueAnswer(IdYes);
    click(ui::OptimisationDlgBase::kCancelRun);
    ASSERT_TRUE(RunEventsUntil([&] { return result >= 0; }, 60000));
    ASSERT_TRUE(RunEventsUntil([&] { return !port->isBusy(); }, 60000));
    QuietGuiApp::settle();
    dialog->close();
}

// Notes, for each message box, whether the optimisation window's Cancel
// and Close buttons were on as it came.
class OptimisationButtonsAtEachBox : public MessageBoxService {
public:
    struct Seen {
        std::string text;
        bool cancel;
        bool close;
    };
    QPointer<QDialog> window;
    std::vector<Seen> seen;

    int show(const std::string&, const std::string& text, int buttons, int) override
    {
        auto on = [this](int id) {
            auto* b = window ? window->findChild<QPushButton*>(ui::ControlName(id)) : nullptr;
            return b && b->isEnabled();
        };
        seen.push_back(
            {text, on(ui::OptimisationDlgBase::kCancelRun), on(ui::OptimisationDlgBase::kClose)});
        return DefaultMessageBoxAnswer(buttons);
    }
};

// A run whose end recalculates a document with a trade of undefined
// profit: the recalculation's message comes with the window already idle
// (nothing left to cancel, Close on).
TEST(OptimisationEndChart, TheRecalculationsMessageComesWithTheWindowIdle)
{
    QuietGuiApp gui;
    app::MainFrame& frame = *gui.app().mainFrame();
    frame.resize(1200, 800);
    frame.show();
    QFile sample(kTabSample);
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = sample.readAll().split('\n');
    // The second trade loses its exit price and its profit.
    QList<QByteArray> cells = lines[2].split('\t');
    ASSERT_GE(cells.size(), 11);
    cells[6].clear();
    cells[10].clear();
    lines[2] = cells.join('\t');
    const QString path = gui.folder() + "/undefined.txt";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join('\n'));
    }
    gui.openTradeFile(path);
    auto* doc = qobject_cast<app::KEQDoc*>(frame.activeDocument());
    ASSERT_NE(doc, nullptr);
    doc->marketSystem.analysis.psMethod = kPSFixedSize;
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.updateCommandStates();
    QTest::keyClick(&frame, Qt::Key_F7);
    auto* dialog = qobject_cast<ui::OptimisationDlgBase*>(doc->optimisationDialog.data());
    ASSERT_NE(dialog, nullptr);

    auto boxes = std::make_shared<OptimisationButtonsAtEachBox>();
    boxes->window = dialog;
    const std::shared_ptr<MessageBoxService> recorder = SetMessageBoxService(boxes);
    int result = -1;
    QObject untilTheTestEnds;
    QObject::connect(dialog, &ui::OptimisationDlgBase::runFinished, &untilTheTestEnds,
                     [&](int r) { result = r; });
    QTest::mouseClick(dialog->findChild<QPushButton*>(ui::ControlName(1574)), Qt::LeftButton);
    ASSERT_TRUE(dialog->running());
    const bool ended = RunEventsUntil([&] { return result >= 0; }, 60000);
    SetMessageBoxService(recorder);
    ASSERT_TRUE(ended);

    bool recalculationMessage = false;
    for (const OptimisationButtonsAtEachBox::Seen& box : boxes->seen) {
        SCOPED_TRACE(box.text);
        recalculationMessage =
            recalculationMessage || box.text.rfind("Profit/loss undefined", 0) == 0;
        EXPECT_FALSE(box.cancel);
        EXPECT_TRUE(box.close);
    }
    EXPECT_TRUE(recalculationMessage);
    dialog->close();
}

} // namespace
} // namespace keq::test
