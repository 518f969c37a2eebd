// The market-system optimisation dialog on the tab sample: its template,
// a run to the end, cancels with and without keeping the best result, a
// refused start on a bad field or a busy system.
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
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "dialogs/optimisation_dlg.h"
#include "dialogs/tools/core/optim_progress.h"
#include "engine/optimisation.h"
#include "engine/ps_method.h"
#include "support/gui_app_fixture.h"
#include "tests/gui/control_table.h"

namespace keq::test {
namespace {

using ui::MarketSystemOptimisationDlg;
using ui::testing::ControlRow;

const QString kTabSample = QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt");

// Holds the optimiser at its fifth trial until the test lets it go, so a
// cancel lands midway whatever the machine's speed.
class GatedDlg : public MarketSystemOptimisationDlg {
public:
    using MarketSystemOptimisationDlg::MarketSystemOptimisationDlg;
    std::atomic<int> trials{0};
    std::atomic<bool> release{false};

protected:
    int runEngine() override
    {
        OptimHooks hooks;
        hooks.beforeTrial = [this] {
            if (++trials == 5)
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        OptimHookScope scope(hooks);
        return MarketSystemOptimisationDlg::runEngine();
    }
};

class OptimisationDlgTest : public ::testing::Test {
protected:
    QuietGuiApp gui;
    app::KEQDoc* doc = nullptr;

    void SetUp() override
    {
        const QString path = gui.folder() + "/futures.txt";
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(kTabSample, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        gui.openTradeFile(path);
        doc = qobject_cast<app::KEQDoc*>(gui.app().mainFrame()->activeDocument());
        ASSERT_NE(doc, nullptr);
        doc->marketSystem.analysis.psMethod = kPSFixedSize;
        doc->marketSystem.analysis.SetPSParam(1.0);
    }

    template <typename T>
    T* control(QWidget& dlg, int id)
    {
        return dlg.findChild<T*>(ui::ControlName(id));
    }

    // Runs the event loop until the dialog reports the end of its run.
    static int waitForEnd(ui::OptimisationDlgBase& dlg)
    {
        int result = -1;
        QEventLoop loop;
        QObject::connect(&dlg, &ui::OptimisationDlgBase::runFinished, &loop, [&](int r) {
            result = r;
            loop.quit();
        });
        if (dlg.running())
            loop.exec();
        return result;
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
    const int result = waitForEnd(*dlg);
    EXPECT_EQ(result, 1) << gui.boxes().last().text;
    EXPECT_EQ(dlg->message(), tools::kOptimSuccessText);
    EXPECT_TRUE(control<QPushButton>(*dlg, 1329)->isEnabled());
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(doc->marketSystem.busy.load(), 0);
    EXPECT_TRUE(doc->marketSystem.analysis.optimAllTrades[kPSFixedSize].resultPresent != 0);
    EXPECT_EQ(control<QLineEdit>(*dlg, 1566)->text(), "");
    delete dlg;
}

TEST_F(OptimisationDlgTest, CancelMidwayKeepsOrDropsTheBest)
{
    for (bool save : {false, true}) {
        SCOPED_TRACE(save);
        Analysis& a = doc->marketSystem.analysis;
        a.optimAllTrades[kPSFixedSize].Reset();
        auto* dlg = new GatedDlg(*doc, nullptr, {});
        dlg->optimize();
        ASSERT_TRUE(dlg->running());
        while (dlg->trials < 5)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        gui.boxes().queueAnswer(IdYes);
        dlg->askCancel(save);
        dlg->release = true;
        EXPECT_EQ(gui.boxes().last().text,
                  save ? tools::kCancelSaveQuestion : tools::kCancelNoSaveQuestion);
        EXPECT_EQ(dlg->message(), tools::kOptimCancellingText);
        const int result = waitForEnd(*dlg);
        EXPECT_EQ(result, save ? 1 : 0);
        EXPECT_EQ(a.optimAllTrades[kPSFixedSize].resultPresent != 0, save);
        EXPECT_EQ(dlg->message(), save ? tools::kOptimSuccessText : tools::kOptimInvalidText);
        EXPECT_EQ(control<QPushButton>(*dlg, 1329)->isEnabled(), save);
        delete dlg;
    }
}

} // namespace
} // namespace keq::test
