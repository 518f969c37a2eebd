// The trade editor and its date-range dialog on a document opened from the
// tab sample: template fidelity, edits through the grid, OK writing back
// into the document and, at the next save, into the trade file.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QCheckBox>
#include <QDateEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QTimer>
#include <memory>
#include <gtest/gtest.h>

#include "app/dialog_hooks.h"
#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "dialogs/edit_add_trades_dlg.h"
#include "dialogs/set_date_range_dlg.h"
#include "dialogs/tools/core/trade_write_back.h"
#include "reports/ui/report_painter.h"
#include "support/gui_app_fixture.h"
#include "tests/gui/tab_sample_test.h"
#include "tests/gui/control_table.h"

namespace keq::test {
namespace {

using ui::EditAddTradesDlg;
using ui::testing::ControlRow;

// Runs the context-menu entry whose text is `text`; false when it is
// missing or disabled.
bool RunMenuEntry(EditAddTradesDlg& dlg, const QString& text)
{
    // Owning the built menu here frees it on every return path. Test 1 deletes its own copy, so
    // buildContextMenu hands the caller a menu that the caller must free.
    std::unique_ptr<QMenu> menu(dlg.buildContextMenu());
    // Only the first action whose text matches is looked at. It returns either way, so a later
    // action with the same text is never reached.
    for (QAction* a : menu->actions())
        if (a->text() == text) {
            // A disabled entry is reported as false and not triggered, so a caller's ASSERT_TRUE
            // also proves that the entry was usable.
            if (!a->isEnabled())
                return false;
            a->trigger();
            return true;
        }
    return false;
}

// Pages of a PDF file: its page objects.
int PdfPageCount(const QString& path)
{
    // Latin-1 turns each byte into one character, so binary streams in the PDF cannot break the
    // text. "\b" after "Page" fails before the "s" of "/Pages", so the page tree is left out.
    QFile f(path);
    // A file that cannot be opened gives -1, which no page count equals. A check for 1 page then
    // fails instead of matching a bogus count.
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // (Not the page tree: "/Type /Pages".)
    return QString::fromLatin1(f.readAll())
        .count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b")));
}

// Only a key press is sent, without a release. sendEvent delivers it synchronously, so the target
// has handled it when this returns.
void PressDelete(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

// Each test gets its own QuietGuiApp, which lives exactly as long as the test.
class EditAddTradesTest : public ::testing::Test {
protected:
    QuietGuiApp gui;

    // The result may be null, and each test asserts against that before using it.
    app::KEQDoc* importSample() { return OpenTabSampleCopy(gui); }

    // The edit goes through the model's setData in EditRole as text, with no delegate or
    // keystroke. An ASSERT failure here returns only from this helper, and the calling test goes
    // on.
    static void edit(EditAddTradesDlg& dlg, int row, int column, const QVariant& value)
    {
        auto* model = dlg.grid()->model();
        ASSERT_TRUE(model->setData(model->index(row, column), value, Qt::EditRole));
    }

    // Selects whole rows from first to last, inclusive, across every editor column. Any earlier
    // selection is replaced.
    static void selectRows(EditAddTradesDlg& dlg, int first, int last)
    {
        auto* model = dlg.grid()->model();
        dlg.grid()->selectionModel()->select(
            QItemSelection(model->index(first, 0),
                           model->index(last, tools::kEditorColumnCount - 1)),
            QItemSelectionModel::ClearAndSelect);
    }
};

TEST_F(EditAddTradesTest, TemplateControlsTitleAndColumns)
{
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    // The dialog works on its own list; nothing reaches the document until accept.
    EditAddTradesDlg dlg(*doc);
    // The caption is followed by the document's file name.
    EXPECT_EQ(dlg.windowTitle(), "Edit/Add Trades: futures.keq");
    // Each row pairs a control id with its widget class and, for buttons and check boxes, its
    // text.
    ui::testing::ExpectControls(dlg,
                                {
                                    ControlRow{1005, "QPushButton", "Add Trade"},
                                    ControlRow{1446, "QPushButton", "Copy Trade(s)"},
                                    ControlRow{1007, "QPushButton", "Insert Trade(s)"},
                                    ControlRow{1006, "QPushButton", "Delete"},
                                    ControlRow{1475, "QPushButton", "Set Date Range..."},
                                    ControlRow{1, "QPushButton", "OK"},
                                    ControlRow{2, "QPushButton", "Cancel"},
                                    ControlRow{1336, "QTableView", nullptr},
                                });
    // The grid leads the tab chain, ahead of every button.
    ui::testing::ExpectTabOrder(dlg, {1336, 1005, 1446, 1007, 1006, 1475, 1, 2});
    auto* ok = dlg.findChild<QPushButton*>(ui::ControlName(1));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->toolTip(), "Close window and save changes.");
    EXPECT_EQ(dlg.findChild<QPushButton*>(ui::ControlName(1446))->toolTip(),
              "Copy selected trade(s). Use \"Insert\" button to insert copied trades at "
              "selected location.");
    auto* model = dlg.grid()->model();
    // 14 rows, one per sample trade, and 14 columns.
    EXPECT_EQ(model->rowCount(), 14);
    EXPECT_EQ(model->columnCount(), 14);
    EXPECT_EQ(model->headerData(12, Qt::Horizontal).toString(), "Conv Currency");
    // Column 0 is read-only, while column 7 takes edits.
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(model->index(0, 7)) & Qt::ItemIsEditable);
    // Column 2 is only given a lower bound; column 1 must be exactly 68.
    EXPECT_GE(dlg.grid()->columnWidth(2), 125);
    EXPECT_EQ(dlg.grid()->columnWidth(1), 68);

