// The portfolio Trade Size dialog on a two-member portfolio built in memory.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMimeData>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "dialogs/port_trade_size_dlg.h"
#include "engine/ps_method.h"
#include "portfolio/portfolio_fixtures.h"
#include "tests/gui/control_table.h"

namespace keq::test {
namespace {

using ui::PortTradeSizeDlg;
using ui::testing::ControlRow;

// Fixture with two fixed-size members built in memory on a 100000 account; the US English locale
// makes dollar texts such as "$20.00" match, and the paths use Windows and POSIX separators.
class PortTradeSizeDlgTest : public ::testing::Test {
protected:
    Portfolio pf;
    void SetUp() override
    {
        Build(pf,
              {MemberSetup({Dated(100, 1, 2)}, 1, kPSFixedSize, 2),
               MemberSetup({Dated(40, 1, 3)}, 1, kPSFixedSize, 1)},
              100000);
        // Each member and the combined system get the same locale, because the formatted result
        // texts depend on it.
        for (MarketSystem& ms : pf.members)
            ms.accountLcid = kLcidEnglishUS;
        pf.combined.accountLcid = kLcidEnglishUS;
        // The label "(1) Trend.keq" shows that the name is taken after the backslashes of a
        // Windows-style path too.
        pf.settings.Member(0).path = "C:\\Systems\\Trend.keq";
        pf.settings.Member(1).path = "/home/me/Breakout.keq";
    }
    // Finds a child by the name ControlName builds from an id; returns null when no such child
    // exists.
    template <typename T>
    static T* control(QWidget& dlg, int id)
    {
        return dlg.findChild<T*>(ui::ControlName(id));
    }
    // Text of a grid cell; the item must exist or this dereferences null.
    static QString cell(PortTradeSizeDlg& dlg, int r, int c)
    {
        return dlg.grid()->item(r, c)->text();
    }
};

// Stepping wraps at both ends, excluding a member disables its entries, and a calculation fills
// positions: "2 con" for member 0 and NA for the excluded member.
TEST_F(PortTradeSizeDlgTest, StepsExcludesAndCalculates)
{
    PortTradeSizeDlg dlg(pf);
    ui::testing::ExpectControls(dlg,
                                {
                                    ControlRow{1541, "QLabel", "Current Equity ($):"},
                                    ControlRow{1308, "QLabel", "(1) Trend.keq"},
                                    ControlRow{1328, "QPushButton", "<- Previous MS"},
                                    ControlRow{1538, "QPushButton", "Next MS ->"},
                                    ControlRow{1543, "QCheckBox", "No New Entry; Exclude MS"},
                                    ControlRow{1349, "QCheckBox", "Open Trade. Positon Size:"},
                                    ControlRow{1539, "QPushButton", "Calculate Position Sizes"},
                                });
    EXPECT_EQ(dlg.grid()->horizontalHeaderItem(11)->text(), "New Comm&Fees");
    // The position column reads "?" until a calculation has run.
    EXPECT_EQ(cell(dlg, 0, 6), "?");
    EXPECT_FALSE(control<QLineEdit>(dlg, 1370)->isEnabled());

    // With two members, stepping back from index 0 lands on index 1.
    dlg.step(-1); // before the first comes the last
    EXPECT_EQ(dlg.currentMember(), 1);
    EXPECT_EQ(control<QLabel>(dlg, 1308)->text(), "(2) Breakout.keq");
    // Excluding member 1 disables its fields 1615 and 1359.
    control<QCheckBox>(dlg, 1543)->click();
    EXPECT_FALSE(control<QLineEdit>(dlg, 1615)->isEnabled());
    EXPECT_FALSE(control<QLineEdit>(dlg, 1359)->isEnabled());
    dlg.step(+1);
    EXPECT_EQ(dlg.currentMember(), 0);

    control<QLineEdit>(dlg, 1537)->setText("50000");
    control<QLineEdit>(dlg, 1359)->setText("10");
    // The values typed just before this (equity 1537 and field 1359 for member 0) are what the
    // calculation uses.
    dlg.accept(); // Enter calculates
    EXPECT_EQ(cell(dlg, 0, 6), "2 con");
    // Member 1 was excluded, so its position reads NA.
    EXPECT_EQ(cell(dlg, 1, 6), "NA");
    EXPECT_EQ(cell(dlg, 0, 8), "$20.00");
}

// After a step the grid holds no current row, so a click on any member's
// row makes that member current, the one clicked before the step too.
TEST_F(PortTradeSizeDlgTest, AMemberRowClickedBeforeAStepCanBeChosenAgain)
{
    // With two members, both Next and Previous lead from member 1 to member 0, so each button is
    // run once.
    for (const int stepButton : {1538, 1328}) {
        SCOPED_TRACE(stepButton);
        PortTradeSizeDlg dlg(pf);
        dlg.show();
        QTableWidget* grid = dlg.grid();
        auto clickRow = [grid](int row) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                              grid->visualRect(grid->model()->index(row, 1)).center());
        };
        // Clicking column 1 of row 1 makes member 1 current.
        clickRow(1);
        ASSERT_EQ(dlg.currentMember(), 1);
        // This value must survive the step away and back to member 1.
        control<QLineEdit>(dlg, 1359)->setText("12.5");

