// The market-system optimisation dialog on the tab sample: its template,
// a run to the end, cancels with and without keeping the best result (also
// of Monte Carlo trials, and of a cancel given before the engine started),
// a refused start on a bad field or a busy system.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "dialogs/optimisation_dlg.h"
#include "dialogs/tools/core/optim_progress.h"
#include "engine/optimisation.h"
#include "engine/ps_method.h"
#include "support/gui_app_fixture.h"
#include "tests/gui/held_optimisation.h"
#include "tests/gui/tab_sample_test.h"
#include "tests/gui/control_table.h"

namespace keq::test {
namespace {

using ui::MarketSystemOptimisationDlg;
using ui::testing::ControlRow;
using ui::testing::HeldOptimisationDlg;

int WaitForRunEnd(ui::OptimisationDlgBase& dlg)
{
    return WaitForEnd(dlg, &ui::OptimisationDlgBase::runFinished);
}

class OptimisationDlgTest : public TabSampleTest {
protected:
    void SetUp() override
    {
        TabSampleTest::SetUp();
        ASSERT_NE(doc, nullptr);
        doc->marketSystem.analysis.psMethod = kPSFixedSize;
        doc->marketSystem.analysis.SetPSParam(1.0);
    }
};

TEST_F(OptimisationDlgTest, TemplateAndWindowLabels)
{
    doc->marketSystem.analysis.walkForward = 0;
    auto* dlg = new MarketSystemOptimisationDlg(*doc, nullptr, {});
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(), "Optimize Position Sizing: futures.keq");
    ui::testing::ExpectControls(
        *dlg,
        {
            ControlRow{1229, "QLabel", "Maximize:"},
            ControlRow{1173, "QRadioButton", "Net Profit"},
            ControlRow{1011, "QRadioButton", "Ave Trade, %"},
            ControlRow{1013, "QRadioButton", "Return-DD Ratio"},
            ControlRow{1187, "QRadioButton", "Max Position Size"},
            ControlRow{1181, "QCheckBox", "Limit max percent drawdown to "},
            ControlRow{1176, "QRadioButton", "All trades in current sequence"},
            ControlRow{1177, "QRadioButton", "Walk forward. Opt window:"},
            ControlRow{1180, "QRadioButton", "Monte Carlo analysis"},
            ControlRow{1002, "QRadioButton",
                       "Exhaustive search (recommended for fixed size position sizing)"},
            ControlRow{1574, "QPushButton", "Optimize"},
            ControlRow{1576, "QPushButton", "Cancel"},
            ControlRow{1575, "QPushButton", "Cancel Save"},
            ControlRow{2, "QPushButton", "Close"},
            ControlRow{1329, "QPushButton", "View Full Results"},
            ControlRow{1563, "QLineEdit", tools::kOptimIdleText},
        });
    EXPECT_EQ(control<QPushButton>(*dlg, 1575)->toolTip(),
              "Cancel optimization and save current best results");
    EXPECT_FALSE(control<QPushButton>(*dlg, 1576)->isEnabled());
    EXPECT_FALSE(control<QPushButton>(*dlg, 1329)->isEnabled());
    EXPECT_TRUE(control<QPushButton>(*dlg, 1574)->isEnabled());
    EXPECT_FALSE(control<QLabel>(*dlg, 1024)->isVisible());
    // Typing a window length chooses walk forward and shows the labels.
    auto* window = control<QLineEdit>(*dlg, 1178);
    window->setText("5");
    emit window->textEdited("5");
    EXPECT_TRUE(control<QRadioButton>(*dlg, 1177)->isChecked());
    EXPECT_TRUE(control<QLabel>(*dlg, 1024)->isVisible());
    // Esc asks; No changes nothing.
    gui.boxes().queueAnswer(IdNo);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dlg, &esc);
    EXPECT_EQ(gui.boxes().last().text, tools::kCancelNoSaveQuestion);
    EXPECT_EQ(gui.boxes().last().caption, "Optimize Position Sizing");
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->message(), tools::kOptimIdleText);
    dlg->close();
}

TEST_F(OptimisationDlgTest, BadFieldOrBusySystemStartsNothing)
{
    auto* dlg = new MarketSystemOptimisationDlg(*doc, nullptr, {});
    control<QCheckBox>(*dlg, 1181)->setChecked(true);
    auto* dd = control<QLineEdit>(*dlg, 1182);
    dd->setEnabled(true);
    dd->setText("250");
    control<QLineEdit>(*dlg, 1178)->setText("999");
    dlg->optimize();
    EXPECT_FALSE(dlg->running());
    EXPECT_EQ(gui.boxes().last().text, "Enter a number between 0 and 100.");
    EXPECT_EQ(doc->marketSystem.busy.load(), 0);

    dd->setText("50");
    doc->marketSystem.busy = 1;
    dlg->refreshProgress();
    EXPECT_FALSE(control<QPushButton>(*dlg, 1574)->isEnabled());
    dlg->optimize();
    EXPECT_FALSE(dlg->running());
    doc->marketSystem.busy = 0;
    dlg->refreshProgress();
    EXPECT_TRUE(control<QPushButton>(*dlg, 1574)->isEnabled());
    delete dlg;
}