    // The context menu's entries and their states with nothing selected.
    dlg.grid()->clearSelection();
    // This menu is owned by hand and deleted at the end. Only EXPECTs stand in between, so the
    // delete is always reached.
    QMenu* menu = dlg.buildContextMenu();
    auto action = [&](int id) {
        // Actions are found by their object name: "cmd" followed by the command id.
        return menu->findChild<QAction*>(QStringLiteral("cmd%1").arg(id));
    };
    EXPECT_EQ(action(32921)->text(), "&Add Trade");
    // With no selection, 32907 and 32909 are disabled while 32912 stays enabled.
    EXPECT_FALSE(action(32907)->isEnabled());
    EXPECT_FALSE(action(32909)->isEnabled());
    EXPECT_TRUE(action(32912)->isEnabled());
    EXPECT_EQ(action(274)->text(), "&Print...");
    delete menu;
}

TEST_F(EditAddTradesTest, EditsReachTheDocumentAndTheTradeFile)
{
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    // A first save before the editor opens, so the save at the end writes the edits over a trade
    // file the document already has.
    ASSERT_TRUE(doc->doFileSave());
    const std::string name = doc->marketSystem.name;
    // Trade 1 is about to be deleted in the editor. Its profit is kept to show that the document
    // still has it until OK.
    const double oldSecond = doc->marketSystem.sequence.trades[1].profitLoss;

    EditAddTradesDlg dlg(*doc);
    edit(dlg, 0, tools::GridProfitLoss, QStringLiteral("1234.5"));
    // A non-ASCII symbol, to check that it survives both the write-back and the trade file round
    // trip.
    edit(dlg, 0, tools::GridSymbol, QStringLiteral("Öl €"));
    // A whole row deleted with the Delete key.
    selectRows(dlg, 1, 1);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    // With row 1 selected, Delete removes the whole trade: 14 become 13.
    PressDelete(dlg.grid());
    EXPECT_EQ(dlg.workingList().count(), 13);
    // A new trade before trade 3.
    selectRows(dlg, 2, 2);
    // With row 2 selected, Add Trade puts a new trade at row 2, bringing the count back to 14. The
    // edit below therefore lands on the new trade.
    dlg.findChild<QPushButton*>(ui::ControlName(1005))->click();
    EXPECT_EQ(dlg.workingList().count(), 14);
    edit(dlg, 2, tools::GridProfitLoss, QStringLiteral("77"));

    // Nothing reached the system before OK.
    EXPECT_EQ(doc->marketSystem.sequence.trades[1].profitLoss, oldSecond);
    // The flag is cleared so that isModified afterwards can only come from the write-back.
    doc->setModified(false);
    // accept writes the working list into marketSystem. settle runs what that queued.
    dlg.accept();
    QuietGuiApp::settle();

    MarketSystem& ms = doc->marketSystem;
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(ms.tradesUnsaved, 1);
    EXPECT_EQ(ms.name, name);
    // 14 = 14 sample trades − 1 deleted + 1 added.
    ASSERT_EQ(ms.sequence.tradeCount, 14);
    EXPECT_EQ(ms.sequence.trades[0].profitLoss, 1234.5);
    EXPECT_EQ(ms.sequence.trades[0].symbol, "Öl €");
    // The view recalculated over the edited list.
    EXPECT_EQ(ms.pointCount, ms.sequence.orderLength + 1);

    // The save writes the trade file; it reads back equal.
    ASSERT_TRUE(doc->doFileSave());
    // A separate system reads the file back. Its locale fields are copied so that numbers and
    // dates parse as they were written.
    MarketSystem back;
    back.Reset(1, 0, 0, 0, 1, 0);
    back.accountLcid = ms.accountLcid;
    back.fileLcid = ms.fileLcid;
    // ReadTradesFile gives a positive value when it read the file.
    ASSERT_GT(back.ReadTradesFile(ms.tradesFilePath, ms.tradesFileFormat, 1, 1), 0);
    ASSERT_EQ(back.sequence.tradeCount, ms.sequence.tradeCount);
    // Trades are compared index by index. SCOPED_TRACE tags each failure with its index.
    for (int i = 0; i < ms.sequence.tradeCount; ++i) {
        SCOPED_TRACE(i);
        const Trade& a = ms.sequence.trades[i];
        const Trade& b = back.sequence.trades[i];
        EXPECT_EQ(a.profitLoss, b.profitLoss);
        EXPECT_EQ(a.symbol, b.symbol);
        EXPECT_EQ(a.exitDate, b.exitDate);
        EXPECT_EQ(a.direction, b.direction);
        EXPECT_EQ(a.size, b.size);
    }
}

// Save to File and Print go through the report renderer with the working
// list as it stands in the editor: the edits and the new trade, which the
// document does not have yet. A print that fails says so under the
// editor's caption.
TEST_F(EditAddTradesTest, SaveToFileAndPrintShowTheWorkingList)
{
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    // The application's own handler, which a windowless start leaves out;
    // the scripted prompts stay.
    {
        // SetDocumentPrompts returns the prompts it replaces. Emptying them around
        // InstallAppDialogs and then putting them back keeps the scripted answers in force after
        // the install.
        const auto scripted = SetDocumentPrompts(nullptr);
        app::InstallAppDialogs(gui.app());
        SetDocumentPrompts(scripted);
    }
    // The stored count picks the last row below and later shows that the document did not grow.
    const int stored = doc->marketSystem.sequence.tradeCount;
    EditAddTradesDlg dlg(*doc);
    edit(dlg, 0, tools::GridSymbol, QStringLiteral("EDITED1"));
    edit(dlg, 0, tools::GridProfitLoss, QStringLiteral("4321.5"));
    selectRows(dlg, stored - 1, stored - 1);
    dlg.addTrade();
    // The last row of the grown list, which gets the ADDED2 symbol.
    const int added = dlg.workingList().count() - 1;
    edit(dlg, added, tools::GridSymbol, QStringLiteral("ADDED2"));
    // The editor's text for the edited profit, against a list built fresh from the document. They
    // must differ, or the export check below could not tell which list was exported.
    const std::string editedProfit = dlg.workingList().CellText(0, tools::GridProfitLoss);
    const std::string originalProfit =
        tools::TradeWorkingList::FromSequence(doc->marketSystem.sequence,
                                              doc->marketSystem.accountLcid)
            .CellText(0, tools::GridProfitLoss);
    ASSERT_NE(editedProfit, originalProfit);

    const QString table = gui.folder() + "/table.txt";
    // The scripted save dialog answers with this path the next time it is asked.
    gui.dialogs().saves.push_back(table);
    ASSERT_TRUE(RunMenuEntry(dlg, QStringLiteral("Save to &File...")));
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("EDITED1"));
    EXPECT_TRUE(text.contains("ADDED2"));
    EXPECT_TRUE(text.contains(QString::fromStdString(editedProfit)));
    // A row a line: the header, then the working list's rows.
    const QStringList rows = text.split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    // At least a header plus one line per trade in the working list.
    EXPECT_GE(rows.size(), dlg.workingList().count() + 1);
    EXPECT_EQ(rows.filter("ADDED2").size(), 1);
    // Cancel in the file dialog writes nothing.
    QFile::remove(table);
    // The queue was used up by the first save, so the dialog answers as Cancel. The entry still
    // ran, and no file appears.
    ASSERT_TRUE(RunMenuEntry(dlg, QStringLiteral("Save to &File...")));
    EXPECT_FALSE(QFile::exists(table));

