// The trade editor as a user types into it: opened by its command, cells
// clicked and typed into with window-system input, Return, Ctrl+C and a
// click beside the grid.
#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <tuple>

#include "app/chart_toolbar.h"
#include "dialogs/edit_add_trades_dlg.h"
#include "dialogs/tools/core/trade_working_list.h"
#include "dialogs/tools/core/trade_write_back.h"
#include "engine/metric_id.h"
#include "resources/command_ids.h"
#include "tests/gui/tab_sample_test.h"
#include "support/window_keys_helpers.h"

namespace keq::test {
namespace {

using ui::EditAddTradesDlg;

// Types `text` key by key into whatever has the focus: the first key may
// open a cell editor that takes the rest.
void TypeIntoFocus(const QString& text)
{
    // The focus widget is read again for each key, because the first key may open a cell editor
    // that takes the rest. Characters outside Latin-1 become 0.
    for (const QChar c : text)
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

// What the editor's cells can change in a trade, to compare whole trades.
auto EditableFieldsOfTrade(const Trade& t)
{
    // A tuple lets one EXPECT_EQ compare every cell-editable field, presence flags included. Dates
    // are not among them.
    return std::make_tuple(t.symbol, t.entryPrice, t.hasEntryPrice, t.exitPrice, t.hasExitPrice,
                           t.stopPrice, t.hasStopPrice, t.profitLoss, t.hasProfitLoss, t.risk,
                           t.hasRisk, t.size, t.direction, t.atr, t.hasAtr, t.currencyConv,
                           t.tradeType);
}

// TabSampleTest supplies gui and doc, the document opened from the tab sample.
class EditAddTradesInputTest : public TabSampleTest {
protected:
    // Runs `steps` on the editor opened by Trades > Edit/Add, once it is up
    // and active; false when it never came.
    bool runEditor(const std::function<void(EditAddTradesDlg&)>& steps)
    {
        // ran becomes true only once the lambda has found the editor as the active modal widget.
        bool ran = false;
        // The timer's parent lives only for this call, so the timer cannot fire after it returns.
        QObject inThisCall; // the timer never fires after this call
        // A zero timer fires inside the modal loop that routeCommand enters when it opens the
        // editor.
        QTimer::singleShot(0, &inThisCall, [&] {
            auto* dlg = qobject_cast<EditAddTradesDlg*>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            // Waits up to 5000 ms for activation, so that synthetic input reaches an active
            // window. It goes on even if activation never comes.
            RunEventsUntil([dlg] { return dlg->isActiveWindow(); }, 5000);
            ran = true;
            steps(*dlg);
            // Steps that press OK leave the editor hidden. Any other editor is rejected here, so
            // routeCommand can return.
            if (dlg->isVisible())
                dlg->reject();
        });
        // This returns only after the editor has closed, so ran has its final value by then.
        gui.app().mainFrame()->routeCommand(cmd::kTradesEditAdd);
        return ran;
    }

    static QPoint cellCentre(EditAddTradesDlg& dlg, int row, int column)
    {
        QTableView* grid = dlg.grid();
        const QModelIndex index = grid->model()->index(row, column);
        // Scrolling first keeps the cell's rectangle inside the viewport, so the click lands on
        // it.
        grid->scrollTo(index);
        return grid->visualRect(index).center();
    }

    // A click on the selected cell opens its editor a moment later; the
    // editor that took the focus, or nullptr when none came.
    static QWidget* openCellEditor(EditAddTradesDlg& dlg, int row, int column)
    {
        QTableView* grid = dlg.grid();
        const QPoint cell = cellCentre(dlg, row, column);
        // Two single clicks, not a double click: the second falls on a cell that is already
        // selected.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        // Waits up to 5000 ms for the focus to leave the grid for a new editor.
        RunEventsUntil([grid] { return QApplication::focusWidget() != grid; }, 5000);
        QWidget* editor = QApplication::focusWidget();
        // If the focus stayed on the grid, no editor opened.
        return editor != grid ? editor : nullptr;
    }

    // The text of the context menu's Copy Table.
    static QString copyTableText(EditAddTradesDlg& dlg)
    {
        // Cleared first, so a stale clipboard cannot pass as the copy.
        QApplication::clipboard()->clear();
        std::unique_ptr<QMenu> menu(dlg.buildContextMenu());
        // The action is found by its object name "cmd" followed by the command id. The menu is
        // freed on return.
        menu->findChild<QAction*>(QStringLiteral("cmd%1").arg(EditAddTradesDlg::kCmdCopyTable))
            ->trigger();
        return QApplication::clipboard()->text();
    }

    // Add Trade pressed, then `profit` typed into the Profit/Loss cell of
    // the trade it added (the one it selected).
    static void addTradeWithProfit(EditAddTradesDlg& dlg, const QString& profit)
    {
        const int before = dlg.workingList().count();
        QTest::mouseClick(dlg.findChild<QPushButton*>(ui::ControlName(EditAddTradesDlg::kAddTrade)),
                          Qt::LeftButton);
        ASSERT_EQ(dlg.workingList().count(), before + 1);
        // The trade Add Trade just added is the current row.
        const int row = dlg.grid()->currentIndex().row();
        ASSERT_GE(row, 0);
        QWidget* editor = openCellEditor(dlg, row, tools::GridProfitLoss);
        ASSERT_NE(editor, nullptr);
        TypeIntoFocus(profit);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The stored profit must equal the typed text read as a double, e.g. "-50" gives -50.
        ASSERT_EQ(dlg.workingList().trade(row).profitLoss, profit.toDouble());
    }

    static void pressOk(EditAddTradesDlg& dlg)
    {
        QTest::mouseClick(dlg.findChild<QPushButton*>(ui::ControlName(EditAddTradesDlg::kOk)),
                          Qt::LeftButton);
    }

    app::MainFrame& frame() { return *gui.app().mainFrame(); }
};

TEST_F(EditAddTradesInputTest, TypingAfterAClickEditsTheClickedCellAndReturnStoresIt)
{
    const Trade first = doc->marketSystem.sequence.trades.at(0);
    // Trade 1's size of 2 is what a keyboard search of the Size column would find for the key "2".
    ASSERT_EQ(first.size, 2);
    const bool ran = runEditor([&](EditAddTradesDlg& dlg) {
        QTableView* grid = dlg.grid();
        // Nothing selected: Add Trade appends, and selects the new trade.
        ASSERT_FALSE(grid->selectionModel()->hasSelection());
        // With nothing selected, the trade is appended: 14 become 15, and the new trade is row 14.
        QTest::mouseClick(dlg.findChild<QPushButton*>(ui::ControlName(EditAddTradesDlg::kAddTrade)),
                          Qt::LeftButton);
        ASSERT_EQ(dlg.workingList().count(), 15);

        // The Size cell of the new trade, clicked and typed into at once:
        // "2" is also trade 1's size, which a search of the column finds.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                          cellCentre(dlg, 14, tools::GridSize));
        // The "2" must open the editor on row 14 instead of jumping to trade 1. The editor then
        // takes the "5", giving 25.
        TypeIntoFocus(QStringLiteral("25"));
        // Return stores the cell and must not trigger the default OK button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible()) << "Return pressed OK";
        EXPECT_EQ(dlg.workingList().trade(14).size, 25);
        // Trade 1 keeps its size and risk, so nothing leaked into it.
        EXPECT_EQ(dlg.workingList().trade(0).size, first.size);
        EXPECT_EQ(dlg.workingList().trade(0).risk, first.risk);
        EXPECT_EQ(grid->currentIndex().row(), 14);

        // Ctrl+C copies the table as Copy Table does.
        const QString table = copyTableText(dlg);
        // Checked for non-empty so that the comparison after Ctrl+C means something.
        ASSERT_FALSE(table.isEmpty());
        QApplication::clipboard()->clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), table);

        // A click beside the grid leaves nothing selected.
        ASSERT_TRUE(grid->selectionModel()->hasSelection());
        // x = 3 is at the dialog's left edge, beside the grid.
        QTest::mouseClick(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(3, dlg.height() / 2));
        EXPECT_FALSE(grid->selectionModel()->hasSelection());

        QTest::mouseClick(dlg.findChild<QPushButton*>(ui::ControlName(EditAddTradesDlg::kOk)),
                          Qt::LeftButton);
        EXPECT_FALSE(dlg.isVisible());
    });
    ASSERT_TRUE(ran);
    // After OK, the document has the 15th trade with size 25.
    const Sequence& seq = doc->marketSystem.sequence;
    ASSERT_EQ(seq.tradeCount, 15);
    EXPECT_EQ(seq.trades.at(14).size, 25);
    EXPECT_EQ(seq.trades.at(0).size, first.size);
    EXPECT_EQ(seq.trades.at(0).risk, first.risk);
}

// Trades typed in by hand all count: every Add Trade goes in before the
// trade the previous one selected, and after OK the run holds each of them.
TEST_F(EditAddTradesInputTest, TradesAddedToANewDocumentAllCountInTheRun)
{
    // A new, empty market system becomes the active document, so the editor opens on it.
    ASSERT_TRUE(frame().routeCommand(cmd::kFileNewMarketSystem));
    QuietGuiApp::settle();
    auto* fresh = qobject_cast<app::KEQDoc*>(frame().activeDocument());
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh, doc);
    ASSERT_EQ(fresh->marketSystem.sequence.tradeCount, 0);
    const bool ran = runEditor([&](EditAddTradesDlg& dlg) {
        // Three trades: 100, −50 and 30. Each is added before the trade the previous one selected.
        for (const char* profit : {"100", "-50", "30"})
            addTradeWithProfit(dlg, QString::fromLatin1(profit));
        pressOk(dlg);
    });
    ASSERT_TRUE(ran);
    QuietGuiApp::settle();

