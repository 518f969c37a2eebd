// What an optimisation window shows between runs: once a run has ended its
// figures stand still, and a window opened again after the run starts from
// fresh fields, with "In progress..." as soon as Optimize is pressed, for a
// market system and for a portfolio alike.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "dialogs/optimisation_dlg.h"
#include "dialogs/tools/core/optim_progress.h"
#include "engine/ps_method.h"
#include "framework/dialog_units.h"
#include "portfolio/portfolio.h"
#include "support/gui_app_fixture.h"
#include "support/shown_main_window.h"
#include "support/window_keys_helpers.h"

namespace keq::test {
namespace {

// Message, elapsed, remaining, iteration or generation, and the current and
// best objective (or fitness) and drawdown: the same ids in both windows.
constexpr int kProgressFieldIds[] = {1563, 1565, 1566, 1567, 1569, 1570, 1572, 1573};

// The fields' texts in one line, readable in a failure's message.
std::string ProgressFieldTexts(QDialog* window)
{
    QStringList texts;
    for (int id : kProgressFieldIds) {
        auto* field = window->findChild<QLineEdit*>(ui::ControlName(id));
        texts << (field ? field->text() : QStringLiteral("<no field %1>").arg(id));
    }
    return texts.join(QStringLiteral(" | ")).toStdString();
}

class OptimisationWindowFieldsTest : public ShownMainWindow<::testing::TestWithParam<bool>> {
protected:
    void SetUp() override
    {
        ShownMainWindow::SetUp();
        if (GetParam()) {
            gui.openTradeFilesAsPortfolio(kTabSample, {"fields1.txt", "fields2.txt"});
            auto* port = qobject_cast<app::PortDoc*>(frame().activeDocument());
            ASSERT_NE(port, nullptr);
            port->portfolio->settings.Member(0).method = kPSFixedSize;
            port->combined().analysis.populationSize = 4;
            port->combined().analysis.generations = 1;
            windowSlot = &port->optimisationDialog;
        } else {
            const QString path = gui.folder() + "/fields.txt";
            ASSERT_TRUE(QFile::copy(kTabSample, path));
            gui.openTradeFile(path);
            auto* market = qobject_cast<app::KEQDoc*>(frame().activeDocument());
            ASSERT_NE(market, nullptr);
            market->marketSystem.analysis.psMethod = kPSFixedSize;
            windowSlot = &market->optimisationDialog;
        }
    }

    // F7 through the main window's shortcuts.
    QDialog* openWindow()
    {
        EXPECT_TRUE(PressOnMainWindow(frame(), Qt::Key_F7));
        return *windowSlot;
    }

    static void click(QDialog* window, int id)
    {
        auto* button = window->findChild<QPushButton*>(ui::ControlName(id));
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Optimize pressed, and the run to its end.
    void runToTheEnd(QDialog* window)
    {
        auto* dialog = qobject_cast<ui::OptimisationDlgBase*>(window);
        ASSERT_NE(dialog, nullptr);
        int result = -1;
        QObject::connect(dialog, &ui::OptimisationDlgBase::runFinished,
                         [&result](int r) { result = r; });
        click(window, ui::OptimisationDlgBase::kOptimize);
        ASSERT_TRUE(dialog->running());
        EXPECT_EQ(dialog->message().toStdString(), tools::kOptimRunningText);
        ASSERT_TRUE(RunEventsUntil([&] { return result >= 0; }, 60000));
        ASSERT_EQ(result, 1) << gui.boxes().last().text;
        QuietGuiApp::settle();
    }

    // The document's pointer to its open optimisation window.
    QPointer<QDialog>* windowSlot = nullptr;
};

TEST_P(OptimisationWindowFieldsTest, FieldsRestAfterARunAndStartFreshInTheNextWindow)
{
    QDialog* window = openWindow();
    ASSERT_NE(window, nullptr);
    const std::string fresh = ProgressFieldTexts(window);
    ASSERT_EQ(fresh.rfind(tools::kOptimIdleText, 0), 0u) << fresh;

    ASSERT_NO_FATAL_FAILURE(runToTheEnd(window));
    const std::string ended = ProgressFieldTexts(window);
    EXPECT_NE(ended, fresh);
    // A few ticks of the window's timer later, the elapsed time included.
    RunEventsFor(1200);
    EXPECT_EQ(ProgressFieldTexts(window), ended);

    click(window, 2);
    QuietGuiApp::settle();
    ASSERT_EQ(*windowSlot, nullptr);
    window = openWindow();
    ASSERT_NE(window, nullptr);
    RunEventsFor(700);
    EXPECT_EQ(ProgressFieldTexts(window), fresh);
    ASSERT_NO_FATAL_FAILURE(runToTheEnd(window));
    click(window, 2);
    QuietGuiApp::settle();
}

INSTANTIATE_TEST_SUITE_P(Documents, OptimisationWindowFieldsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Portfolio" : "MarketSystem";
                         });

} // namespace
} // namespace keq::test