    const QString pdf = gui.folder() + "/table.pdf";
    int printDialogs = 0;
    // This handler stands in for the print dialog. It counts its calls, sends the output to a PDF
    // file and returns true as if OK was pressed. The previous handler is kept.
    auto previous = ui::SetPrintDialogHandler([&](QPrinter& printer, QWidget*) {
        ++printDialogs;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    const bool printed = RunMenuEntry(dlg, QStringLiteral("&Print..."));
    ASSERT_TRUE(printed);
    EXPECT_EQ(printDialogs, 1);
    // The sample and one more trade fit on one page with its header.
    EXPECT_EQ(PdfPageCount(pdf), 1);
    // A printer that cannot start is reported under the editor's caption.
    const QString unwritable = QStringLiteral("/nonexistent-folder/x/table.pdf");
    // An output path inside a folder that does not exist, so the printer cannot open its file.
    ui::SetPrintDialogHandler([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(unwritable);
        return true;
    });
    // The count before the print, so that exactly one new box can be told apart.
    const size_t boxes = gui.boxes().count();
    const bool failing = RunMenuEntry(dlg, QStringLiteral("&Print..."));
    // The old handler is restored before the ASSERTs, so a failing assert does not leave the
    // test's handler in place.
    ui::SetPrintDialogHandler(std::move(previous));
    ASSERT_TRUE(failing);
    ASSERT_EQ(gui.boxes().count(), boxes + 1);
    EXPECT_EQ(gui.boxes().last().caption, "Edit/Add Trades");
    EXPECT_EQ(gui.boxes().last().text, "Printer wouldn't initalize");

    // Neither reached the document.
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, stored);
    // Neither the export nor the print wrote into the document.
    EXPECT_NE(doc->marketSystem.sequence.trades[0].symbol, "EDITED1");
    dlg.reject();
    // Reset to an empty handler at the end of the test.
    ui::SetTradeTableReportHandler({});
}

// Text and CSV exports upper-case bold text: only the heading row of the
// saved table is bold, its trade rows keep the case the grid shows.
TEST_F(EditAddTradesTest, SavedTextAndCsvKeepTheCaseOfTheTradeRows)
{
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    {
        const auto scripted = SetDocumentPrompts(nullptr);
        app::InstallAppDialogs(gui.app());
        SetDocumentPrompts(scripted);
    }
    EditAddTradesDlg dlg(*doc);
    edit(dlg, 0, tools::GridSymbol, QStringLiteral("MiXed sym"));
    // Each name is its own save through the scripted dialog. SCOPED_TRACE tells which file failed.
    for (const char* name : {"rows.txt", "rows.csv"}) {
        SCOPED_TRACE(name);
        const QString path = gui.folder() + "/" + name;
        gui.dialogs().saves.push_back(path);
        ASSERT_TRUE(RunMenuEntry(dlg, QStringLiteral("Save to &File...")));
        // The save dialog's title is "Export " followed by the editor's caption.
        EXPECT_EQ(gui.dialogs().saveTitle, "Export Edit/Add Trades: futures.keq");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll())
                                      .split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
        // Exactly one heading line and one line per trade, with empty lines skipped.
        ASSERT_EQ(lines.size(), dlg.workingList().count() + 1);
        // The bold heading row comes out upper-cased.
        EXPECT_TRUE(lines[0].contains("SYMBOL")) << lines[0].toStdString();
        EXPECT_TRUE(lines[1].contains("MiXed sym")) << lines[1].toStdString();
        // Trade 2's row shows its type "Regular" in the grid's own case.
        EXPECT_TRUE(lines[2].contains("Regular")) << lines[2].toStdString();
        for (int r = 1; r < lines.size(); ++r) {
            SCOPED_TRACE(lines[r].toStdString());
            EXPECT_TRUE(lines[r].contains("Long") || lines[r].contains("Short"));
            for (const char* upper : {"LONG", "SHORT", "REGULAR", "COST/FEE", "ADD/WITH"})
                EXPECT_FALSE(lines[r].contains(upper)) << upper;
        }
    }
    dlg.reject();
    ui::SetTradeTableReportHandler({});
}