    const MarketSystem& ms = fresh->marketSystem;
    // The run covers all three trades: indexes 0 to 2, an order of length 3.
    ASSERT_EQ(ms.sequence.tradeCount, 3);
    EXPECT_EQ(ms.sequence.firstIndex, 0);
    EXPECT_EQ(ms.sequence.lastIndex, 2);
    EXPECT_EQ(ms.sequence.orderLength, 3);
    // The toolbar shows the first and last trade numbered from 1: "1" and "3".
    EXPECT_EQ(frame().chartToolbar()->firstEdit()->text().toStdString(), "1");
    EXPECT_EQ(frame().chartToolbar()->lastEdit()->text().toStdString(), "3");
    EXPECT_EQ(ms.analysis.statsAll.GetMetric(kTotalTrades), 3);
    // Net profit is 100 − 50 + 30 = 80.
    EXPECT_NEAR(ms.analysis.statsAll.GetMetric(kNetProfit), 80, 1e-9);
}

// The whole list of the sample in the run, a trade added on trade 1: the
// run takes in the new trade with the other fourteen.
TEST_F(EditAddTradesInputTest, ATradeAddedOnTradeOneOfTheWholeListCountsInTheRun)
{
    const Sequence& seq = doc->marketSystem.sequence;
    ASSERT_EQ(seq.tradeCount, 14);
    ASSERT_EQ(seq.firstIndex, 0);
    ASSERT_EQ(seq.lastIndex, 13);
    const double netBefore = doc->marketSystem.analysis.statsAll.GetMetric(kNetProfit);
    const double tradesBefore = doc->marketSystem.analysis.statsAll.GetMetric(kTotalTrades);
    const bool ran = runEditor([&](EditAddTradesDlg& dlg) {
        // A click on trade 1's symbol selects row 0, so Add Trade inserts there.
        QTest::mouseClick(dlg.grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          cellCentre(dlg, 0, tools::GridSymbol));
        addTradeWithProfit(dlg, QStringLiteral("500"));
        // The new trade takes row 0 and stays current.
        EXPECT_EQ(dlg.grid()->currentIndex().row(), 0);
        pressOk(dlg);
    });
    ASSERT_TRUE(ran);
    QuietGuiApp::settle();

    ASSERT_EQ(seq.tradeCount, 15);
    EXPECT_EQ(seq.firstIndex, 0);
    EXPECT_EQ(seq.lastIndex, 14);
    // 14 + 1 = 15 positions, so the toolbar's last number becomes "15".
    EXPECT_EQ(seq.orderLength, 15);
    EXPECT_EQ(frame().chartToolbar()->firstEdit()->text().toStdString(), "1");
    EXPECT_EQ(frame().chartToolbar()->lastEdit()->text().toStdString(), "15");
    const Analysis& a = doc->marketSystem.analysis;
    EXPECT_EQ(a.statsAll.GetMetric(kTotalTrades), tradesBefore + 1);
    // Net profit grows by exactly the new trade's 500.
    EXPECT_NEAR(a.statsAll.GetMetric(kNetProfit), netBefore + 500, 1e-6);
}

