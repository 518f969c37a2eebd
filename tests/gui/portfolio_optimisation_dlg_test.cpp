// The portfolio optimisation dialog on a two-member portfolio built in
// memory: typing clamps without pop-ups, a small genetic run to its end
// with the engine's status text in the message line, and runs cancelled
// midway with and without keeping the best, with and without Monte Carlo.
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "dialogs/optimisation_dlg.h"
#include "engine/ps_method.h"
#include "framework/document_interfaces.h"
#include "platform/message_box_recorder.h"
#include "portfolio/genetic_optimiser.h"
#include "portfolio/portfolio_fixtures.h"
#include "tests/gui/control_table.h"
#include "tests/gui/tab_sample_test.h"
#include "tests/gui/sheet_fake_portfolio.h"

namespace keq::test {
namespace {

// The fake's title is a full path, and the dialog test expects the window title to carry only its
// last part, "Futures.keqport".
struct FakePortfolioDoc : ui::testing::FakePortfolioDocument {
    std::string documentTitle() const override { return "/data/Futures.keqport"; }
};

// Two members on Fixed Size in memory.
void BuildTwoMembers(Portfolio& pf)
{
    // Builds two Fixed Size members, with three trades and two trades, each mixing wins and
    // losses, so the optimiser has more than one member to size.
    Build(pf,
          {MemberSetup({Dated(100, 1, 2), Dated(-40, 2, 3), Dated(70, 3, 4)}, 1, kPSFixedSize, 1),
           MemberSetup({Dated(40, 1, 3), Dated(-20, 3, 5)}, 1, kPSFixedSize, 1)},
          100000);
}

TEST(PortfolioOptimisationDlg, ClampsAndARunToTheEnd)
{
    auto boxes = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService install(boxes);
    FakePortfolioDoc doc;
    BuildTwoMembers(doc.pf);
    // The dialog has no parent, so the test deletes it by hand once the run has ended.
    auto* dlg = new ui::PortfolioOptimisationDlg(doc, nullptr, {});
    EXPECT_EQ(dlg->windowTitle(), "Optimize Position Sizing: Futures.keqport");
    ui::testing::ExpectControls(
        *dlg,
        {
            ui::testing::ControlRow{1013, "QRadioButton", "Return-Drawdown Ratio"},
            ui::testing::ControlRow{1700, "QLabel", "Genetic Optimization Settings:"},
            ui::testing::ControlRow{1562, "QRadioButton",
                                    "Current position sizing parameter values"},
        });
    // setText alone does not emit textEdited in Qt, so the lambda emits it to reach the dialog's
    // edit handler and then returns the text as that handler left it.
    auto type = [&](int id, const QString& text) {
        auto* e = dlg->findChild<QLineEdit*>(ui::ControlName(id));
        e->setText(text);
        emit e->textEdited(text);
        return e->text();
    };
    // Out-of-range typing is clamped in place: 0 becomes 1, -3 becomes 0 and 250 becomes 100; an
    // empty field stays empty and raises no message box.
    EXPECT_EQ(type(1123, "0"), "1");
    EXPECT_EQ(type(1126, "-3"), "0");
    EXPECT_EQ(type(1128, "250"), "100");
    EXPECT_EQ(type(1131, ""), ""); // unreadable: no pop-up while typing
    EXPECT_EQ(boxes->count(), 0u);

    // Settings for a short run; the 4 typed into 1123 comes back as the portfolio's population
    // size once the run ends.
    type(1123, "4");
    type(1126, "1");
    type(1128, "60");
    type(1131, "50");
    dlg->optimize();
    ASSERT_TRUE(dlg->running());
    EXPECT_TRUE(dlg->findChild<QPushButton*>(ui::ControlName(1575))->isEnabled());
    // WaitForEnd returns the value that runFinished carried; a full run gives 1, equal to the
    // portfolio's Monte Carlo result, and leaves busy cleared.
    const int result = WaitForEnd(*dlg, &ui::OptimisationDlgBase::runFinished);
    EXPECT_EQ(result, doc.pf.monteCarloResult);
    EXPECT_EQ(doc.pf.combined.analysis.populationSize, 4);
    EXPECT_EQ(doc.pf.combined.busy.load(), 0);
    ASSERT_EQ(result, 1);
    EXPECT_EQ(dlg->message(), "Optimization complete.");
    // A completed run marks the document modified exactly once.
    EXPECT_EQ(doc.modifiedMarks, 1);
    delete dlg;
}

// The cancel comes once the run is evolving and has a best candidate, as
// the user sees it in the dialog.
TEST(PortfolioOptimisationDlg, CancelMidwayKeepsOrDropsTheBest)
{
    auto boxes = std::make_shared<MessageBoxRecorder>();
    ScopedMessageBoxService install(boxes);
    // Four passes cover each pairing of sequence source and cancel kind, each on a fresh document
    // and dialog.
    for (int monteCarlo : {0, 1})
        for (bool save : {false, true}) {
            SCOPED_TRACE(monteCarlo ? "Monte Carlo" : "current sequence");
            SCOPED_TRACE(save ? "cancel save" : "cancel");
            FakePortfolioDoc doc;
            BuildTwoMembers(doc.pf);
            Analysis& a = doc.pf.combined.analysis;
            a.optUseMonteCarlo = monteCarlo;
            a.mcSamples = 5;
            a.populationSize = 4;
            // A million generations keeps the run from ending before the cancel arrives, while 5
            // samples and a population of 4 keep each generation short.
            a.generations = 1000000;
            // Snapshot taken before the run, so a plain cancel can be shown to leave the settings
            // untouched.
            const PortSettings before = doc.pf.settings;
            auto* dlg = new ui::PortfolioOptimisationDlg(doc, nullptr, {});
            dlg->show();
            // The user's clicks: Optimize, then Cancel or Cancel Save.
            const auto click = [dlg](int id) {
                auto* b = dlg->findChild<QPushButton*>(ui::ControlName(id));
                ASSERT_NE(b, nullptr) << id;
                QTest::mouseClick(b, Qt::LeftButton);
            };
            click(ui::PortfolioOptimisationDlg::kOptimize);
            ASSERT_TRUE(dlg->running());
            PortOptProgress p;
            // Polls the progress record until at least one generation has passed and the best
            // fitness has risen above kLowestFitness, processing events in 5 ms slices so the
            // dialog keeps updating.
            while (
                !(doc.pf.ReadProgress(p, 0) && p.generation >= 1 && p.bestFitness > kLowestFitness))
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            // Answers Yes to the box that the cancel click raises; its caption is checked once the
            // click returns.
            boxes->queueAnswer(IdYes);
            click(save ? ui::PortfolioOptimisationDlg::kCancelSave
                       : ui::PortfolioOptimisationDlg::kCancelRun);
            EXPECT_EQ(boxes->last().caption, "Position Sizing Optimization");
            const int result = WaitForEnd(*dlg, &ui::OptimisationDlgBase::runFinished);
            // Cancel Save ends with result 1 and stores the best, recording whether Monte Carlo
            // was in use; a plain cancel returns 0, stores nothing and marks nothing.
            EXPECT_EQ(result, save ? 1 : 0);
            EXPECT_EQ(doc.pf.optData.hasResult, save ? 1 : 0);
            EXPECT_EQ(doc.pf.optData.useMonteCarlo, save ? monteCarlo : 0);
            EXPECT_EQ(doc.modifiedMarks, save ? 1 : 0);
            EXPECT_EQ(dlg->message(),
                      save ? "Optimization cancelled but results saved."
                           : "Optimization cancelled or failed. Results not saved.");
            if (!save) {
                EXPECT_TRUE(doc.pf.settings == before);
                EXPECT_EQ(boxes->last().text, "Optimization cancelled or failed.");
            }
            // Whichever way the run ends, the cancel, save-best and busy flags are left at 0.
            EXPECT_EQ(doc.pf.combined.cancel.load(), 0);
            EXPECT_EQ(doc.pf.combined.saveBest.load(), 0);
            EXPECT_EQ(doc.pf.combined.busy.load(), 0);
            delete dlg;
        }
}

} // namespace
} // namespace keq::test