        QTest::mouseClick(control<QPushButton>(dlg, stepButton), Qt::LeftButton);
        EXPECT_EQ(dlg.currentMember(), 0);
        EXPECT_EQ(control<QLabel>(dlg, 1308)->text().toStdString(), "(1) Trend.keq");
        EXPECT_FALSE(grid->selectionModel()->hasSelection());
        // If a current index stayed on row 1, the later click on that row would not move it, so no
        // change would reach the dialog.
        EXPECT_FALSE(grid->currentIndex().isValid());

        clickRow(1);
        EXPECT_EQ(dlg.currentMember(), 1);
        EXPECT_EQ(control<QLabel>(dlg, 1308)->text().toStdString(), "(2) Breakout.keq");
        // Member 1's stored entry shows again once it is current.
        EXPECT_EQ(control<QLineEdit>(dlg, 1359)->text().toStdString(), "12.5");
    }
}

// The context menu's copies of the result grid, chosen by their mnemonics:
// the column titles lead, then the rows, of the whole grid or of the block
// the user selected.
TEST_F(PortTradeSizeDlgTest, CopiesLeadWithTheColumnTitles)
{
    // Calculates with an equity of 50000, then checks the clipboard after each of two context-menu
    // copies.
    PortTradeSizeDlg dlg(pf);
    dlg.show();
    control<QLineEdit>(dlg, 1537)->setText("50000");
    QTest::mouseClick(control<QPushButton>(dlg, 1539), Qt::LeftButton);
    QTableWidget* grid = dlg.grid();
    ASSERT_EQ(cell(dlg, 0, 6), "2 con");

    // Schedules a key press on the popup to run inside the menu's own event loop, opens the menu
    // at the viewport centre, and returns the clipboard's data after the menu closes.
    auto copy = [&](Qt::Key mnemonic) {
        // Cleared first so that a copy which does nothing cannot pass on stale clipboard text.
        QApplication::clipboard()->clear();
        QTimer::singleShot(0, [mnemonic] {
            QWidget* menu = QApplication::activePopupWidget();
            ASSERT_NE(menu, nullptr);
            QTest::keyClick(menu, mnemonic);
        });
        const QPoint at = grid->viewport()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
        return QApplication::clipboard()->mimeData();
    };
    // The cells of rows top..bottom and columns left..right, titles first.
    auto table = [&](int top, int bottom, int left, int right, char separator) {
        QStringList lines, cells;
        for (int c = left; c <= right; ++c)
            cells << grid->horizontalHeaderItem(c)->text();
        lines << cells.join(separator);
        for (int r = top; r <= bottom; ++r) {
            cells.clear();
            for (int c = left; c <= right; ++c)
                cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
            lines << cells.join(separator);
        }
        return lines.join('\n') + '\n';
    };

    // Nothing selected: the whole grid.
    const int last = grid->rowCount() - 1, right = grid->columnCount() - 1;
    // With nothing selected, M copies the whole grid as tab-separated text plus an HTML table,
    // with the & in a title escaped.
    const QMimeData* html = copy(Qt::Key_M);
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(html->text().toStdString(), table(0, last, 0, right, '\t').toStdString());
    EXPECT_TRUE(
        html->html().startsWith("<table>\n<tr><th> </th><th>Market System</th><th>Dep</th>"))
        << html->html().toStdString();
    EXPECT_TRUE(html->html().contains("<th>New Comm&amp;Fees</th></tr>\n<tr><td>1</td>"));
    // Exactly one th per column, so only the title row uses th cells.
    EXPECT_EQ(html->html().count("<th>"), grid->columnCount());

    // A block: Market System to Cross of both members.
    auto centre = [grid](int row, int column) {
        return grid->visualRect(grid->model()->index(row, column)).center();
    };
    // A click at (0,1) then a Shift-click at (1,3) select rows 0–1 and columns 1–3 as one range.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre(0, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(1, 3));
    ASSERT_EQ(grid->selectedRanges().size(), 1);
    // S copies only the selected block, comma-separated, with its column titles first.
    const QMimeData* csv = copy(Qt::Key_S);
    ASSERT_NE(csv, nullptr);
    EXPECT_EQ(csv->text().toStdString(), table(0, 1, 1, 3, ',').toStdString());
    // The literal fixes the exact form: file names without folders, and Dep and Cross both 0 for
    // these members.
    EXPECT_EQ(csv->text().toStdString(),
              "Market System,Dep,Cross\nTrend.keq,0,0\nBreakout.keq,0,0\n");
}

} // namespace
} // namespace keq::test