TEST_F(EditAddTradesTest, CancelChangesNothingAndCopiesAreUnicodeOfTheEdits)
{
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    // The symbol before editing, compared once the dialog's scope has closed.
    const auto before = doc->marketSystem.sequence.trades[0].symbol;
    {
        // A scope of its own, so the dialog is destroyed before the last check.
        EditAddTradesDlg dlg(*doc);
        edit(dlg, 0, tools::GridSymbol, QStringLiteral("Ölmühle €"));
        // copyTable puts both plain text and HTML on the clipboard, and both carry the edit.
        dlg.copyTable();
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        EXPECT_TRUE(mime->text().contains("Ölmühle €"));
        EXPECT_TRUE(mime->html().contains("Ölmühle €"));

        // CSV of a one-cell selection.
        auto* model = dlg.grid()->model();
        // Only the one Symbol cell of row 0 is selected.
        dlg.grid()->selectionModel()->select(model->index(0, tools::GridSymbol),
                                             QItemSelectionModel::ClearAndSelect);
        // The CSV holds the column heading and then the value, each ending in "\n".
        dlg.copyGrid(false);
        EXPECT_EQ(QApplication::clipboard()->mimeData()->data("text/csv"),
                  QByteArray("Symbol\nÖlmühle €\n"));
        // Rejecting drops the working list, so the document keeps its symbol.
        dlg.reject();
    }
    EXPECT_EQ(doc->marketSystem.sequence.trades[0].symbol, before);
}

