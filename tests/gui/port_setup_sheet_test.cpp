// The Portfolio Setup sheet over a portfolio of member documents: its
// templates, adding, removing and excluding members, damaged member files,
// Cancel after Apply, and the busy mark.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "charts/core/chart_format.h"
#include "dialogs/port_setup_sheet.h"
#include "framework/file_dialogs.h"
#include "framework/file_filter.h"
#include "gui/control_table.h"
#include "gui/sheet_fake_documents.h"
#include "gui/sheet_fake_portfolio.h"
#include "portfolio/member_documents.h"
#include "portfolio/portfolio.h"

namespace keq::ui {
namespace {

using testing::FakePortfolioDocument;
using testing::PageControl;
using testing::TypeInto;

// File dialog service that shows nothing: openFiles hands back the preset answer and records the
// title and filter it was given, so a test can check what the sheet asked for, and saveFile always
// returns an empty string.
class ScriptedOpen : public FileDialogService {
public:
    // Paths openFiles returns; set this before the click that opens the dialog.
    QStringList answer;
    // Title from the most recent openFiles call; it stays empty until the sheet asks for files.
    QString title;
    // Filter string exactly as the sheet passed it, before any conversion; the tests convert it
    // with QtFileFilters to compare it with the dialog's filter list.
    QString filter;
    QStringList openFiles(QWidget*, const QString& t, const QString& f, const QString&,
                          bool) override
    {
        title = t;
        filter = f;
        return answer;
    }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&, const QString&,
                     FileDialogStyle) override
    {
        return {};
    }
};

// Fixture that makes three member files, puts a and b in the portfolio and keeps c back for the
// Add tests, then installs ScriptedOpen as the file dialog service; TearDown puts the previous
// service back.
class PortSetupSheetTest : public test::MemberDocumentsTest {
protected:
    void SetUp() override
    {
        test::MemberDocumentsTest::SetUp();
        a = MakeMember("a", 10, 0, 2);
        b = MakeMember("b", 8, 1, 2, "Bonds", 0);
        c = MakeMember("c", 5, 3, 3);
        // The portfolio starts with a and b, so each test expects two grid rows and a count label
        // of "2".
        doc.pf.SetMarketSystems(2, 0, {a, b}, {1, 1});
        std::string failed;
        // Members must be loaded before any sheet reads them; a result other than 1 stops the test
        // here.
        ASSERT_EQ(doc.pf.InitMarketSystems(failed), 1);
        dialogs = std::make_shared<ScriptedOpen>();
        // The previous service is kept so TearDown can restore it; without that, later tests would
        // still get this fake.
        previous = SetFileDialogService(dialogs);
    }
    void TearDown() override
    {
        // Restores the service before the base TearDown, which undoes SetUp in reverse order.
        SetFileDialogService(previous);
        test::MemberDocumentsTest::TearDown();
    }
    std::string a, b, c;
    FakePortfolioDocument doc;
    std::shared_ptr<ScriptedOpen> dialogs;
    std::shared_ptr<FileDialogService> previous;
};

// Compares each page's title, controls, tab order and static texts with fixed expectations, and
// checks that the grid lists the fixture's two members.
TEST_F(PortSetupSheetTest, PagesMatchTheirTemplates)
{
    PortSetupSheet sheet(doc);
    EXPECT_EQ(sheet.windowTitle(), "Portfolio Setup");
    QTabWidget* tabs = sheet.tabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Market Systems");
    EXPECT_EQ(tabs->tabText(1), "Settings and Options");
    EXPECT_EQ(tabs->tabText(2), "Monte Carlo Settings");
    tabs->setCurrentIndex(0);
    QWidget* p0 = tabs->widget(0);
    testing::ExpectControls(*p0,
                            {{1650, "QLabel", "Portfolio:"},
                             {1502, "QLabel", "2"},
                             {1435, "QPushButton", "Add Market System(s)..."},
                             {1434, "QPushButton", "Remove Market System(s)"},
                             {1477, "QPushButton", "Open File(s)"},
                             {1611, "QTableWidget", nullptr},
                             {1577, "QCheckBox", "Automatically reload chart data every"}});
    // The tab chain runs past the listed controls to three more ids, so controls whose text is not
    // checked are still in the order.
    testing::ExpectTabOrder(*p0, {1435, 1434, 1477, 1611, 1577, 1310, 1316, 1323});
    for (const char* text : {"A portfolio is a collection of market-system (.keq) files.",
                             "Use the buttons below to add or remove market systems from the list.",
                             "Number of Market Systems in Portfolio:", "hrs", "min", "sec"})
        EXPECT_TRUE(testing::HasStaticText(*p0, text)) << text;
    EXPECT_EQ(p0->findChild<QPushButton*>("ctl1435")->toolTip(),
              "Add existing market systems (.keq files) to portfolio");
    auto* grid = p0->findChild<QTableWidget*>("ctl1611");
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "Market System");
    EXPECT_EQ(grid->item(1, 2)->text(), "b.keq");
    EXPECT_EQ(grid->item(1, 3)->text(), "Bonds");
    // Remove starts disabled because no row is selected when the sheet opens.
    EXPECT_FALSE(p0->findChild<QPushButton*>("ctl1434")->isEnabled());