TEST_F(EditAddTradesInputTest, ReturnInAnEditorOfAnExistingTradeStoresOnlyThatCell)
{
    const Trade third = doc->marketSystem.sequence.trades.at(2);
    const bool ran = runEditor([&](EditAddTradesDlg& dlg) {
        QTableView* grid = dlg.grid();
        const QPoint cell = cellCentre(dlg, 2, tools::GridProfitLoss);
        // First click selects, the second one (later, no double click)
        // opens the editor on the same cell after a moment.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
        RunEventsUntil([grid] { return QApplication::focusWidget() != grid; }, 5000);
        ASSERT_NE(QApplication::focusWidget(), grid) << "no editor opened";
        // Ctrl+A selects the shown text, so the typing replaces it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A,
                        Qt::ControlModifier); // select the shown text
        TypeIntoFocus(QStringLiteral("-75.5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(dlg.isVisible());
        // Only Profit/Loss changes; the trade's size stays as it was.
        EXPECT_EQ(dlg.workingList().trade(2).profitLoss, -75.5);
        EXPECT_EQ(dlg.workingList().trade(2).size, third.size);
        // The current cell stays on the one just edited.
        EXPECT_EQ(grid->currentIndex(), grid->model()->index(2, tools::GridProfitLoss));
    });
    // OK was never pressed, so runEditor rejected the editor.
    ASSERT_TRUE(ran);
    // Cancelled: the document is as it was.
    EXPECT_EQ(doc->marketSystem.sequence.trades.at(2).profitLoss, third.profitLoss);
}

TEST_F(EditAddTradesInputTest, KeysAfterTheSelectionWasClearedEditNoTrade)
{
    // Each path pairs a way to clear the selection with one key typed afterwards.
    struct Path {
        const char* name;
        std::function<void(EditAddTradesDlg&)> clearSelection;
        const char* typed;
    };
    const Path paths[] = {
        {"a click on the Risk header",
         [](EditAddTradesDlg& dlg) {
             // x is the middle of the Risk section, in the header viewport's coordinates.
             QHeaderView* header = dlg.grid()->horizontalHeader();
             const int x = header->sectionViewportPosition(tools::GridRisk) +
                 header->sectionSize(tools::GridRisk) / 2;
             QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                               QPoint(x, header->height() / 2));
         },
         "9"},
        {"trade 2's Size clicked, then the window beside the grid",
         [](EditAddTradesDlg& dlg) {
             QTest::mouseClick(dlg.grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                               cellCentre(dlg, 1, tools::GridSize));
             // The cell click did select, so the next click is what clears it.
             ASSERT_TRUE(dlg.grid()->selectionModel()->hasSelection());
             QTest::mouseClick(&dlg, Qt::LeftButton, Qt::NoModifier, QPoint(3, dlg.height() / 2));
         },
         "7"},
    };
    // A whole copy of the document's trades from before any path ran.
    const std::vector<Trade> before = doc->marketSystem.sequence.trades;
    // Only risk and size are compared: the columns the two paths click into.
    auto expectUnchanged = [&](const std::vector<Trade>& trades) {
        ASSERT_EQ(trades.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(trades[i].risk, before[i].risk) << "trade " << i + 1;
            EXPECT_EQ(trades[i].size, before[i].size) << "trade " << i + 1;
        }
    };
    for (const Path& path : paths) {
        SCOPED_TRACE(path.name);
        const bool ran = runEditor([&](EditAddTradesDlg& dlg) {
            QTableView* grid = dlg.grid();
            path.clearSelection(dlg);
            ASSERT_FALSE(grid->selectionModel()->hasSelection());
            // The grid keeps the focus, so the typed key goes to the grid and not to an editor.
            ASSERT_EQ(QApplication::focusWidget(), grid);
            TypeIntoFocus(QString::fromLatin1(path.typed));
            // With nothing selected, a typed key must not open a cell editor.
            EXPECT_EQ(QApplication::focusWidget(), grid) << "a cell editor opened";
            expectUnchanged(dlg.workingList().trades());
            // Return after that still edits no trade.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            expectUnchanged(dlg.workingList().trades());
        });
        ASSERT_TRUE(ran);
        // Each path ends in a reject, so the document is unchanged as well.
        expectUnchanged(doc->marketSystem.sequence.trades);
    }
}

