// The Analysis Setup sheet over a document: its templates, Apply and
// Cancel, OK with a bad field, Escape, and the remembered page.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "dialogs/setup_sheet.h"
#include "gui/control_table.h"
#include "gui/sheet_fake_documents.h"

namespace keq::ui {
namespace {

using testing::ControlRow;
using testing::FakeSystemDocument;
using testing::PageControl;
using testing::RecordedBoxes;
using testing::TypeInto;

// Checks every page of a sheet over a fresh FakeSystemDocument against a table of expected
// controls, tab order and static texts. The field texts in the table ("50", "100000", "5000", ...)
// are what the sheet shows for that fresh document, so the table must change whenever those
// starting values do.
TEST(SetupSheet, PagesMatchTheirTemplates)
{
    FakeSystemDocument doc;
    SetupSheet sheet(doc);
    EXPECT_EQ(sheet.windowTitle(), "Analysis Setup");
    QTabWidget* tabs = sheet.tabs();
    // The title loop below indexes four titles, so the page count is asserted first and a wrong
    // count stops the test.
    ASSERT_EQ(tabs->count(), 4);
    const char* titles[] = {"Input Data", "Account Settings", "Options", "Monte Carlo Settings"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tabs->tabText(i), titles[i]);
    // Apply is looked up on the sheet itself rather than on a page, because it sits outside the
    // tab pages.
    EXPECT_EQ(sheet.findChild<QPushButton*>("ctl12321")->text(), "&Apply");

    // One page's expectations: rows hold control id, Qt class name and text, with a null text used
    // only for combo boxes; tabOrder names ids that rows leave out (1470, 1071, 1351, ...), so the
    // two lists are checked independently; statics are label texts that only need to appear
    // somewhere on the page.
    struct PageCase {
        int page;
        std::vector<ControlRow> rows;
        std::vector<int> tabOrder;
        std::vector<const char*> statics;
    };
    // Ids are unique only within a page: 1356 is on pages 1 and 2 and 1011 is on pages 1 and 3.
    // For this reason every lookup in these tests goes through a page index.
    const PageCase pages[] = {
        {0,
         {{1512, "QComboBox", nullptr},
          {1443, "QLabel", "Point Value (futures only, $):* "},
          {1600, "QLineEdit", "50"},
          {1523, "QComboBox", nullptr},
          {1499, "QLineEdit", "1"},
          {1383, "QLabel", "contracts per trade"},
          {1484, "QCheckBox", "Profit/loss and risk data are expressed as percentages of equity"},
          {1489, "QCheckBox",
           "Profit/loss data include trading costs (slippage, commissions, fees)"},
          {1493, "QCheckBox", "Entry/exit prices include slippage"},
          {1577, "QCheckBox", "Automatically reload chart data every"},
          {1310, "QLineEdit", "0"},
          {1316, "QLineEdit", "0"},
          {1323, "QLineEdit", "0"}},
         {1512, 1600, 1523, 1499, 1484, 1489, 1493, 1577, 1310, 1316, 1323},
         {"Trading Vehicle:", "*Required when using price data to calculate profit/loss and risk.",
          "Calculate profit/loss and risk using:", "Default Trade Size:", "hrs", "min", "sec"}},
        {1,
         {{1534, "QLabel", "Starting account size ($):"},
          {1051, "QLineEdit", "100000"},
          {1315, "QLineEdit", "5000"},
          {1356, "QLabel", "contracts"},
          {1367, "QComboBox", nullptr},
          {1648, "QLabel", "Costs"},
          {1027, "QLabel", "Commissions & Fees:"},
          {1504, "QLineEdit", "5"},
          {1026, "QLabel", "Slippage:"},
          {1503, "QLineEdit", "12.5"},
          {1649, "QLabel", "Margin"},
          {1025, "QLabel", "Futures: Initial margin per contract ($):"},
          {1376, "QLabel", "Stocks/Forex: Minimum margin requirement (%):"},
          {1511, "QComboBox", nullptr},
          {1380, "QLabel", "Leverage:"},
          {1379, "QLineEdit", "1.00:1"},
          {1647, "QLabel", "Withdrawals"},
          {1584, "QCheckBox", "Withdraw"},
          {1585, "QRadioButton", "fixed amount"},
          {1011, "QRadioButton", "% of equity"},
          {1382, "QComboBox", nullptr}},
         {1051, 1315, 1367, 1504, 1351, 1350, 1102, 1503, 1352, 1353, 1104, 1498, 1511, 1584, 1313,
          1585, 1382},
         {"Trade size limit: ", "Account locale:", "every"}},
        {2,
         {{1641, "QLabel", "Position Sizing Options"},
          {1062, "QCheckBox", "No skipped trades. Trade a minimum of"},
          {1356, "QLabel", "contracts"},
          {1063, "QCheckBox", "Trade"},
          {1357, "QLabel", "contracts"},
          {1024, "QLabel", "($)"},
          {1485, "QCheckBox", "Trade in units of"},
          {1398, "QLabel", "contracts"},
          {1699, "QCheckBox", "Limit number of open postions to"},
          {1039, "QCheckBox", "Skip trade if total allocated margin would exceed"},
          {1643, "QLabel", "Dependency Analysis"},
          {1239, "QCheckBox", "Perform runs test over a sliding window"},
          {1644, "QLabel", "Significance Test"},
          {1250, "QComboBox", nullptr}},
         {1062, 1470, 1063, 1071, 1064, 1485, 1506, 1699, 1122, 1039, 1125, 1239, 1240, 1249, 1250,
          1505},
         {"per trade.", "per trade until equity reaches", "% of equity.", "trades in length.",
          "Number of rules and/or restrictions in the trading system or method:",
          "Confidence level:", "Risk-free interest rate for Sharpe ratio:", "% monthly"}},
        {3,
         {{1645, "QLabel", "Monte Carlo Analysis"},
          {1053, "QLineEdit", "500"},
          {1591, "QRadioButton", "Include all trades in MC analysis."},
          {1011, "QRadioButton", "Predict equity curve over last"},
          {1646, "QLabel", "Optional Monte Carlo Analyses"},
          {1261, "QCheckBox", "Calculate probability that "},
          {1264, "QCheckBox", "Calculate probability that "}},
         {1053, 1161, 1591, 1011, 1314, 1261, 1630, 1704, 1264, 1631, 1705},
         {"Analysis samples:", "Confidence level:", "%", "trades.", "will be at least",
          "will be less than"}},
    };
    // SCOPED_TRACE tags each failure with the page index, which is needed because the same id can
    // fail on two pages.
    for (const PageCase& p : pages) {
        SCOPED_TRACE(p.page);
        tabs->setCurrentIndex(p.page);
        QWidget* page = tabs->widget(p.page);
        testing::ExpectControls(*page, p.rows);
        testing::ExpectTabOrder(*page, p.tabOrder);
        for (const char* text : p.statics)
            EXPECT_TRUE(testing::HasStaticText(*page, text)) << text;
    }
    // Combo contents are not in the rows, so they are checked here. The Monte Carlo confidence on
    // page 3 shows two decimals ("95.00"), while the significance confidence on page 2 shows none
    // ("95"). The 1630 list holds 105 items.
    EXPECT_EQ(PageControl<QComboBox>(tabs, 3, 1161)->currentText(), "95.00");
    EXPECT_EQ(PageControl<QComboBox>(tabs, 3, 1630)->count(), 105);
    EXPECT_EQ(PageControl<QComboBox>(tabs, 2, 1250)->currentText(), "95");
}

// Apply writes the edited starting equity and refreshes the document once. A later Cancel restores
// the whole Analysis and the chart's log-scale flag to what they were when the sheet opened, and
// it does not mark the document modified.
TEST(SetupSheet, ApplyThenCancelLeavesTheDocumentAsItWas)
{
    FakeSystemDocument doc;
    // Set before the sheet is built, so the sheet's snapshot holds 1 and Cancel has something to
    // restore.
    doc.chart.logScale = 1;
    const Analysis before(doc.ms.analysis);
    SetupSheet sheet(doc);
    QTabWidget* tabs = sheet.tabs();
    TypeInto(PageControl<QLineEdit>(tabs, 1, 1051), "250000");
    // The edit enables Apply, and a successful apply disables it again until the next edit.
    EXPECT_TRUE(sheet.applyButton()->isEnabled());
    ASSERT_TRUE(sheet.apply());
    EXPECT_FALSE(sheet.applyButton()->isEnabled());
    EXPECT_EQ(doc.ms.analysis.startingEquity, 250000);
    EXPECT_EQ(doc.refreshPanes, 1);
    EXPECT_EQ(doc.viewUpdates, 1);

    // refreshPanes is cleared so the check after Cancel proves that Cancel set it again;
    // viewUpdates is not cleared, so its expected count goes from 1 to 2.
    doc.refreshPanes = 0;
    doc.chart.logScale = 0; // a view changed it meanwhile
    sheet.pressCancel();
    EXPECT_TRUE(doc.ms.analysis == before);
    EXPECT_EQ(doc.chart.logScale, 1);
    EXPECT_EQ(doc.refreshPanes, 1);
    EXPECT_EQ(doc.viewUpdates, 2);
    // Zero marks even though Apply wrote a value in between: neither Apply nor Cancel marks the
    // document.
    EXPECT_EQ(doc.modifiedMarks, 0);
}

// OK validates every page before it writes anything. A runs-window length of 100001 on page 2, one
// over the limit named in the message, keeps the valid equity typed on page 1 out of the document.
// It also keeps the sheet open, switches to the refused page and selects the bad text so the user
// can retype it.
TEST(SetupSheet, OkWithABadFieldOnAnotherPageWritesNothing)
{
    FakeSystemDocument doc;
    // Records the message boxes the sheet raises so their count, text and caption can be checked.
    RecordedBoxes boxes;
    SetupSheet sheet(doc);
    QTabWidget* tabs = sheet.tabs();
    TypeInto(PageControl<QLineEdit>(tabs, 1, 1051), "250000");
    TypeInto(PageControl<QLineEdit>(tabs, 2, 1240), "100001");
    // Page 0 is made current, so the later switch to page 2 can only come from the sheet's
    // validation.
    tabs->setCurrentIndex(0);
    sheet.show();
    sheet.pressOk();
    ASSERT_EQ(boxes->count(), 1u);
    EXPECT_EQ(boxes->last().text, "Enter an integer between 0 and 100000.");
    EXPECT_EQ(boxes->last().caption, "KEQ");
    EXPECT_EQ(doc.ms.analysis.startingEquity, 100000) << "nothing written before all pages pass";
    EXPECT_EQ(doc.modifiedMarks, 0);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(tabs->currentIndex(), 2) << "the sheet shows the refused field";
    QLineEdit* window = PageControl<QLineEdit>(tabs, 2, 1240);
    EXPECT_EQ(window->selectedText(), "100001");

    // Once the field is corrected, OK writes both pending edits, marks the document once, and
    // stores page 2 as the remembered page, because the sheet moved there when it refused the
    // field.
    TypeInto(window, "10");
    sheet.pressOk();
    EXPECT_EQ(boxes->count(), 1u);
    EXPECT_EQ(doc.ms.analysis.startingEquity, 250000);
    EXPECT_EQ(doc.ms.analysis.windowLength, 10);
    EXPECT_EQ(doc.modifiedMarks, 1);
    EXPECT_EQ(doc.setupPage, 2);
}

// Apply refuses 150 and -5 as out of range and "abc" as not a number, raising one box for each.
// That puts the "150" message at index 0 and the "abc" message at index 2. The accepted 99.9 is
// stored exactly, even though the list shows two decimals.
TEST(SetupSheet, MonteCarloConfidenceOutsideZeroToHundredIsRefused)
{
    FakeSystemDocument doc;
    RecordedBoxes boxes;
    SetupSheet sheet(doc);
    QComboBox* confidence = PageControl<QComboBox>(sheet.tabs(), 3, 1161);
    for (const char* text : {"150", "-5", "abc"}) {
        confidence->setEditText(text);
        EXPECT_FALSE(sheet.apply()) << text;
    }
    EXPECT_EQ(boxes->calls()[0].text, "Enter a number between 0 and 100.");
    EXPECT_EQ(boxes->calls()[2].text, "Enter a number.");
    confidence->setEditText("99.9");
    EXPECT_TRUE(sheet.apply());
    EXPECT_EQ(doc.ms.analysis.mcConfidence, 99.9);
}

// setupPage 3 makes the sheet open on page 3. An OK with no edits neither marks the document nor
// updates views, and it leaves the remembered page at 3.
TEST(SetupSheet, OkWithoutChangesLeavesTheDocumentUnmodified)
{
    FakeSystemDocument doc;
    doc.setupPage = 3;
    SetupSheet sheet(doc);
    EXPECT_EQ(sheet.activePage(), 3);
    sheet.pressOk();
    EXPECT_EQ(doc.modifiedMarks, 0);
    EXPECT_EQ(doc.viewUpdates, 0);
    EXPECT_EQ(doc.setupPage, 3);
}

// The requirement list shows one decimal; the stored requirement changes
// only when the user picks an item or types.
TEST(SetupSheet, TheMarginRequirementChangesOnlyWhenTheUserChangesIt)
{
    // Each case builds a fresh document and sheet so the counters start at zero. Stored 33.33 is
    // shown as "33.3", and OK alone must keep 33.33 rather than write back the rounded text.
    // Typing 12.5 stores 12.5, and one Down key moves to the item after the one shown, which is 80
    // here.
    struct Case {
        const char* name;
        const char* typed; // into the list's field, or nullptr
        int downKeys;      // then pressed in the list
        double stored;
        int modifiedMarks;
    };
    const Case cases[] = {
        {"OK alone", nullptr, 0, 33.33, 0},
        {"a value typed", "12.5", 0, 12.5, 1},
        {"the next item picked", nullptr, 1, 80, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystemDocument doc;
        // Vehicle 1 is used because the assertion below needs the requirement list enabled for it.
        doc.ms.analysis.vehicle = 1;
        doc.ms.analysis.minMarginPercent = 33.33;
        doc.setupPage = 1;
        SetupSheet sheet(doc);
        sheet.show();
        // The sheet is made the active window so the simulated clicks and keys reach its focused
        // widgets.
        QApplication::setActiveWindow(&sheet);
        ASSERT_EQ(sheet.activePage(), 1);
        QComboBox* requirement =
            sheet.tabs()->currentWidget()->findChild<QComboBox*>(ControlName(1511));
        ASSERT_TRUE(requirement->isEnabled());
        EXPECT_EQ(requirement->currentText(), "33.3");
        if (c.typed) {
            QTest::mouseClick(requirement->lineEdit(), Qt::LeftButton);
            // Ctrl+A selects the shown "33.3" so the typed characters replace it instead of being
            // appended.
            QTest::keyClick(requirement->lineEdit(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(requirement->lineEdit(), QString::fromLatin1(c.typed));
        }
        for (int k = 0; k < c.downKeys; ++k)
            QTest::keyClick(requirement, Qt::Key_Down);
        // OK is clicked as a real button, the control with id 1, so the whole mouse path that
        // hides the sheet runs.
        QTest::mouseClick(sheet.findChild<QPushButton*>(ControlName(1)), Qt::LeftButton);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(doc.ms.analysis.minMarginPercent, c.stored);
        EXPECT_EQ(doc.modifiedMarks, c.modifiedMarks);
        // In every case viewUpdates matches modifiedMarks: a stored change both marks the document
        // and updates the views once, and no change does neither.
        EXPECT_EQ(doc.viewUpdates, c.modifiedMarks);
    }
}

// Escape does not close the sheet; it sets the system's cancel flag, read here with load() as an
// atomic, and the sheet stays visible.
TEST(SetupSheet, EscapeSetsTheCancelFlagAndKeepsTheSheetOpen)
{
    FakeSystemDocument doc;
    SetupSheet sheet(doc);
    sheet.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&sheet, &esc);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(doc.ms.cancel.load(), 1);
    sheet.close(); // the title-bar close runs Cancel
    EXPECT_FALSE(sheet.isVisible());
}

// Typing into a dependent field ticks its option: the runs window ticks the runs-test box without
// enabling Apply, and a withdrawal amount ticks Withdraw. Switching to vehicle 1 shows that
// vehicle's limit 1000000 and relabels "contracts" as "shares" on two pages. Switching back shows
// the typed 77 again, so each vehicle keeps its own limit. Leverage is derived from the
// requirement: 100 / 33 = 3.0303 is shown as "3.03:1", and 0 is shown as "NA".
TEST(SetupSheet, TypingChecksOptionsAndVehicleSwitchKeepsBothLimits)
{
    FakeSystemDocument doc;
    SetupSheet sheet(doc);
    QTabWidget* tabs = sheet.tabs();
    QLineEdit* window = PageControl<QLineEdit>(tabs, 2, 1240);
    TypeInto(window, "20");
    EXPECT_TRUE(PageControl<QCheckBox>(tabs, 2, 1239)->isChecked());
    EXPECT_FALSE(sheet.applyButton()->isEnabled()) << "the runs window does not enable Apply";

    TypeInto(PageControl<QLineEdit>(tabs, 1, 1315), "77");
    QComboBox* vehicle = PageControl<QComboBox>(tabs, 0, 1512);
    vehicle->setCurrentIndex(1);
    // Under Qt, setCurrentIndex does not emit activated, so the signal is emitted by hand to run
    // the sheet's vehicle handler.
    emit vehicle->activated(1);
    EXPECT_EQ(PageControl<QLineEdit>(tabs, 1, 1315)->text(), "1000000");
    EXPECT_EQ(PageControl<QLabel>(tabs, 1, 1356)->text(), "shares");
    EXPECT_EQ(PageControl<QLabel>(tabs, 2, 1357)->text(), "shares");
    vehicle = PageControl<QComboBox>(tabs, 0, 1512);
    vehicle->setCurrentIndex(0);
    emit vehicle->activated(0);
    EXPECT_EQ(PageControl<QLineEdit>(tabs, 1, 1315)->text(), "77");

    TypeInto(PageControl<QLineEdit>(tabs, 1, 1313), "25");
    EXPECT_TRUE(PageControl<QCheckBox>(tabs, 1, 1584)->isChecked());
    QComboBox* requirement = PageControl<QComboBox>(tabs, 1, 1511);
    TypeInto(requirement->lineEdit(), "33");
    EXPECT_EQ(PageControl<QLineEdit>(tabs, 1, 1379)->text(), "3.03:1");
    TypeInto(requirement->lineEdit(), "0");
    EXPECT_EQ(PageControl<QLineEdit>(tabs, 1, 1379)->text(), "NA");
}

// The sheet as a user drives it: tabs clicked or changed with Ctrl+Tab,
// the limit field clicked and typed into, the vehicle chosen with the arrow
// keys, OK clicked.
class SetupSheetLimitUser {
public:
    // Holds a reference to the sheet, which must outlive this helper. Every lookup goes through
    // the current page, so each method first makes the right page current.
    explicit SetupSheetLimitUser(SetupSheet& sheet) : sheet_(sheet) { }

    // Clicks the centre of the tab's rectangle as a user would. The ASSERT inside a void helper
    // returns only from the helper, so the calling test goes on after a failure here.
    void clickTab(int index)
    {
        QTabBar* bar = sheet_.tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
        ASSERT_EQ(sheet_.tabs()->currentIndex(), index);
    }
    // Always goes to Account Settings first, clicks the limit field, selects all with Ctrl+A and
    // types, so the typed text replaces the old text whatever it was.
    void typeLimit(const char* text)
    {
        clickTab(1);
        QLineEdit* limit = control<QLineEdit>(1315);
        QTest::mouseClick(limit, Qt::LeftButton);
        QTest::keyClick(limit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(limit, QString::fromLatin1(text));
        ASSERT_EQ(limit->text(), QString::fromLatin1(text));
    }
    // To Input Data (from a field of Account Settings by the keyboard).
    void chooseVehicle(int vehicle)
    {
        QWidget* focus = QApplication::focusWidget();
        // From a focused field on page 1, Ctrl+Shift+Tab moves the tab widget to the previous
        // page, which is page 0. Any other starting point falls back to clicking tab 0.
        if (sheet_.tabs()->currentIndex() == 1 && focus && sheet_.isAncestorOf(focus))
            QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        else
            clickTab(0);
        ASSERT_EQ(sheet_.tabs()->currentIndex(), 0);
        QComboBox* list = control<QComboBox>(1512);
        list->setFocus(Qt::TabFocusReason);
        // One Down from item 0 reaches 1 and one Up from 1 reaches 0, so callers choose only the
        // vehicle the list is not on. The assertion catches any other use.
        QTest::keyClick(list, vehicle == 1 ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(list->currentIndex(), vehicle);
    }
    QString shownLimit()
    {
        clickTab(1);
        return control<QLineEdit>(1315)->text();
    }
    void clickOk()
    {
        QTest::mouseClick(sheet_.findChild<QPushButton*>(ControlName(1)), Qt::LeftButton);
    }

private:
    // Looks only in the current page, because ids repeat across pages.
    template <class W>
    W* control(int id)
    {
        return sheet_.tabs()->currentWidget()->findChild<W*>(ControlName(id));
    }
    SetupSheet& sheet_;
};

// Long loaded values must show their start: every non-empty, editable line edit outside a combo
// has its cursor at 0. The equity 53628.1324670808 is shown with every digit, and the limit
// 2147483647 (INT32_MAX) also makes a long field.
TEST(SetupSheet, LoadedFieldsShowTheirTextFromTheStart)
{
    FakeSystemDocument doc;
    doc.ms.analysis.startingEquity = 53628.1324670808;
    doc.ms.analysis.tradeSizeLimit = 2147483647;
    SetupSheet sheet(doc);
    sheet.show();
    for (int page = 0; page < sheet.tabs()->count(); ++page) {
        sheet.tabs()->setCurrentIndex(page);
        for (QLineEdit* field : sheet.tabs()->widget(page)->findChildren<QLineEdit*>()) {
            // Read-only fields and combo editors are skipped; a combo's line edit is recognised by
            // having the combo as its parent.
            if (field->text().isEmpty() || field->isReadOnly() ||
                qobject_cast<QComboBox*>(field->parentWidget()))
                continue;
            SCOPED_TRACE(field->objectName().toStdString());
            EXPECT_EQ(field->cursorPosition(), 0) << field->text().toStdString();
        }
    }
    EXPECT_EQ(PageControl<QLineEdit>(sheet.tabs(), 1, 1051)->text(), "53628.1324670808");
}

TEST(SetupSheet, TheLimitTypedBelongsToTheVehicleItWasTypedFor)
{
    struct Case {
        const char* name;
        int32_t vehicle, limit; // the document's
        const char* typed;      // under the document's vehicle
        int32_t switchTo;       // then chosen on Input Data
        const char* typedAfter; // then typed under it, or nullptr
        int32_t finalVehicle;   // chosen last
        int32_t storedLimit;
    };
    // Traced case: the document has vehicle 0 and limit 4000. "7000" is typed, then vehicle 1
    // shows 1000000. Ending on 1 stores 1000000, ending back on 0 stores 7000. A limit typed under
    // one vehicle is therefore never stored for the other, and a vehicle the document did not use
    // gets its default (5000 for 0, 1000000 for 1).
    const Case cases[] = {
        {"contracts typed, then stocks", 0, 4000, "7000", 1, nullptr, 1, 1000000},
        {"contracts typed, stocks and back", 0, 4000, "7000", 1, nullptr, 0, 7000},
        {"both typed, futures last", 0, 4000, "7000", 1, "300", 0, 7000},
        {"both typed, stocks last", 0, 4000, "7000", 1, "300", 1, 300},
        {"shares shown, then futures", 1, 2500, nullptr, 0, nullptr, 0, 5000},
        {"shares typed, then futures", 1, 2500, "900", 0, nullptr, 0, 5000},
        {"shares typed, futures and back", 1, 2500, "900", 0, nullptr, 1, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSystemDocument doc;
        RecordedBoxes boxes;
        doc.ms.analysis.vehicle = c.vehicle;
        doc.ms.analysis.tradeSizeLimit = c.limit;
        SetupSheet sheet(doc);
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        SetupSheetLimitUser user(sheet);
        if (c.typed)
            user.typeLimit(c.typed);
        else
            EXPECT_EQ(user.shownLimit(), QString::number(c.limit));
        user.chooseVehicle(c.switchTo);
        if (c.typedAfter) {
            EXPECT_EQ(user.shownLimit(), c.switchTo == 0 ? "5000" : "1000000")
                << "a vehicle the document never used";
            user.typeLimit(c.typedAfter);
        }
        if (c.finalVehicle != c.switchTo)
            user.chooseVehicle(c.finalVehicle);
        user.clickOk();
        // No message box means every value passed validation, so any wrong stored limit comes from
        // the per-vehicle bookkeeping.
        EXPECT_EQ(boxes->count(), 0u);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(doc.ms.analysis.vehicle, c.finalVehicle);
        EXPECT_EQ(doc.ms.analysis.tradeSizeLimit, c.storedLimit);
    }
}

} // namespace
} // namespace keq::ui

namespace keq::ui {
namespace {

// The account locale's currency symbol replaces "$" in the three labels that carry one, on pages
// 0, 1 and 2, and keeps its no-break space and all five characters.
TEST(SetupSheet, ACurrencySymbolOfFiveCharactersShowsWholeOnEveryPage)
{
    testing::FakeSystemDocument doc;
    doc.ms.accountLcid = 1160; // "F CFA", with a no-break space
    const QString symbol = QString::fromUtf8("F\u00A0CFA");
    SetupSheet sheet(doc);
    QTabWidget* tabs = sheet.tabs();
    EXPECT_EQ(testing::PageControl<QLabel>(tabs, 0, 1443)->text(),
              "Point Value (futures only, " + symbol + "):* ");
    EXPECT_EQ(testing::PageControl<QLabel>(tabs, 1, 1534)->text(),
              "Starting account size (" + symbol + "):");
    EXPECT_EQ(testing::PageControl<QLabel>(tabs, 2, 1024)->text(), "(" + symbol + ")");
}

} // namespace
} // namespace keq::ui
