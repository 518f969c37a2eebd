// The portfolio's Position Sizing sheet, its member dialog and Set All.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

#include "dialogs/port_ps_sheet.h"
#include "gui/control_table.h"
#include "gui/sheet_fake_documents.h"
#include "gui/sheet_fake_portfolio.h"
#include "portfolio/member_documents.h"

namespace keq::ui {
namespace {

using testing::FakePortfolioDocument;
using testing::PageControl;
using testing::TypeInto;

// Builds a portfolio of two members, a and b, set to fixed risk with parameter source 0. Fixed
// risk is 1.5 for a and 2.5 for b, and percent volatility is 3 for both; the tests read these
// stored values back.
class PortPSSheetTest : public test::MemberDocumentsTest {
protected:
    void SetUp() override
    {
        test::MemberDocumentsTest::SetUp();
        a = MakeMember("a", 10, 0, 2);
        b = MakeMember("b", 8, 1, 2);
        doc.pf.SetMarketSystems(2, 0, {a, b}, {1, 1});
        std::string failed;
        // The fixture stops here unless InitMarketSystems returns 1 for the two members.
        ASSERT_EQ(doc.pf.InitMarketSystems(failed), 1);
        for (int i = 0; i < 2; ++i) {
            MSSettings& e = doc.pf.settings.Member(i);
            e.method = kPSFixedRisk;
            e.parameterSource = 0;
            e.parameters[0][kPSFixedRisk] = 1.5 + i;
            e.parameters[0][kPSPercentVolatility] = 3;
        }
    }
    std::string a, b;
    FakePortfolioDocument doc;
};

TEST_F(PortPSSheetTest, PagesMatchTheirTemplatesAndRowsShowTheMembers)
{
    PortPSSheet sheet(doc);
    EXPECT_EQ(sheet.windowTitle(), "Position Sizing");
    QTabWidget* tabs = sheet.tabs();
    EXPECT_EQ(tabs->tabText(0), "Position Sizing Methods");
    EXPECT_EQ(tabs->tabText(1), "Equity Curve Crossovers");
    tabs->setCurrentIndex(0);
    testing::ExpectControls(*tabs->widget(0),
                            {{1612, "QTableWidget", nullptr},
                             {1476, "QPushButton", "Edit Selection..."},
                             {1436, "QPushButton", "Set All..."}});
    // There is one row per member. Column 0 numbers the rows from 1, so row 1 shows "2"; column 1
    // shows the member's file name.
    auto* grid = PageControl<QTableWidget>(tabs, 0, 1612);
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(4)->text(), "Parameter Values");
    EXPECT_EQ(grid->item(1, 0)->text(), "2");
    EXPECT_EQ(grid->item(1, 1)->text(), "b.keq");
    EXPECT_EQ(grid->item(1, 3)->text(), "User Selected");
    // Edit Selection stays disabled until a row is picked.
    EXPECT_FALSE(PageControl<QPushButton>(tabs, 0, 1476)->isEnabled());
    tabs->setCurrentIndex(1);
    testing::ExpectControls(
        *tabs->widget(1),
        {{1284, "QLabel", "moving average; resume trading on crossover in"},
         {1285, "QLabel", "opposite direction."},
         {1283, "QCheckBox", "Show moving average on chart."},
         {1437, "QCheckBox",
          "Deactivate all crossover rules currently active in individual market system files."}});
}

TEST_F(PortPSSheetTest, MemberDialogShowsValuesBySourceAndReturnsTheChoice)
{
    // The member passed in carries 2.5, not the stored 1.5, so the dialog shows the given values
    // for the given method, and the stored values for any other method.
    dlg::PortPSMember m{kPSFixedRisk, 0, {2.5, 0, 0}};
    PortPSMethDlg dlg(doc.pf, 0, m);
    EXPECT_EQ(dlg.windowTitle(), "Position Sizing Method: a.keq");
    auto* list = dlg.findChild<QListWidget*>("ctl1418");
    auto* p1 = dlg.findChild<QLineEdit*>("ctl1194");
    EXPECT_EQ(list->currentRow(), 6);
    EXPECT_EQ(p1->text(), "2.5");
    list->setCurrentRow(4); // Percent Volatility: its stored values
    EXPECT_EQ(p1->text(), "3");
    list->setCurrentRow(6); // back: the given values, not what was typed
    EXPECT_EQ(p1->text(), "2.5");
    auto* source = dlg.findChild<QComboBox*>("ctl1514");
    // setCurrentIndex does not emit activated, so the test emits it to run the handler a user's
    // choice would run; with source 1 the field becomes read-only.
    source->setCurrentIndex(1);
    emit source->activated(1);
    EXPECT_TRUE(p1->isReadOnly());
    EXPECT_EQ(dlg.findChild<QLabel*>("ctl1605")->text(), "1");
    dlg.pressOk();
    EXPECT_EQ(dlg.result().source, 1);
    EXPECT_EQ(dlg.result().method, kPSFixedRisk);

    // For an undefined method, no list row is current and the label reads "None"; OK keeps the
    // method undefined.
    dlg::PortPSMember undefined{kPSUndefined, 0, {}};
    PortPSMethDlg none(doc.pf, 1, undefined);
    EXPECT_EQ(none.findChild<QListWidget*>("ctl1418")->currentRow(), -1);
    EXPECT_EQ(none.findChild<QLabel*>("ctl1419")->text(), "None");
    none.pressOk();
    EXPECT_EQ(none.result().method, kPSUndefined);
}

TEST_F(PortPSSheetTest, MemberDialogShowsItsNumbersFromTheirFirstDigit)
{
    dlg::PortPSMember m{kPSFixedRisk, 0, {53628.1324670808, 0, 0}};
    PortPSMethDlg dlg(doc.pf, 0, m);
    dlg.show();
    auto* p1 = dlg.findChild<QLineEdit*>("ctl1194");
    // This assert guards the premise that the number is wider than its field; only then does a
    // cursor at 0 show that the text starts at its first digit, even after another method's values
    // have been loaded and then left.
    ASSERT_LT(p1->width(), p1->fontMetrics().horizontalAdvance(p1->text()))
        << "the field no longer narrower than the number";
    EXPECT_EQ(p1->text(), "53628.1324670808");
    EXPECT_EQ(p1->cursorPosition(), 0);
    auto* list = dlg.findChild<QListWidget*>("ctl1418");
    list->setCurrentRow(4); // another method's values loaded
    list->setCurrentRow(6);
    EXPECT_EQ(p1->text(), "53628.1324670808");
    EXPECT_EQ(p1->cursorPosition(), 0);
}

TEST_F(PortPSSheetTest, SetAllOptimalFForcesTheFileSourceAndKeepsValues)
{
    // Once members[1] is changed to fixed size, the two methods differ, so the prefill leaves the
    // method unset; both sources are still 0, so the source is set.
    std::vector<dlg::PortPSMember> members = dlg::LoadPortPSMembers(doc.pf);
    members[1].method = kPSFixedSize;
    const dlg::SetAllChoice prefill = dlg::SetAllPrefill(members);
    EXPECT_FALSE(prefill.setMethod);
    EXPECT_TRUE(prefill.setSource);
    PSSetAllDialog dlg(doc.pf.combined.analysis, prefill);
    auto* method = dlg.findChild<QComboBox*>("ctl1418");
    // Choosing Optimal f checks both boxes, locks the source combo and hides the parameter field.
    // ApplySetAll then gives every member that method with source 1 while keeping each member's
    // parameters, so a keeps 1.5.
    method->setCurrentIndex(7); // Optimal f
    emit method->activated(7);
    EXPECT_TRUE(dlg.findChild<QCheckBox*>("ctl1439")->isChecked());
    EXPECT_TRUE(dlg.findChild<QCheckBox*>("ctl1491")->isChecked());
    EXPECT_FALSE(dlg.findChild<QComboBox*>("ctl1525")->isEnabled());
    EXPECT_TRUE(dlg.findChild<QLineEdit*>("ctl1194")->isHidden());
    dlg.pressOk();
    ASSERT_TRUE(dlg::ApplySetAll(dlg.result(), members));
    for (const dlg::PortPSMember& m : members) {
        EXPECT_EQ(m.method, kPSOptimalF);
        EXPECT_EQ(m.source, 1);
    }
    EXPECT_EQ(members[0].params[0], 1.5) << "values kept";

    // Max Possible clears the source box, and choosing entry 1 enables the source combo again.
    method->setCurrentIndex(15); // Max Possible: no source
    emit method->activated(15);
    EXPECT_FALSE(dlg.findChild<QCheckBox*>("ctl1491")->isChecked());
    method->setCurrentIndex(1);
    emit method->activated(1);
    EXPECT_TRUE(dlg.findChild<QComboBox*>("ctl1525")->isEnabled());
}

TEST_F(PortPSSheetTest, OkAlwaysRecalculatesAndCancelAfterApplyRestores)
{
    {
        // OK with nothing changed still marks the document modified and refreshes its panes, once
        // each.
        PortPSSheet sheet(doc);
        sheet.pressOk();
        EXPECT_EQ(doc.modifiedMarks, 1);
        EXPECT_EQ(doc.refreshPanes, 1);
    }
    // The edits go to the sheet's own member list and the crossover box on page 1. Apply writes
    // them into the portfolio, and Cancel restores the member and the flag to how they were before
    // the Apply. Across the OK, the Apply and the Cancel, the document counts three view updates.
    PortPSSheet sheet(doc);
    sheet.tabs()->setCurrentIndex(0);
    sheet.members()[0].method = kPSFixedSize;
    sheet.members()[0].params = {4, 0, 0};
    PageControl<QCheckBox>(sheet.tabs(), 1, 1437)->click();
    ASSERT_TRUE(sheet.apply());
    EXPECT_EQ(doc.pf.settings.Member(0).method, kPSFixedSize);
    EXPECT_EQ(doc.pf.settings.Member(0).parameters[0][kPSFixedSize], 4);
    EXPECT_EQ(doc.pf.deactivateMemberCrossover, 1);
    sheet.pressCancel();
    EXPECT_EQ(doc.pf.settings.Member(0).method, kPSFixedRisk);
    EXPECT_EQ(doc.pf.deactivateMemberCrossover, 0);
    EXPECT_EQ(doc.viewUpdates, 3);
}

} // namespace
} // namespace keq::ui