TEST_F(EditAddTradesInputTest, ADatePickerStoresOnlyWhatTheUserChanged)
{
    // An entry time with 44 seconds, which the picker does not show.
    const OleDate entry = OleDate::fromParts(2011, 5, 12, 13, 27, 44);
    doc->marketSystem.sequence.trades.at(0).entryDate = entry;
    // Trade 2 is given a null exit date, so it has no date at all.
    doc->marketSystem.sequence.trades.at(1).exitDate = OleDate();
    const bool ran = runEditor([&](EditAddTradesDlg& dlg) {
        // Opened, left untouched, and focus moved to another cell.
        const std::pair<int, int> untouched[] = {{0, tools::GridEntryDate},
                                                 {1, tools::GridExitDate}};
        // Each picker is opened and then left by a click on trade 6's symbol. Nothing must be
        // stored, not even a date for the undated trade.
        for (const auto& [row, column] : untouched) {
            SCOPED_TRACE(row);
            QWidget* picker = openCellEditor(dlg, row, column);
            ASSERT_TRUE(qobject_cast<QDateTimeEdit*>(picker));
            QTest::mouseClick(dlg.grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              cellCentre(dlg, 5, tools::GridSymbol));
            // Focus is back on the grid, so the picker has closed.
            EXPECT_EQ(QApplication::focusWidget(), dlg.grid());
        }
        EXPECT_EQ(dlg.workingList().trade(0).entryDate, entry);
        EXPECT_TRUE(dlg.workingList().trade(1).exitDate.isNull()) << "an undated trade got a date";

        // The minutes stepped up: the seconds the picker does not show stay.
        QWidget* picker = openCellEditor(dlg, 0, tools::GridEntryDate);
        ASSERT_TRUE(qobject_cast<QDateTimeEdit*>(picker));
        // End goes to the minutes and Up adds one: 13:27:44 becomes 13:28:44, keeping the seconds.
        QTest::keyClick(picker, Qt::Key_End);
        QTest::keyClick(picker, Qt::Key_Up);
        QTest::keyClick(picker, Qt::Key_Return);
        EXPECT_EQ(dlg.workingList().trade(0).entryDate,
                  OleDate::fromParts(2011, 5, 12, 13, 28, 44));
        QTest::mouseClick(dlg.findChild<QPushButton*>(ui::ControlName(EditAddTradesDlg::kOk)),
                          Qt::LeftButton);
    });
    ASSERT_TRUE(ran);
    // OK wrote the stepped time back, and trade 2 still has no exit date.
    EXPECT_EQ(doc->marketSystem.sequence.trades.at(0).entryDate,
              OleDate::fromParts(2011, 5, 12, 13, 28, 44));
    EXPECT_TRUE(doc->marketSystem.sequence.trades.at(1).exitDate.isNull());
}