    tabs->setCurrentIndex(1);
    QWidget* p1 = tabs->widget(1);
    testing::ExpectControls(
        *p1,
        {{1654, "QLabel", "Account Setings"},
         {1024, "QLabel", "Starting account size ($):"},
         {1535, "QComboBox", nullptr},
         {1643, "QLabel", "Trade Dependency"},
         {1239, "QCheckBox", "Perform runs test over a sliding window"},
         {1438, "QCheckBox",
          "Deactivate all dependency rules currently active in individual market system files."},
         {1644, "QLabel", "Significance Test"},
         {1113, "QLabel", "Position Limits"},
         {1699, "QCheckBox", "Limit number of open postions to"},
         {1039, "QCheckBox", "Skip trade if total allocated margin would exceed"}});
    testing::ExpectTabOrder(
        *p1, {1051, 1535, 1307, 1239, 1240, 1438, 1249, 1250, 1699, 1122, 1039, 1125});
}

// Add picks c and a non-.keq file, Include excludes a, Apply writes b and c, Remove drops a row,
// and Cancel then restores the portfolio as it was when the sheet opened.
TEST_F(PortSetupSheetTest, AddRemoveIncludeThenCancelLeavesThePortfolio)
{
    PortSetupSheet sheet(doc);
    QTabWidget* tabs = sheet.tabs();
    // The second path is not a .keq file, so only c becomes a row and two rows become three.
    dialogs->answer = {QString::fromStdString(c), QStringLiteral("/tmp/notes.txt")};
    PageControl<QPushButton>(tabs, 0, 1435)->click();
    EXPECT_EQ(dialogs->title, "Select Market System(s)");
    // The service converts the filter for the dialog it shows.
    EXPECT_EQ(QtFileFilters(dialogs->filter.toStdString()),
              QStringList({"KEQ Files (*.keq *.KEQ)", "All Files (*)"}));
    auto* grid = PageControl<QTableWidget>(tabs, 0, 1611);
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(PageControl<QLabel>(tabs, 0, 1502)->text(), "3");
    // Exclude a (row 0) through its Include cell.
    grid->item(0, 1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(PageControl<QLabel>(tabs, 0, 1502)->text(), "2");
    // The excluded a is left out of what Apply writes: the members become b and c, so c sits at
    // index 1.
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(doc.pf.count, 2);
    EXPECT_EQ(doc.pf.settings.Member(1).path, c);
    EXPECT_EQ(doc.refreshPanes, 1);
    EXPECT_EQ(doc.posts, 1);

    // Row 2 holds c; selecting it is what enables Remove.
    grid->selectRow(2);
    EXPECT_TRUE(PageControl<QPushButton>(tabs, 0, 1434)->isEnabled());
    PageControl<QPushButton>(tabs, 0, 1434)->click();
    EXPECT_EQ(grid->rowCount(), 2);
    // Rows are renumbered after a removal: b's number cell reads 2.
    EXPECT_EQ(grid->item(1, 0)->text(), "2");

    // Reset so that the next check counts only what Cancel does.
    doc.refreshPanes = 0;
    // Cancel after Apply brings back a and b, refreshes panes and the view once each, and sets no
    // modified mark.
    sheet.pressCancel();
    EXPECT_EQ(doc.pf.count, 2);
    EXPECT_EQ(doc.pf.settings.Member(0).path, a);
    EXPECT_EQ(doc.pf.settings.Member(1).path, b);
    EXPECT_EQ(doc.refreshPanes, 1);
    EXPECT_EQ(doc.viewUpdates, 1);
    EXPECT_EQ(doc.modifiedMarks, 0);
}

// Five rows after adding c, d and e; a Ctrl-selection of b and c is removed, then the test checks
// the order, the renumbering, the cleared selection and that Remove and Open do nothing with no
// rows selected.
TEST_F(PortSetupSheetTest, RemovingRowsLeavesNothingSelectedAndTheRestInOrder)
{
    const std::string d = MakeMember("d", 4, 5, 2), e = MakeMember("e", 6, 7, 2);
    QStringList opened;
    // The callback records the paths Open would open; it stays empty because Open is clicked only
    // with nothing selected.
    PortSetupSheet sheet(doc, [&opened](const QString& path) { opened << path; });
    // Shown so the mouse clicks hit the viewport at real positions.
    sheet.show();
    QTabWidget* tabs = sheet.tabs();
    dialogs->answer = {QString::fromStdString(c), QString::fromStdString(d),
                       QString::fromStdString(e)};
    QTest::mouseClick(PageControl<QPushButton>(tabs, 0, 1435), Qt::LeftButton);
    auto* grid = PageControl<QTableWidget>(tabs, 0, 1611);
    QPushButton* remove = PageControl<QPushButton>(tabs, 0, 1434);
    QPushButton* open = PageControl<QPushButton>(tabs, 0, 1477);
    ASSERT_EQ(grid->rowCount(), 5);
    // Adding files selects nothing, so Remove stays disabled.
    EXPECT_FALSE(grid->selectionModel()->hasSelection());
    EXPECT_FALSE(remove->isEnabled());

    // Entries 2 and 3, chosen by their names.
    auto clickRow = [grid](int row, Qt::KeyboardModifiers keys) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, keys,
                          grid->visualRect(grid->model()->index(row, 2)).center());
    };
    clickRow(1, Qt::NoModifier);
    clickRow(2, Qt::ControlModifier);
    ASSERT_EQ(grid->selectionModel()->selectedRows().size(), 2);
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(open->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);

    // Removing b and c from a, b, c, d, e leaves a, d and e in their first order.
    const char* kept[] = {"a.keq", "d.keq", "e.keq"};
    ASSERT_EQ(grid->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(grid->item(row, 0)->text(), QString::number(row + 1));
        EXPECT_EQ(grid->item(row, 2)->text(), kept[row]);
    }
    EXPECT_EQ(PageControl<QLabel>(tabs, 0, 1502)->text(), "3");
    EXPECT_FALSE(grid->selectionModel()->hasSelection());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(open->isEnabled());
    // Clicks on the disabled buttons change nothing: the row count stays 3 and no path is opened.
    QTest::mouseClick(remove, Qt::LeftButton);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_TRUE(opened.isEmpty());
    // Apply commits a, d and e, so d is at index 1 and e at index 2.
    ASSERT_TRUE(sheet.apply());
    ASSERT_EQ(doc.pf.count, 3);
    EXPECT_EQ(doc.pf.settings.Member(1).path, d);
    EXPECT_EQ(doc.pf.settings.Member(2).path, e);
}

