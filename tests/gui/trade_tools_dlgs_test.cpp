// Create Trades From Statistics, Trade Risks and Trade Size on documents of
// the running application.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "dialogs/create_trades_dlg.h"
#include "dialogs/trade_risks_dlg.h"
#include "dialogs/trade_size_dlg.h"
#include "support/gui_app_fixture.h"
#include "tests/gui/tab_sample_test.h"
#include "tests/gui/control_table.h"

namespace keq::test {
namespace {

using ui::testing::ControlRow;

// Each test gets its own QuietGuiApp member, so the documents it opens and the message boxes that
// gui.boxes() records belong to that test alone.
class TradeToolsTest : public ::testing::Test {
protected:
    QuietGuiApp gui;

    app::KEQDoc* emptyDoc()
    {
        // Takes the application's first open document, the one that exists before any file is
        // opened; qobject_cast gives nullptr if it is not a KEQDoc, which is why callers assert on
        // the result.
        return qobject_cast<app::KEQDoc*>(gui.app().docs()->documents().first());
    }
    app::KEQDoc* sampleDoc() { return OpenTabSampleCopy(gui); }
    // Finds a control by the object name ControlName gives its numeric id; findChild filters by T,
    // so a wrong type returns nullptr just as a missing id does.
    template <typename T>
    static T* control(QWidget* dlg, int id)
    {
        return dlg->findChild<T*>(ui::ControlName(id));
    }
    // setText alone emits textChanged but not textEdited, so emitting textEdited as well is what
    // lets dialogs that react only to user edits see the change.
    static void type(QLineEdit* e, const QString& text)
    {
        e->setText(text);
        emit e->textEdited(text);
    }
};

// The first half checks a dialog built on the stack for layout and validation order; the second
// runs it through RunCreateTradesDialog, driven by a zero-delay timer that only fires once the
// modal loop is running.
TEST_F(TradeToolsTest, CreateTradesValidatesInExchangeOrderAndFillsTheDocument)
{
    app::KEQDoc* doc = emptyDoc();
    ASSERT_NE(doc, nullptr);
    {
        ui::CreateTradesDlg dlg(doc->marketSystem);
        ui::testing::ExpectControls(dlg,
                                    {
                                        ControlRow{1031, "QLineEdit", "0"},
                                        ControlRow{1030, "QLineEdit", "0"},
                                        ControlRow{1022, "QComboBox", nullptr},
                                        ControlRow{1603, "QLineEdit", "1"},
                                        ControlRow{1512, "QLabel", "contracts per trade"},
                                        ControlRow{1, "QPushButton", "Create Trades"},
                                    });
        EXPECT_TRUE(ui::testing::HasStaticText(dlg, "Average win ($):"));
        ui::testing::ExpectTabOrder(dlg, {1031, 1030, 1032, 1009, 1033, 1014, 1022, 1603});
        // The button starts disabled, and typing "0" (the value 1031 already shows) enables it, so
        // any edit counts, not only a change of value.
        EXPECT_FALSE(control<QPushButton>(&dlg, 1)->isEnabled());
        type(control<QLineEdit>(&dlg, 1031), "0");
        EXPECT_TRUE(control<QPushButton>(&dlg, 1)->isEnabled());
        // Percent winners is checked before the count.
        control<QLineEdit>(&dlg, 1030)->setText("150");
        dlg.accept();
        // Each accept() reports only the first failing field: 150 breaks the 0..100 rule, and once
        // that is fixed, 1031 (still 0) fails the 1..999999 rule, so the dialog never closes.
        EXPECT_EQ(gui.boxes().last().text, "Enter a number between 0 and 100.");
        control<QLineEdit>(&dlg, 1030)->setText("50");
        dlg.accept();
        EXPECT_EQ(gui.boxes().last().text, "Enter an integer between 1 and 999999.");
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }

    // Counts calls of the callable passed as the third argument to RunCreateTradesDialog; exactly
    // one call is expected.
    int opened = 0;
    QObject inThisTest; // the timer never fires after this test
    QTimer::singleShot(0, &inThisTest, [&] {
        auto* dlg = qobject_cast<ui::CreateTradesDlg*>(QApplication::activeModalWidget());
        // By now RunCreateTradesDialog is inside the dialog's modal loop, so the active modal
        // widget is that dialog.
        ASSERT_NE(dlg, nullptr);
        type(control<QLineEdit>(dlg, 1031), "40");
        control<QLineEdit>(dlg, 1030)->setText("60");
        control<QLineEdit>(dlg, 1032)->setText("100");
        control<QLineEdit>(dlg, 1033)->setText("-150"); // used by its absolute value
        control<QLineEdit>(dlg, 1009)->setText("50");
        control<QLineEdit>(dlg, 1014)->setText("80");
        control<QLineEdit>(dlg, 1603)->setText("2");
        dlg->accept();
    });
    ui::RunCreateTradesDialog(*doc, nullptr, [&] { ++opened; });
    const MarketSystem& ms = doc->marketSystem;
    ASSERT_EQ(ms.sequence.tradeCount, 40);
    for (int i = 0; i < 40; ++i) {
        const double v = ms.sequence.trades[i].profitLoss;
        // These bounds are what these inputs must produce: every positive result between 50 and
        // 150, every negative one between -80 and -20, and every trade with the typed size 2.
        EXPECT_TRUE((v >= 50 && v <= 150) || (v <= -20 && v >= -80)) << v;
        EXPECT_EQ(ms.sequence.trades[i].size, 2);
    }
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(doc->isModified());
}

TEST_F(TradeToolsTest, LargeCountsGenerateOnAWorkerDrawForDraw)
{
    // 200000 trades, named as a large count in the test name, goes through
    // GenerateTradesWithProgress.
    tools::TradeStatistics st{200000, 50, 100, 300, 50, 150};
    // Generated on a worker: the same trades as the generator gives inline.
    const auto values = ui::GenerateTradesWithProgress(st, 99, nullptr);
    // Both runs draw from a CrtLcg15 seeded with 99, so equal vectors show the worker used the
    // generator in the same order as the inline call.
    tools::CrtLcg15 rng(99);
    std::vector<double> expected;
    tools::GenerateTradeResults(st, rng, expected);
    EXPECT_EQ(values, expected);
}

TEST_F(TradeToolsTest, TradeRisksTypedValueReachesEveryTrade)
{
    app::KEQDoc* doc = sampleDoc();
    ASSERT_NE(doc, nullptr);
    QObject inThisTest; // the timer never fires after this test
    QTimer::singleShot(0, &inThisTest, [&] {
        auto* dlg = qobject_cast<ui::TradeRisksDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        ui::testing::ExpectControls(
            *dlg,
            {
                ControlRow{1677, "QLabel", "Select Risk:"},
                ControlRow{1010, "QRadioButton", "Use the largest historical loss: "},
                ControlRow{1013, "QRadioButton",
                           "Use the average loss minus N standard deviations."},
                ControlRow{1026, "QLabel", "Number of Standard Deviations, N:"},
                ControlRow{1028, "QPushButton", "Calculate"},
                ControlRow{1011, "QRadioButton", "Use the following value:"},
                ControlRow{1678, "QLabel", "Apply Risk:"},
            });
        // The largest-loss option is preselected; typing into 1021 through type() must switch the
        // choice to the typed-value option 1011.
        EXPECT_TRUE(control<QRadioButton>(dlg, 1010)->isChecked());
        type(control<QLineEdit>(dlg, 1021), "250");
        EXPECT_TRUE(control<QRadioButton>(dlg, 1011)->isChecked());
        dlg->accept();
    });
    ui::RunTradeRisksDialog(*doc, nullptr);
    const MarketSystem& ms = doc->marketSystem;
    for (int i = 0; i < ms.sequence.tradeCount; ++i) {
        const Trade& t = ms.sequence.trades[i];
        // Risk is 250 times the trade's size, with a size below 1 counted as 1: size 3 gives 750,
        // size 0 gives 250.
        EXPECT_DOUBLE_EQ(t.risk, 250.0 * std::max(t.size, 1)) << i;
    }
    EXPECT_TRUE(doc->isModified());
    // Applying the risk also adds the risk column to the document's trades file format.
    EXPECT_TRUE(ms.tradesFileFormat.HasColumn(ColRisk));
}

TEST_F(TradeToolsTest, TradeRisksWithoutTradesOffersOnlyATypedValue)
{
    tools::LossStatistics none;
    // A default LossStatistics, as for a document without trades, disables both computed options
    // and leaves only the typed value checked.
    ui::TradeRisksDlg dlg(none, kLcidEnglishUS);
    EXPECT_FALSE(control<QRadioButton>(&dlg, 1010)->isEnabled());
    EXPECT_FALSE(control<QPushButton>(&dlg, 1028)->isEnabled());
    EXPECT_TRUE(control<QRadioButton>(&dlg, 1011)->isChecked());
    // N is checked against 0..999 at Calculate.
    tools::LossStatistics some;
    // With average 200, deviation 100 and N = 2, the shown risk is 200 + 2 × 100 = $400.00, and
    // riskPerUnit gives it back as the loss -400.
    some.orderLength = 3;
    some.average = 200;
    some.stdDev = 100;
    ui::TradeRisksDlg calc(some, kLcidEnglishUS);
    control<QLineEdit>(&calc, 1018)->setText("1000");
    calc.calculate();
    EXPECT_EQ(gui.boxes().last().text, "Enter a number between 0 and 999.");
    control<QLineEdit>(&calc, 1018)->setText("2");
    calc.calculate();
    EXPECT_EQ(control<QLineEdit>(&calc, 1020)->text(), "$400.00");
    EXPECT_DOUBLE_EQ(calc.riskPerUnit(), -400.0);
}

TEST_F(TradeToolsTest, TradeSizeEnterCalculatesAndStaysOpen)
{
    app::KEQDoc* doc = sampleDoc();
    ASSERT_NE(doc, nullptr);
    // Method 0 with fixedUnits 2 makes the expected size in 1055 equal to the fixed units,
    // whatever the values typed into 1468 and 1501.
    doc->marketSystem.analysis.psMethod = 0;
    doc->marketSystem.analysis.fixedUnits = 2;
    ui::TradeSizeDlg dlg(doc->marketSystem);
    ui::testing::ExpectControls(dlg,
                                {
                                    ControlRow{1672, "QLabel", "Enter values for..."},
                                    ControlRow{1472, "QPushButton", "Calculate"},
                                    ControlRow{1580, "QPushButton", "Close"},
                                    ControlRow{1027, "QLabel", "contracts"},
                                });
    // The 1619 field is disabled under this sizing method.
    EXPECT_FALSE(control<QLineEdit>(&dlg, 1619)->isEnabled());
    dlg.show();
    control<QLineEdit>(&dlg, 1468)->setText("100000");
    control<QLineEdit>(&dlg, 1501)->setText("50");
    // accept() stands for Enter here: it calculates and fills 1055 but leaves the dialog open.
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(control<QLineEdit>(&dlg, 1055)->text(), "2");
    // Even Close validates first: "abc" in 1468 brings up the number message and the dialog stays
    // visible.
    control<QLineEdit>(&dlg, 1468)->setText("abc");
    control<QPushButton>(&dlg, 1580)->click();
    EXPECT_EQ(gui.boxes().last().text, "Enter a number.");
    EXPECT_TRUE(dlg.isVisible());
}

} // namespace
} // namespace keq::test