TEST_F(OptimisationDlgTest, RunToTheEndStoresTheResult)
{
    doc->setModified(false);
    auto* dlg = new MarketSystemOptimisationDlg(*doc, nullptr, {});
    control<QLineEdit>(*dlg, 1178)->setText("999"); // stays "all trades": clamped only
    dlg->optimize();
    ASSERT_TRUE(dlg->running());
    EXPECT_FALSE(control<QPushButton>(*dlg, 1574)->isEnabled());
    EXPECT_FALSE(control<QPushButton>(*dlg, 2)->isEnabled());
    EXPECT_TRUE(control<QPushButton>(*dlg, 1575)->isEnabled());
    EXPECT_EQ(doc->marketSystem.analysis.optWindowLength, doc->marketSystem.sequence.tradeCount);
    const int result = WaitForRunEnd(*dlg);
    EXPECT_EQ(result, 1) << gui.boxes().last().text;
    EXPECT_EQ(dlg->message(), tools::kOptimSuccessText);
    EXPECT_TRUE(control<QPushButton>(*dlg, 1329)->isEnabled());
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(doc->marketSystem.busy.load(), 0);
    EXPECT_TRUE(doc->marketSystem.analysis.optimAllTrades[kPSFixedSize].resultPresent != 0);
    EXPECT_EQ(control<QLineEdit>(*dlg, 1566)->text(), "");
    delete dlg;
}

