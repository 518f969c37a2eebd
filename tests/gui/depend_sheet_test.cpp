// The Dependency Rules sheet: its four templates, options chosen by
// typing, rules stored and reopened, Cancel after Apply.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "dialogs/depend_sheet.h"
#include "gui/control_table.h"
#include "gui/sheet_fake_documents.h"

namespace keq::ui {
namespace {

using testing::FakeSystemDocument;
using testing::PageControl;
using testing::RecordedBoxes;
using testing::TypeInto;

// Each page is checked three ways: its controls by id, with their kind and caption; the relative
// focus order of its id-bearing controls; and label texts that carry no id.
TEST(DependSheet, PagesMatchTheirTemplates)
{
    FakeSystemDocument doc;
    DependSheet sheet(doc, doc.ms.analysis, doc.ms.accountLcid, false);
    EXPECT_EQ(sheet.windowTitle(), "Dependency Rules");
    QTabWidget* tabs = sheet.tabs();
    // An ASSERT here ends the test before the fixed loop below would read a fifth tab that is not
    // there.
    ASSERT_EQ(tabs->count(), 4);
    const char* titles[] = {"Basic Rules", "Win Rules", "Loss Rules", "Profit/Loss Rules"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tabs->tabText(i), titles[i]);
    // The rows go to ExpectControls, tabOrder to ExpectTabOrder and statics to HasStaticText; page
    // 0 has no id-less texts, so its statics list is empty.
    struct PageCase {
        int page;
        std::vector<testing::ControlRow> rows;
        // The order lists edit boxes and other controls missing from rows, so each of them must
        // still exist on its page for ExpectTabOrder to find it.
        std::vector<int> tabOrder;
        std::vector<const char*> statics;
    };
    const PageCase pages[] = {
        {0,
         {{1666, "QLabel", "Basic Dependency Rules"},
          {1399, "QRadioButton", "No dependency."},
          {1400, "QRadioButton",
           "Positive dependency. Wins follow wins; losses follow losses. Skip trades after a loss "
           "until a skipped trade would have been a winner."},
          {1401, "QRadioButton",
           "Negative dependency. Wins follow losses; losses follow wins. Skip next trade after a "
           "win; take next trade after a loss."}},
         {1399, 1400, 1401},
         {}},
        {1,
         {{1667, "QLabel", "Consecutive Win Rules"},
          {1402, "QRadioButton", "No dependency."},
          {1403, "QRadioButton", "After"},
          {1463, "QRadioButton", "After"},
          {1448, "QRadioButton", "increase"},
          {1453, "QRadioButton", "decrease"},
          {1408, "QLabel", "contracts"},
          {1404, "QRadioButton", "After"}},
         {1402, 1403, 1456, 1236, 1463, 1459, 1448, 1453, 1610, 1404, 1458, 1407, 1175, 1602},
         {"wins in a row, skip the next", "trades.", "wins in a row,", "position size", "%."}},
        {2,
         {{1668, "QLabel", "Consecutive Loss Rules"},
          {1455, "QRadioButton", "No dependency."},
          {1406, "QRadioButton", "After"},
          {1409, "QLabel", "contracts"},
          {1410, "QLabel", "contracts"}},
         {1455, 1405, 1457, 1238, 1292, 1460, 1450, 1454, 1614, 1464, 1241, 1449, 1177, 1613, 1406,
          1461, 1462},
         {"losses in a row, skip the next", "losses in a row, add", "after each loss until a win.",
          "Subtract after each win until a loss or back to baseline."}},
        {3,
         {{1696, "QLabel", "Periodic Profit Rule"},
          {1684, "QCheckBox", "If profit for"},
          {1640, "QLabel", "($)"},
          {1689, "QRadioButton", "increase"},
          {1693, "QLabel", "contracts"},
          {1117, "QLabel", "%"},
          {1108, "QLabel", "Periodic Loss Rule"},
          {1038, "QCheckBox", "If loss for"},
          {1115, "QLabel", "($)"},
          {1015, "QRadioButton", "decrease"}},
         {1684, 1652, 1685, 1687, 1686, 1688, 1689, 1690, 1691, 1121, 1692, 1124,
          1038, 1119, 1106, 1110, 1003, 1112, 1290, 1015, 1034, 1127, 1694, 1129},
         {"exceeds", "then", "position size by"}},
    };
    for (const PageCase& p : pages) {
        SCOPED_TRACE(p.page);
        tabs->setCurrentIndex(p.page);
        // Every lookup searches only inside this page's widget, so an id that sits on another page
        // fails to be found here.
        testing::ExpectControls(*tabs->widget(p.page), p.rows);
        testing::ExpectTabOrder(*tabs->widget(p.page), p.tabOrder);
        for (const char* text : p.statics)
            EXPECT_TRUE(testing::HasStaticText(*tabs->widget(p.page), text)) << text;
    }
}

TEST(DependSheet, WinSkipWithLossAddIsStoredAsTwoRulesAndReopens)
{
    FakeSystemDocument doc;
    {
        DependSheet sheet(doc, doc.ms.analysis, doc.ms.accountLcid, false);
        QTabWidget* tabs = sheet.tabs();
        TypeInto(PageControl<QLineEdit>(tabs, 1, 1456), "2");
        TypeInto(PageControl<QLineEdit>(tabs, 1, 1236), "1");
        TypeInto(PageControl<QLineEdit>(tabs, 2, 1461), "3");
        TypeInto(PageControl<QLineEdit>(tabs, 2, 1462), "1");
        sheet.pressOk();
        EXPECT_EQ(doc.dependencyPage, 2);
    }
    const DependRules& r = doc.ms.analysis.dependRules;
    // No radio button was clicked; the four typed fields alone chose the win and loss options
    // behind these values.
    EXPECT_EQ(r.type, 3);
    EXPECT_EQ(r.lossType, 9);
    EXPECT_EQ(r.skipWinCount, 2);
    EXPECT_EQ(r.addLossCount, 3);
    // A single OK marks the document modified once and refreshes its panes once.
    EXPECT_EQ(doc.modifiedMarks, 1);
    EXPECT_EQ(doc.refreshPanes, 1);

    // A fresh sheet on the same analysis reads the stored rules back, so the options of the typed
    // fields come up checked.
    DependSheet again(doc, doc.ms.analysis, doc.ms.accountLcid, false);
    EXPECT_TRUE(PageControl<QRadioButton>(again.tabs(), 1, 1403)->isChecked());
    EXPECT_TRUE(PageControl<QRadioButton>(again.tabs(), 2, 1406)->isChecked());
}

// Every number of both pages reaches its own field of the rules, and
// comes back into its own box.
TEST(DependSheet, EveryFieldOfBothPagesIsStoredAndReloadedInItsPlace)
{
    struct Field {
        int page, id;
        const char* text;
    };
    // Each value is distinct (11 to 16 on the win page, 21 to 28 on the loss page), so a number
    // stored in another field's place shows up as a mismatch. The .5 values go to the two
    // percent-change fields.
    const Field fields[] = {
        {1, 1456, "11"},   {1, 1236, "12"},   {1, 1459, "13"}, {1, 1610, "14"}, {1, 1458, "15"},
        {1, 1602, "16.5"}, {2, 1457, "21"},   {2, 1238, "22"}, {2, 1460, "23"}, {2, 1614, "24"},
        {2, 1241, "25"},   {2, 1613, "26.5"}, {2, 1461, "27"}, {2, 1462, "28"},
    };
    FakeSystemDocument doc;
    {
        DependSheet sheet(doc, doc.ms.analysis, doc.ms.accountLcid, false);
        QTabWidget* tabs = sheet.tabs();
        for (const Field& f : fields)
            TypeInto(PageControl<QLineEdit>(tabs, f.page, f.id), f.text);
        PageControl<QRadioButton>(tabs, 1, 1453)->click(); // wins: units decrease
        PageControl<QRadioButton>(tabs, 2, 1177)->click(); // losses: percent decrease
        sheet.pressOk();
    }
    const DependRules& r = doc.ms.analysis.dependRules;
    EXPECT_EQ(r.skipWinCount, 11);
    EXPECT_EQ(r.skipWinTrades, 12);
    EXPECT_EQ(r.unitsWinCount, 13);
    EXPECT_EQ(r.unitsWinChange, 14);
    EXPECT_EQ(r.pctWinCount, 15);
    EXPECT_DOUBLE_EQ(r.pctWinChange, 16.5);
    // Clicking 1453 sets unitsWinDecrease to 1 and leaves pctWinDecrease at 0; on the loss page,
    // clicking 1177 does the reverse.
    EXPECT_EQ(r.unitsWinDecrease, 1);
    EXPECT_EQ(r.pctWinDecrease, 0);
    EXPECT_EQ(r.skipLossCount, 21);
    EXPECT_EQ(r.skipLossTrades, 22);
    EXPECT_EQ(r.unitsLossCount, 23);
    EXPECT_EQ(r.unitsLossChange, 24);
    EXPECT_EQ(r.pctLossCount, 25);
    EXPECT_DOUBLE_EQ(r.pctLossChange, 26.5);
    EXPECT_EQ(r.addLossCount, 27);
    EXPECT_EQ(r.addLossUnits, 28);
    EXPECT_EQ(r.unitsLossDecrease, 0);
    EXPECT_EQ(r.pctLossDecrease, 1);

    DependSheet again(doc, doc.ms.analysis, doc.ms.accountLcid, false);
    // The reloaded text must equal the typed text exactly, so 16.5 and 26.5 must come back as
    // "16.5" and "26.5".
    for (const Field& f : fields)
        EXPECT_EQ(PageControl<QLineEdit>(again.tabs(), f.page, f.id)->text(), f.text) << f.id;
    EXPECT_TRUE(PageControl<QRadioButton>(again.tabs(), 1, 1453)->isChecked());
    // 1407 and 1450 were never clicked, yet they come up checked on reopen beside the clicked
    // decrease options.
    EXPECT_TRUE(PageControl<QRadioButton>(again.tabs(), 1, 1407)->isChecked());
    EXPECT_TRUE(PageControl<QRadioButton>(again.tabs(), 2, 1450)->isChecked());
    EXPECT_TRUE(PageControl<QRadioButton>(again.tabs(), 2, 1177)->isChecked());
}

TEST(DependSheet, PositiveDependencyClearsTheWinAndLossOptions)
{
    FakeSystemDocument doc;
    // Both values start non-zero so the test can see them change once Positive dependency is
    // chosen.
    doc.ms.analysis.dependRules.type = 5;
    doc.ms.analysis.dependRules.lossType = 7;
    DependSheet sheet(doc, doc.ms.analysis, doc.ms.accountLcid, false);
    QTabWidget* tabs = sheet.tabs();
    // The click on page 0 switches pages 1 and 2 to their No dependency options at once, before OK
    // is pressed.
    PageControl<QRadioButton>(tabs, 0, 1400)->click();
    EXPECT_TRUE(PageControl<QRadioButton>(tabs, 1, 1402)->isChecked());
    EXPECT_TRUE(PageControl<QRadioButton>(tabs, 2, 1455)->isChecked());
    sheet.pressOk();
    EXPECT_EQ(doc.ms.analysis.dependRules.type, 1);
    EXPECT_EQ(doc.ms.analysis.dependRules.lossType, 0);
}

TEST(DependSheet, TypingSelectsItsOptionWithoutAMessageAndApplyValidates)
{
    FakeSystemDocument doc;
    // With roundLots set, the loss page's label 1409 reads "units" in place of the template's
    // "contracts".
    doc.ms.analysis.roundLots = 1;
    // boxes records the message boxes shown while it exists; count and last() read what it holds.
    RecordedBoxes boxes;
    DependSheet sheet(doc, doc.ms.analysis, doc.ms.accountLcid, false);
    QTabWidget* tabs = sheet.tabs();
    EXPECT_EQ(PageControl<QLabel>(tabs, 2, 1409)->text(), "units");
    PageControl<QRadioButton>(tabs, 2, 1292)->click();
    // Typing into 1241 checks 1464 and unchecks the clicked 1292, and shows no message even though
    // "-" is not an integer.
    TypeInto(PageControl<QLineEdit>(tabs, 2, 1241), "-");
    EXPECT_EQ(boxes->count(), 0u) << "no message while typing";
    EXPECT_TRUE(PageControl<QRadioButton>(tabs, 2, 1464)->isChecked());
    EXPECT_FALSE(PageControl<QRadioButton>(tabs, 2, 1292)->isChecked());
    // A failed apply() returns false, shows the message and leaves the stored type at 0.
    EXPECT_FALSE(sheet.apply());
    EXPECT_EQ(boxes->last().text, "Enter an integer.");
    EXPECT_EQ(doc.ms.analysis.dependRules.type, 0);
    // 100001 is one more than the top of the 0 to 100000 range the message names.
    TypeInto(PageControl<QLineEdit>(tabs, 2, 1241), "100001");
    EXPECT_FALSE(sheet.apply());
    EXPECT_EQ(boxes->last().text, "Enter an integer between 0 and 100000.");
    TypeInto(PageControl<QLineEdit>(tabs, 2, 1241), "3");
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(doc.ms.analysis.dependRules.type, 8);

    // Typing into 1687 on page 3 also checks the 1684 box and the 1685 option.
    TypeInto(PageControl<QLineEdit>(tabs, 3, 1687), "500");
    EXPECT_TRUE(PageControl<QCheckBox>(tabs, 3, 1684)->isChecked());
    EXPECT_TRUE(PageControl<QRadioButton>(tabs, 3, 1685)->isChecked());
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(doc.ms.analysis.profitLossRules.profitOn, 1);
    EXPECT_EQ(doc.ms.analysis.profitLossRules.profitThresholdAmount, 500);

    // Cancel after two successful Applies restores type 0 and profitOn 0, the values the document
    // held before the sheet opened.
    sheet.pressCancel();
    EXPECT_EQ(doc.ms.analysis.dependRules.type, 0);
    EXPECT_EQ(doc.ms.analysis.profitLossRules.profitOn, 0);
    // Only the total is checked, not which of the four Applies or the Cancel caused each view
    // update.
    EXPECT_EQ(doc.viewUpdates, 3);
}

} // namespace
} // namespace keq::ui