// Trade 1 given an exit years after every other one, through its date
// picker and OK: the list is sorted after the notice. A list run in its
// natural order then runs its trades by exit date, position by position as
// the chart pairs them with their exit dates; one whose order was
// randomised keeps running its trades in that order.
class EditAddTradesSortTest : public EditAddTradesInputTest,
                              public ::testing::WithParamInterface<bool> {
protected:
    // The trades of the run, position by position, known by what the edit
    // leaves as it was.
    std::vector<std::pair<double, double>> runOfTrades() const
    {
        // Walks positions 0 to orderLength − 1, maps each through GetOrderAt to a trade, and pairs
        // that trade's entry date with its profit. The exit-date edit changes neither.
        const Sequence& s = doc->marketSystem.sequence;
        std::vector<std::pair<double, double>> out;
        for (int32_t p = 0; p < s.orderLength; ++p) {
            const Trade& t = s.trades.at(s.GetOrderAt(p));
            out.emplace_back(t.entryDate.linear(), t.profitLoss);
        }
        return out;
    }
};

TEST_P(EditAddTradesSortTest, AfterTheSortTheRunKeepsTheOrderItWasIn)
{
    // false runs the sample in its natural order, true after Randomize Trade Order.
    const bool randomised = GetParam();
    if (randomised) {
        ASSERT_TRUE(gui.app().mainFrame()->routeCommand(cmd::kRandomizeTradeOrder));
        QuietGuiApp::settle();
        // The randomise command marks the order as changed.
        ASSERT_EQ(doc->marketSystem.sequence.orderChanged, 1);
    }
    const auto runBefore = runOfTrades();
    const int n = doc->marketSystem.sequence.tradeCount;
    ASSERT_GE(n, 3);
    // The latest exit of all trades, which the edited date must pass.
    OleDate latest = doc->marketSystem.sequence.trades.at(0).exitDate;
    for (int i = 0; i < n; ++i)
        latest = std::max(latest, doc->marketSystem.sequence.trades.at(i).exitDate);

    OleDate edited;
    const bool ran = runEditor([&](EditAddTradesDlg& dlg) {
        auto* picker = qobject_cast<QDateTimeEdit*>(openCellEditor(dlg, 0, tools::GridExitDate));
        ASSERT_NE(picker, nullptr);
        // Twenty Up presses on the year section push the exit 20 years later, past every other
        // exit.
        picker->setCurrentSection(QDateTimeEdit::YearSection);
        for (int year = 0; year < 20; ++year)
            QTest::keyClick(picker, Qt::Key_Up);
        QTest::keyClick(picker, Qt::Key_Return);
        edited = dlg.workingList().trade(0).exitDate;
        ASSERT_GT(edited, latest);
        QTest::mouseClick(dlg.findChild<QPushButton*>(ui::ControlName(EditAddTradesDlg::kOk)),
                          Qt::LeftButton);
    });
    ASSERT_TRUE(ran);
    QuietGuiApp::settle();
    // Exactly one out-of-sequence notice across all boxes.
    int notices = 0;
    for (const auto& c : gui.boxes().calls())
        notices += c.text == tools::kOutOfSequenceText ? 1 : 0;
    EXPECT_EQ(notices, 1);

    const Sequence& s = doc->marketSystem.sequence;
    ASSERT_EQ(s.tradeCount, n);
    ASSERT_EQ(s.orderLength, n);
    // After the sort, exit dates never decrease, and the edited trade comes last.
    for (int i = 1; i < n; ++i)
        EXPECT_LE(s.trades.at(i - 1).exitDate, s.trades.at(i).exitDate) << "trade " << i;
    EXPECT_EQ(s.trades.at(n - 1).exitDate, edited);
    EXPECT_TRUE(s.HasValidOrder());
    // A randomised run keeps its flag and runs the same trades in the same order as before, known
    // by entry date and profit.
    if (randomised) {
        EXPECT_EQ(s.orderChanged, 1);
        EXPECT_EQ(runOfTrades(), runBefore);
        return;
    }
    // In natural order the flag is 0 and each position p runs trade p.
    EXPECT_EQ(s.orderChanged, 0);
    // n + 1 point dates, where point p + 1 is the exit of the trade at position p.
    std::vector<OleDate> pointDates(static_cast<std::size_t>(n) + 1);
    s.GetExitDates(pointDates);
    for (int32_t p = 0; p < n; ++p) {
        EXPECT_EQ(s.GetOrderAt(p), p);
        EXPECT_EQ(s.trades.at(s.GetOrderAt(p)).exitDate, pointDates[p + 1]) << "position " << p;
    }
    // The edited trade, exiting last, runs last.
    EXPECT_EQ(s.trades.at(s.GetOrderAt(n - 1)).exitDate, edited);
}

