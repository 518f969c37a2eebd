// The Position Sizing sheet of a market system: method list and
// parameters by source, the crossover rules, Apply/OK/Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "dialogs/pos_size_sheet.h"
#include "gui/control_table.h"
#include "gui/sheet_fake_documents.h"

namespace keq::ui {
namespace {

using testing::FakeSystemDocument;
using testing::PageControl;
using testing::RecordedBoxes;
using testing::TypeInto;

// Checks each page's control ids, classes and captions, its tab order and its static texts; fields
// 1195 and 1196 appear only in the tab order.
TEST(PosSizeSheet, PagesMatchTheirTemplates)
{
    FakeSystemDocument doc;
    PosSizeSheet sheet(doc);
    EXPECT_EQ(sheet.windowTitle(), "Position Sizing");
    QTabWidget* tabs = sheet.tabs();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Position Sizing Method");
    EXPECT_EQ(tabs->tabText(1), "Equity Curve Crossovers");
    tabs->setCurrentIndex(0);
    testing::ExpectControls(*tabs->widget(0),
                            {{1418, "QListWidget", nullptr},
                             {1419, "QLabel", "None"},
                             {1669, "QLabel", "Parameters:"},
                             {1514, "QComboBox", nullptr},
                             {1194, "QLineEdit", nullptr},
                             {1670, "QLabel", "Notes:"},
                             {1420, "QLabel", nullptr}});
    testing::ExpectTabOrder(*tabs->widget(0), {1418, 1514, 1194, 1195, 1196});
    EXPECT_TRUE(testing::HasStaticText(*tabs->widget(0), "Select Method..."));
    EXPECT_TRUE(testing::HasStaticText(*tabs->widget(0), "Source:"));
    tabs->setCurrentIndex(1);
    testing::ExpectControls(*tabs->widget(1),
                            {{1671, "QLabel", "Select Crossover Method..."},
                             {1276, "QCheckBox", "Stop trading when equity crosses"},
                             {1277, "QRadioButton", "above"},
                             {1289, "QRadioButton", "below"},
                             {1284, "QLabel", "moving average; resume trading on"},
                             {1285, "QLabel", "crossover in opposite direction."},
                             {1278, "QCheckBox", "Increase position size"},
                             {1286, "QLabel", "%  when equity crosses"},
                             {1288, "QRadioButton", "above"},
                             {1011, "QRadioButton", "below"},
                             {1280, "QCheckBox", "Decrease position size"},
                             {1447, "QRadioButton", "below"},
                             {1012, "QRadioButton", "above"},
                             {1663, "QLabel", "Options"},
                             {1369, "QComboBox", nullptr},
                             {1283, "QCheckBox", "Show moving average on chart"}});
    testing::ExpectTabOrder(
        *tabs->widget(1),
        {1276, 1277, 1289, 1278, 1279, 1288, 1011, 1280, 1281, 1447, 1012, 1282, 1369, 1283});
    // The crossover page must not contain a child named ctl1437.
    EXPECT_EQ(tabs->widget(1)->findChild<QWidget*>("ctl1437"), nullptr);
}

TEST(PosSizeSheet, MethodsOpenAsStored)
{
    // Each case gives a stored method, the list row it should select (-1 for none), the expected
    // method label (nullptr skips that check) and which of the three parameter fields should be
    // shown.
    struct Case {
        int32_t method;
        int row;
        const char* name;
        bool shown[3];
    };
    // The method list has 16 rows: Maximum possible sits on row 15, and an undefined method
    // selects nothing and shows "None". Fixed ratio shows all three parameters, while fixed risk
    // shows only the first.
    const Case cases[] = {
        {kPSMaxPossible, 15, "Maximum possible", {false, false, false}},
        {kPSUndefined, -1, "None", {false, false, false}},
        {kPSFixedRatio, 9, nullptr, {true, true, true}},
        {kPSFixedRisk, 6, nullptr, {true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        FakeSystemDocument doc;
        doc.ms.analysis.psMethod = c.method;
        PosSizeSheet sheet(doc);
        QTabWidget* tabs = sheet.tabs();
        EXPECT_EQ(PageControl<QListWidget>(tabs, 0, 1418)->currentRow(), c.row);
        EXPECT_EQ(PageControl<QListWidget>(tabs, 0, 1418)->count(), 16);
        if (c.name) {
            EXPECT_EQ(PageControl<QLabel>(tabs, 0, 1419)->text(), c.name);
        }
        const int ids[3] = {1194, 1195, 1196};
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(!PageControl<QLineEdit>(tabs, 0, ids[k])->isHidden(), c.shown[k]) << k;
        // OK keeps the stored method even when nothing was touched, yet still marks the document
        // once and refreshes its panes once.
        sheet.pressOk();
        EXPECT_EQ(doc.ms.analysis.psMethod, c.method);
        EXPECT_EQ(doc.modifiedMarks, 1) << "OK always marks the document";
        EXPECT_EQ(doc.refreshPanes, 1);
    }
}

TEST(PosSizeSheet, ChangingTheMethodChangesTheStatistics)
{
    FakeSystemDocument doc;
    doc.ms.analysis.psMethod = kPSFixedSize;
    doc.ms.analysis.fixedUnits = 1;
    int32_t error = 0;
    // The final equity point under one fixed unit is the baseline that the new method must move.
    doc.ms.CalcEquity(error);
    const double before = doc.ms.equityCurve[doc.ms.pointCount - 1];

    PosSizeSheet sheet(doc);
    QTabWidget* tabs = sheet.tabs();
    QListWidget* list = PageControl<QListWidget>(tabs, 0, 1418);
    list->setCurrentRow(6); // Fixed risk/fixed fractional
    // The sign is dropped: -2 typed into the first parameter is stored as a risk percent of 2.
    TypeInto(PageControl<QLineEdit>(tabs, 0, 1194), "-2");
    sheet.pressOk();
    EXPECT_EQ(doc.ms.analysis.psMethod, kPSFixedRisk);
    EXPECT_EQ(doc.ms.analysis.riskPercent, 2);
    doc.ms.CalcEquity(error);
    EXPECT_NE(doc.ms.equityCurve[doc.ms.pointCount - 1], before);
}

// Switching the source to index 1 for a method that was never optimised shows read-only zeros; OK
// records useOptimum as 1 but keeps the user's risk percent of 1.5.
TEST(PosSizeSheet, SourceOfANeverOptimisedMethodShowsZerosAndKeepsTheUserValues)
{
    FakeSystemDocument doc;
    doc.ms.analysis.psMethod = kPSFixedRisk;
    doc.ms.analysis.riskPercent = 1.5;
    PosSizeSheet sheet(doc);
    QTabWidget* tabs = sheet.tabs();
    QComboBox* source = PageControl<QComboBox>(tabs, 0, 1514);
    source->setCurrentIndex(1);
    emit source->activated(1);
    QLineEdit* p1 = PageControl<QLineEdit>(tabs, 0, 1194);
    EXPECT_EQ(p1->text(), "0");
    EXPECT_TRUE(p1->isReadOnly());
    sheet.pressOk();
    EXPECT_EQ(doc.ms.analysis.riskPercent, 1.5);
    EXPECT_EQ(doc.ms.analysis.useOptimum, 1);
}

TEST(PosSizeSheet, CancelAfterApplyRestoresTheAnalysisAndChart)
{
    FakeSystemDocument doc;
    doc.ms.analysis.psMethod = kPSFixedSize;
    doc.chart.showGrid = 0;
    // Copies the analysis as it stood at opening, for the equality check after Cancel.
    const Analysis before(doc.ms.analysis);
    PosSizeSheet sheet(doc);
    QTabWidget* tabs = sheet.tabs();
    // Row 13 is percent of equity, as the Apply check below confirms.
    PageControl<QListWidget>(tabs, 0, 1418)->setCurrentRow(13);
    QCheckBox* show = PageControl<QCheckBox>(tabs, 1, 1283);
    show->click();
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(doc.ms.analysis.psMethod, kPSPercentEquity);
    EXPECT_EQ(doc.chart.showMovingAverage, 1);
    // The grid is changed outside the sheet after Apply, and Cancel still returns it to 0, which
    // shows that Cancel restores the whole chart state held from opening. Apply and Cancel give
    // one view update each, for a total of 2.
    doc.chart.showGrid = 1;
    sheet.pressCancel();
    EXPECT_TRUE(doc.ms.analysis == before);
    EXPECT_EQ(doc.chart.showMovingAverage, 0);
    EXPECT_EQ(doc.chart.showGrid, 0);
    EXPECT_EQ(doc.viewUpdates, 2);
}

// The crossover rules are mutually exclusive. With both stop and increase stored as on, the sheet
// opens with only increase checked and Apply disabled.
TEST(PosSizeSheet, CrossoverRulesOpenNormalisedAndValidate)
{
    FakeSystemDocument doc;
    doc.ms.analysis.stopRuleOn = 1;
    doc.ms.analysis.increaseRuleOn = 1;
    RecordedBoxes boxes;
    PosSizeSheet sheet(doc);
    QTabWidget* tabs = sheet.tabs();
    EXPECT_FALSE(PageControl<QCheckBox>(tabs, 1, 1276)->isChecked());
    EXPECT_TRUE(PageControl<QCheckBox>(tabs, 1, 1278)->isChecked());
    EXPECT_FALSE(sheet.applyButton()->isEnabled());

    // Clicking the stop rule's "below" checks the stop rule and clears increase, and typing a
    // decrease percent checks decrease and clears stop.
    PageControl<QRadioButton>(tabs, 1, 1289)->click();
    EXPECT_TRUE(PageControl<QCheckBox>(tabs, 1, 1276)->isChecked());
    EXPECT_FALSE(PageControl<QCheckBox>(tabs, 1, 1278)->isChecked());
    TypeInto(PageControl<QLineEdit>(tabs, 1, 1281), "150");
    EXPECT_TRUE(PageControl<QCheckBox>(tabs, 1, 1280)->isChecked());
    EXPECT_FALSE(PageControl<QCheckBox>(tabs, 1, 1276)->isChecked());
    // A percent of 150 fails Apply with a range message, while 5 with "below" applies as
    // decreasePercent 5 and decreaseAbove 0.
    EXPECT_FALSE(sheet.apply());
    EXPECT_EQ(boxes->last().text, "Enter a number between 0 and 100.");
    TypeInto(PageControl<QLineEdit>(tabs, 1, 1281), "5");
    PageControl<QRadioButton>(tabs, 1, 1447)->click();
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(doc.ms.analysis.stopRuleOn, 0);
    EXPECT_EQ(doc.ms.analysis.decreaseRuleOn, 1);
    EXPECT_EQ(doc.ms.analysis.decreasePercent, 5);
    EXPECT_EQ(doc.ms.analysis.decreaseAbove, 0);
}

} // namespace
} // namespace keq::ui

namespace keq::ui {
namespace {

// Escape acts as Cancel: after an Apply, the method reverts to Fixed Size and the document ends
// with no modified mark.
TEST(PosSizeSheet, EscapeClosesAsCancel)
{
    testing::FakeSystemDocument doc;
    doc.ms.analysis.psMethod = kPSFixedSize;
    PosSizeSheet sheet(doc);
    sheet.show();
    testing::PageControl<QListWidget>(sheet.tabs(), 0, 1418)->setCurrentRow(13);
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(doc.ms.analysis.psMethod, kPSPercentEquity);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&sheet, &esc);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(doc.ms.analysis.psMethod, kPSFixedSize);
    EXPECT_EQ(doc.modifiedMarks, 0);
}

} // namespace
} // namespace keq::ui