TEST_F(EditAddTradesTest, DeleteKeyInsideAnOpenEditorClearsTheSelection)
{
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    EditAddTradesDlg dlg(*doc);
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    auto* model = dlg.grid()->model();
    // The Size cell of trade 4, at row 3.
    const QModelIndex cell = model->index(3, tools::GridSize);
    dlg.grid()->setCurrentIndex(cell);
    // The editor opens and takes the focus as a QLineEdit.
    dlg.grid()->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->insert(QStringLiteral("99"));
    // Delete inside the open editor does not delete a character or the row. The trade count stays
    // 14, and the selected cell is cleared to size 0 with an empty text.
    PressDelete(editor);
    EXPECT_EQ(dlg.workingList().count(), 14);
    EXPECT_EQ(dlg.workingList().trade(3).size, 0);
    EXPECT_EQ(model->index(3, tools::GridSize).data().toString(), "");
}

TEST_F(EditAddTradesTest, SetDateRangeAsksAndSpreads)
{
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    EditAddTradesDlg dlg(*doc);
    // The editor's first exit date, which the start control must show.
    const OleDate firstExit = dlg.workingList().trade(0).exitDate;
    bool checked = false;
    // The timer is parented to this local object, so it is dropped if the test ends before it
    // fires.
    QObject inThisTest; // the timer never fires after this test
    // A zero timer runs inside the modal loop that setDateRange enters, once the range dialog is
    // up.
    QTimer::singleShot(0, &inThisTest, [&] {
        auto* range = qobject_cast<ui::SetDateRangeDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(range, nullptr);
        ui::testing::ExpectControls(
            *range,
            {
                ControlRow{1431, "QDateEdit", nullptr},
                ControlRow{1432, "QDateEdit", nullptr},
                ControlRow{1433, "QCheckBox", "Specify average trade length:"},
                ControlRow{1604, "QLineEdit", nullptr},
                ControlRow{1516, "QComboBox", nullptr},
            });
        // The controls open on the trades' own first and last exit dates.
        auto* start = range->findChild<QDateEdit*>(ui::ControlName(1431));
        EXPECT_EQ(start->date(), QDate(firstExit.year(), firstExit.month(), firstExit.day()));
        // The average length of the sample's trades is preset, in days.
        EXPECT_TRUE(range->findChild<QCheckBox*>(ui::ControlName(1433))->isChecked());
        checked = true;
        range->accept();
    });
    // The confirmation box is answered OK in advance.
    gui.boxes().queueAnswer(IdOk);
    // This blocks until the lambda accepts the range dialog, then asks the confirmation.
    dlg.setDateRange();
    ASSERT_TRUE(checked);
    ASSERT_EQ(gui.boxes().count(), 1u);
    EXPECT_EQ(gui.boxes().last().text, "Replace current entry/exit dates with selected values?");
    EXPECT_EQ(gui.boxes().last().caption, "Edit/Add Trades");
    const auto& list = dlg.workingList();
    // After spreading, the first exit is at 9:30, the last exit is in the 16 o'clock hour, and no
    // entry comes after its exit.
    EXPECT_EQ(list.trade(0).exitDate.hour(), 9);
    EXPECT_EQ(list.trade(0).exitDate.minute(), 30);
    EXPECT_EQ(list.trade(list.count() - 1).exitDate.hour(), 16);
    for (int i = 0; i < list.count(); ++i)
        EXPECT_LE(list.trade(i).entryDate, list.trade(i).exitDate);
}

TEST_F(EditAddTradesTest, OutOfSequenceNoticeThenSorted)
{
    app::KEQDoc* doc = importSample();
    ASSERT_NE(doc, nullptr);
    EditAddTradesDlg dlg(*doc);
    auto& list = dlg.workingList();
    // Trades 0 and 5 are swapped in the working list only, so it is out of exit-date order.
    std::swap(list.trade(0), list.trade(5));
    const double moved = list.trade(0).profitLoss;
    // accept shows the out-of-sequence notice and writes the list back sorted.
    dlg.accept();
    ASSERT_GE(gui.boxes().count(), 1u);
    bool noticed = false;
    // Any box may be the notice, not only the last one.
    for (const auto& c : gui.boxes().calls())
        noticed |= c.text == tools::kOutOfSequenceText && c.caption == "Edit/Add Trades";
    EXPECT_TRUE(noticed);
    // Sorting puts the moved trade back at index 5, and the sequence is marked chronological.
    EXPECT_EQ(doc->marketSystem.sequence.trades[5].profitLoss, moved);
    EXPECT_EQ(doc->marketSystem.sequence.chronological, 1);
}

} // namespace
} // namespace keq::test