// Runs the suite once per order, named Natural and Randomised.
INSTANTIATE_TEST_SUITE_P(Orders, EditAddTradesSortTest, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "Randomised" : "Natural");
                         });

// An editor shows the value rounded, converted or as a list item; closed
// without a change it stores nothing, whichever way it opened and closed.
TEST_F(EditAddTradesInputTest, AnEditorLeftAsItOpenedStoresNothing)
{
    // Each cell names a row and column and prepares that document trade before the editor copies
    // it.
    struct Cell {
        const char* name;
        int row, column;
        std::function<void(Trade&)> prepare;
    };
    const Cell cells[] = {
        {"a price with conversion factor 2", 0, tools::GridEntryPrice,
         [](Trade& t) {
             t.entryPrice = 10.5;
             t.hasEntryPrice = 1;
             // With conversion 2, the grid shows the price doubled, e.g. 30 shows as "60.00000"
             // below.
             t.currencyConv = 2;
         }},
        {"a price of more than 7 digits", 1, tools::GridExitPrice,
         [](Trade& t) {
             // More digits than the cell shows, so the editor opens on a rounded value.
             t.exitPrice = 1234.56789012;
             t.hasExitPrice = 1;
         }},
        {"a profit/loss of 0.125", 2, tools::GridProfitLoss,
         [](Trade& t) {
             t.profitLoss = 0.125;
             t.hasProfitLoss = 1;
         }},
        {"a risk of 12.3456", 3, tools::GridRisk,
         [](Trade& t) {
             t.risk = 12.3456;
             t.hasRisk = 1;
         }},
        {"a trade neither long nor short", 4, tools::GridLongShort,
         [](Trade& t) { t.direction = 0; }},
    };
    struct Way {
        const char* name;
        std::function<void(EditAddTradesDlg&, int, int)> open;
        std::function<void(EditAddTradesDlg&)> close;
    };
    // Two ways: F2 then Return, or a real double click then a click on another cell.
    const Way ways[] = {
        {"F2, then Return",
         [](EditAddTradesDlg& dlg, int row, int column) {
             QTest::mouseClick(dlg.grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                               cellCentre(dlg, row, column));
             QTest::keyClick(dlg.grid(), Qt::Key_F2);
         },
         [](EditAddTradesDlg&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        {"a double click, then a click on another cell",
         [](EditAddTradesDlg& dlg, int row, int column) {
             // As the window system delivers one: a click, then the second
             // press as a double click, then its release.
             QWidget* viewport = dlg.grid()->viewport();
             const QPoint cell = cellCentre(dlg, row, column);
             QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, cell);
             // mouseDClick sends the second press as a double click, and the release follows it.
             QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, cell);
             QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, cell);
         },
         [](EditAddTradesDlg& dlg) {
             // A click on trade 9's Trade cell moves the focus off the editor.
             QTest::mouseClick(dlg.grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                               cellCentre(dlg, 8, tools::GridTrade));
         }},
    };
    std::vector<Trade>& trades = doc->marketSystem.sequence.trades;
    // The prepared values go into the document first, so the editor opens on them.
    for (const Cell& c : cells)
        c.prepare(trades.at(static_cast<std::size_t>(c.row)));
    const std::vector<Trade> before = trades;
    const bool ran = runEditor([&](EditAddTradesDlg& dlg) {
        for (const Way& way : ways)
            for (const Cell& c : cells) {
                SCOPED_TRACE(std::string(way.name) + ": " + c.name);
                way.open(dlg, c.row, c.column);
                // The editor opened, so the close step has something to close.
                ASSERT_NE(QApplication::focusWidget(), dlg.grid()) << "no editor opened";
                way.close(dlg);
                ASSERT_EQ(QApplication::focusWidget(), dlg.grid()) << "the editor stayed open";
                // Opened and closed unchanged, the trade's editable fields equal the prepared
                // ones.
                EXPECT_EQ(EditableFieldsOfTrade(dlg.workingList().trade(c.row)),
                          EditableFieldsOfTrade(before.at(static_cast<std::size_t>(c.row))));
            }

        // A changed value is stored: the price as typed, in the trade's own
        // currency; the list's other item.
        ways[0].open(dlg, 0, tools::GridEntryPrice);
        // 30 typed is stored as 30 in the trade's own currency and shown as 30 × 2 = "60.00000".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        TypeIntoFocus(QStringLiteral("30"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(dlg.workingList().trade(0).entryPrice, 30);
        EXPECT_EQ(dlg.workingList().CellText(0, tools::GridEntryPrice), "60.00000");
        ways[0].open(dlg, 4, tools::GridLongShort);
        // Down picks the list's other item, stored as direction −1.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(dlg.workingList().trade(4).direction, -1);

        QTest::mouseClick(dlg.findChild<QPushButton*>(ui::ControlName(EditAddTradesDlg::kOk)),
                          Qt::LeftButton);
    });
    ASSERT_TRUE(ran);
    // After OK, each prepared trade is as it was, except trade 1's price of 30 and trade 5's
    // direction of −1.
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.name);
        Trade expected = before.at(static_cast<std::size_t>(c.row));
        if (c.row == 0)
            expected.entryPrice = 30;
        if (c.row == 4)
            expected.direction = -1;
        EXPECT_EQ(EditableFieldsOfTrade(trades.at(static_cast<std::size_t>(c.row))),
                  EditableFieldsOfTrade(expected));
    }
}