// A file that does not load as a member gets exactly one message box naming it, adds no row, and
// Apply stays disabled because nothing changed.
TEST_F(PortSetupSheetTest, ADamagedMemberFileIsReportedAndLeftOut)
{
    // Message boxes are recorded here instead of being shown.
    testing::RecordedBoxes boxes;
    const std::string junk = At("junk.keq");
    // Writes a short byte file that does not read as a valid member.
    WriteFile(junk, {0x40, 0x9c, 0, 0, 1, 2});
    PortSetupSheet sheet(doc);
    QTabWidget* tabs = sheet.tabs();
    dialogs->answer = {QString::fromStdString(junk)};
    PageControl<QPushButton>(tabs, 0, 1435)->click();
    ASSERT_EQ(boxes->count(), 1u);
    EXPECT_NE(boxes->last().text.find("junk.keq"), std::string::npos);
    EXPECT_EQ(PageControl<QTableWidget>(tabs, 0, 1611)->rowCount(), 2);
    EXPECT_FALSE(sheet.applyButton()->isEnabled());
}

// With Monte Carlo as the equity type, Apply sets the busy mark to 1; OK clears it and marks the
// document modified once, and destroying the sheet without OK or Cancel clears it too.
TEST_F(PortSetupSheetTest, EveryWayOutClearsTheBusyMarkTheSheetSet)
{
    doc.chart.equityType = kEquityMonteCarlo;
    {
        PortSetupSheet sheet(doc);
        // Typing into field 1051 on page 1 gives Apply a change to write.
        TypeInto(PageControl<QLineEdit>(sheet.tabs(), 1, 1051), "777");
        ASSERT_TRUE(sheet.apply());
        EXPECT_EQ(doc.pf.combined.busy.load(), 1);
        sheet.pressOk();
        EXPECT_EQ(doc.pf.combined.busy.load(), 0);
        EXPECT_EQ(doc.modifiedMarks, 1);
    }
    {
        PortSetupSheet sheet(doc);
        TypeInto(PageControl<QLineEdit>(sheet.tabs(), 1, 1051), "12345");
        ASSERT_TRUE(sheet.apply());
        EXPECT_EQ(doc.pf.combined.busy.load(), 1);
    } // closed without OK or Cancel
    // The sheet's destructor has to clear the mark; a mark left at 1 would keep the portfolio busy
    // after the sheet is gone.
    EXPECT_EQ(doc.pf.combined.busy.load(), 0);
}

// Escape does not close the sheet; it sets the combined cancel flag instead. OK with no edits then
// marks nothing and posts nothing.
TEST_F(PortSetupSheetTest, EscapeKeepsTheSheetOpenAndOkWithoutChangesWritesNothing)
{
    PortSetupSheet sheet(doc);
    sheet.show();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&sheet, &esc);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(doc.pf.combined.cancel.load(), 1);
    // Reset so the flag does not carry over into the OK step.
    doc.pf.combined.cancel = 0;
    sheet.pressOk();
    EXPECT_EQ(doc.modifiedMarks, 0);
    EXPECT_EQ(doc.posts, 0);
}

} // namespace
} // namespace keq::ui