// Every cancel lands at the fifth trial. Under Monte Carlo the trials read
// the analysis at its confidence level: at 50 % the first size tried is
// already feasible; at 95 % no size of this sample keeps a positive net
// profit, so there is no best to keep.
TEST_F(OptimisationDlgTest, CancelMidwayKeepsOrDropsTheBest)
{
    struct Case {
        const char* name;
        int monteCarlo;
        double confidence;
        bool save, kept;
    };
    const Case cases[] = {
        {"cancel", 0, 95, false, false},
        {"cancel save", 0, 95, true, true},
        {"Monte Carlo cancel", 1, 50, false, false},
        {"Monte Carlo cancel save", 1, 50, true, true},
        {"Monte Carlo cancel save, nothing feasible", 1, 95, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Analysis& a = doc->marketSystem.analysis;
        a.optUseMonteCarlo = c.monteCarlo;
        a.mcSamples = 20;
        a.mcConfidence = c.confidence;
        a.optimAllTrades[kPSFixedSize].Reset();
        auto* dlg = new HeldOptimisationDlg(*doc, nullptr, {});
        EXPECT_EQ(control<QRadioButton>(*dlg, 1180)->isChecked(), c.monteCarlo == 1);
        dlg->optimize();
        ASSERT_TRUE(dlg->running());
        while (dlg->trials < 5)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        gui.boxes().queueAnswer(IdYes);
        dlg->askCancel(c.save);
        dlg->release = true;
        EXPECT_EQ(gui.boxes().last().text,
                  c.save ? tools::kCancelSaveQuestion : tools::kCancelNoSaveQuestion);
        EXPECT_EQ(dlg->message(), tools::kOptimCancellingText);
        const int result = WaitForRunEnd(*dlg);
        EXPECT_EQ(dlg->trials.load(), 5);
        EXPECT_EQ(result, c.kept ? 1 : 0);
        EXPECT_EQ(a.optimAllTrades[kPSFixedSize].resultPresent != 0, c.kept);
        EXPECT_EQ(a.optimAllTrades[kPSFixedSize].usedMonteCarlo, c.kept ? c.monteCarlo : 0);
        EXPECT_EQ(dlg->message(), c.kept ? tools::kOptimSuccessText : tools::kOptimInvalidText);
        EXPECT_EQ(control<QPushButton>(*dlg, 1329)->isEnabled(), c.kept);
        if (c.save && !c.kept) {
            EXPECT_EQ(gui.boxes().last().text, "Optimal solution not found.");
        }
        // The run's flags end with it: the next analysis is not cancelled.
        EXPECT_EQ(doc->marketSystem.cancel.load(), 0);
        EXPECT_EQ(doc->marketSystem.saveBest.load(), 0);
        delete dlg;
    }
}

// A run of Monte Carlo trials that finds no size to keep (none keeps a
// positive net profit at 95 %) puts the parameter back, and the Monte Carlo
// results of its last trial go with it: they are not those of the size kept.
TEST_F(OptimisationDlgTest, MonteCarloTrialsWithoutASolutionLeaveNoResultsBehind)
{
    Analysis& a = doc->marketSystem.analysis;
    a.mcSamples = 20;
    a.mcConfidence = 95;
    a.optUseMonteCarlo = 1;
    // Its Monte Carlo orders are drawn alike on every run (never held): with
    // chance's orders a trial could keep its profit now and then.
    auto* dlg = new HeldOptimisationDlg(*doc, nullptr, {});
    dlg->holdAt = -1;
    dlg->show();
    QTest::mouseClick(control<QPushButton>(*dlg, ui::OptimisationDlgBase::kOptimize),
                      Qt::LeftButton);
    ASSERT_TRUE(dlg->running());
    EXPECT_EQ(WaitForRunEnd(*dlg), 0);
    EXPECT_EQ(gui.boxes().last().text, "Optimal solution not found.");
    EXPECT_EQ(a.GetPSParam(1), 1.0);
    EXPECT_EQ(a.monteCarloValid, 0);
    delete dlg;
}

// A system that has no thread to give: Optimize leaves nothing busy, the
// window idle, and says so.
class UnstartableOptimisationDlg : public MarketSystemOptimisationDlg {
public:
    using MarketSystemOptimisationDlg::MarketSystemOptimisationDlg;

protected:
    std::thread startWorker(std::function<void()>) override
    {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
};

TEST_F(OptimisationDlgTest, AWorkerThatCannotStartLeavesNothingBusy)
{
    auto* dlg = new UnstartableOptimisationDlg(*doc, nullptr, {});
    dlg->show();
    QTest::mouseClick(control<QPushButton>(*dlg, ui::OptimisationDlgBase::kOptimize),
                      Qt::LeftButton);
    EXPECT_FALSE(dlg->running());
    EXPECT_EQ(doc->marketSystem.busy.load(), 0);
    EXPECT_EQ(gui.boxes().last().text, "The optimization could not be started.");
    EXPECT_EQ(gui.boxes().last().caption, "Optimize Position Sizing");
    EXPECT_EQ(dlg->message(), tools::kOptimIdleText);
    EXPECT_TRUE(control<QPushButton>(*dlg, ui::OptimisationDlgBase::kOptimize)->isEnabled());
    EXPECT_TRUE(control<QPushButton>(*dlg, ui::OptimisationDlgBase::kClose)->isEnabled());
    EXPECT_FALSE(control<QPushButton>(*dlg, ui::OptimisationDlgBase::kCancelRun)->isEnabled());
    dlg->close();
}

// The engine clears the flags as its run begins: a Cancel Save answered
// before the worker got there is passed on again at the next progress
// tick, and the run still stops early with its best.
TEST_F(OptimisationDlgTest, CancelBeforeTheEngineStartsIsNotLost)
{
    auto* dlg = new HeldOptimisationDlg(*doc, nullptr, {});
    dlg->holdStart = true;
    dlg->optimize();
    ASSERT_TRUE(dlg->running());
    gui.boxes().queueAnswer(IdYes);
    dlg->askCancel(true);
    dlg->startRelease = true;
    // (The dialog's own timer may pass the cancel on first.)
    while (dlg->running() && dlg->trials < 5)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    dlg->refreshProgress();
    dlg->release = true;
    EXPECT_EQ(WaitForRunEnd(*dlg), 1);
    EXPECT_LE(dlg->trials.load(), 5);
    EXPECT_NE(doc->marketSystem.analysis.optimAllTrades[kPSFixedSize].resultPresent, 0);
    EXPECT_EQ(doc->marketSystem.cancel.load(), 0);
    delete dlg;
}

// Cancel Save answered after a plain Cancel, before the run stopped, still
// keeps the best.
TEST_F(OptimisationDlgTest, CancelSaveAfterACancelKeepsTheBest)
{
    auto* dlg = new HeldOptimisationDlg(*doc, nullptr, {});
    dlg->optimize();
    while (dlg->running() && dlg->trials < 5)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    gui.boxes().queueAnswer(IdYes);
    dlg->askCancel(false);
    gui.boxes().queueAnswer(IdYes);
    dlg->askCancel(true);
    dlg->release = true;
    EXPECT_EQ(WaitForRunEnd(*dlg), 1);
    EXPECT_NE(doc->marketSystem.analysis.optimAllTrades[kPSFixedSize].resultPresent, 0);
    delete dlg;
}

// A Yes given once the run is over (or with none running) cancels nothing.
TEST_F(OptimisationDlgTest, CancelWithoutARunLeavesTheSystemAlone)
{
    auto* dlg = new MarketSystemOptimisationDlg(*doc, nullptr, {});
    gui.boxes().queueAnswer(IdYes);
    dlg->askCancel(true);
    EXPECT_EQ(gui.boxes().last().text, tools::kCancelSaveQuestion);
    EXPECT_EQ(doc->marketSystem.cancel.load(), 0);
    EXPECT_EQ(doc->marketSystem.saveBest.load(), 0);
    EXPECT_EQ(dlg->message(), tools::kOptimIdleText);
    delete dlg;
}

} // namespace
} // namespace keq::test