TEST_F(EditAddTradesInputTest, ANumberThatCannotBeReadWholeIsRefusedAndTheCellKeepsItsValue)
{
    // One case per typed text: its column, the text, and whether it must be refused.
    struct Typed {
        int column;
        std::string text;
        bool refused;
    };
    // A 1 followed by 399 zeros and 1e999 exceed the double's range of about 1.8e308, and 1e-400
    // is below its smallest positive value. The accepted case, 49 characters, reads as −1e47.
    const Typed cases[] = {
        {tools::GridProfitLoss, "1" + std::string(399, '0'), true},
        {tools::GridSize, std::string(400, '7'), true},
        {tools::GridEntryPrice, "0." + std::string(60, '0') + "1", true},
        {tools::GridRisk, "1e999", true},
        {tools::GridAtr, "1e-400", true},
        {tools::GridProfitLoss, "-1" + std::string(47, '0'), false}, // 49 characters
    };
    const bool ran = runEditor([&](EditAddTradesDlg& dlg) {
        for (const Typed& c : cases) {
            SCOPED_TRACE(c.text);
            // Every case types into row 3.
            const int row = 3;
            // The text shown before typing, which a refused cell must show again.
            const std::string shown = dlg.workingList().CellText(row, c.column);
            const size_t boxes = gui.boxes().count();
            // A single click selects the cell, and the first typed key opens its editor.
            QTest::mouseClick(dlg.grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              cellCentre(dlg, row, c.column));
            TypeIntoFocus(QString::fromStdString(c.text));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            ASSERT_TRUE(dlg.isVisible());
            if (c.refused) {
                // Each refusal shows exactly one box.
                ASSERT_EQ(gui.boxes().count(), boxes + 1);
                EXPECT_EQ(gui.boxes().last().text, "Enter a number.");
                EXPECT_EQ(gui.boxes().last().caption, "Edit/Add Trades");
                EXPECT_EQ(dlg.workingList().CellText(row, c.column), shown);
            } else {
                // An accepted number shows no box.
                EXPECT_EQ(gui.boxes().count(), boxes);
                EXPECT_EQ(dlg.workingList().trade(row).profitLoss, -1e47);
            }
        }
    });
    ASSERT_TRUE(ran);
}

} // namespace
} // namespace keq::test
