// What changes a document without the user asking, and what the user's
// changes leave behind: the reload timer of a view (with another document
// active), the trade order commands, and the files an import writes.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "app/port_doc.h"
#include "dialogs/edit_add_trades_dlg.h"
#include "dialogs/tools/core/trade_working_list.h"
#include "framework/dialog_units.h"
#include "portfolio/portfolio.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/window_keys_helpers.h"

namespace keq::test {
namespace {

class DocumentChangesTest : public ::testing::Test {
protected:
    QuietGuiApp gui;

    app::MainFrame& frame() { return *gui.app().mainFrame(); }

    QString copySample(const QString& name)
    {
        const QString path = gui.folder() + "/" + name;
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(kTabSample, path));
        return path;
    }

    app::KEQDoc* import(const QString& name)
    {
        gui.openTradeFile(copySample(name));
        return qobject_cast<app::KEQDoc*>(frame().activeDocument());
    }

    // The tab sample cut to its heading and first `trades` trades.
    void writeShortSample(const QString& path, int trades)
    {
        QFile in(kTabSample);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = in.readAll().split('\n');
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 0; i <= trades; ++i)
            out.write(lines[i] + '\n');
    }

    // The view's timer, armed as the Analysis Setup arms it.
    static void reloadEverySecond(MarketSystem& ms, ui::Document& doc, int& reloadChanged)
    {
        ms.autoReload = 1;
        ms.reloadDays = OleDateSpan(0, 0, 0, 1);
        reloadChanged = 1;
        doc.updateAllViews();
        QuietGuiApp::settle();
    }

    // Trade 1's profit/loss typed over in Trades > Edit/Add, then OK.
    void editFirstProfit(const QString& profit)
    {
        InModal([&] { ASSERT_TRUE(frame().routeCommand(cmd::kTradesEditAdd)); },
                [&](QDialog* window) {
                    auto* editor = qobject_cast<ui::EditAddTradesDlg*>(window);
                    ASSERT_NE(editor, nullptr);
                    QAbstractItemModel* model = editor->grid()->model();
                    ASSERT_TRUE(model->setData(model->index(0, tools::GridProfitLoss), profit,
                                               Qt::EditRole));
                    QTest::mouseClick(
                        editor->findChild<QPushButton*>(ui::ControlName(ui::EditAddTradesDlg::kOk)),
                        Qt::LeftButton);
                });
        QuietGuiApp::settle();
    }

    // Presses a button of the replace question once it is up.
    static void answerReplace(int buttonId)
    {
        QTimer::singleShot(0, [buttonId] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            auto* button = modal->findChild<QPushButton*>(ui::ControlName(buttonId));
            ASSERT_NE(button, nullptr);
            button->click();
        });
    }
};

TEST_F(DocumentChangesTest, ReloadTimerReloadsItsOwnDocumentWhileAnotherIsActive)
{
    app::KEQDoc* timed = import("timed.txt");
    ASSERT_NE(timed, nullptr);
    reloadEverySecond(timed->marketSystem, *timed, timed->reloadChanged);

    // The active document holds appended trades that are in no file yet.
    app::KEQDoc* active = import("active.txt");
    ASSERT_NE(active, nullptr);
    ASSERT_NE(active, timed);
    gui.prompts().files.push_back(copySample("more.txt").toStdString());
    answerReplace(1000); // append
    ASSERT_TRUE(frame().routeCommand(cmd::kTradesImport));
    ASSERT_EQ(active->marketSystem.sequence.tradeCount, 28);
    ASSERT_EQ(frame().activeDocument(), active);

    // While the timed document calculates its ticks pass it by.
    writeShortSample(gui.folder() + "/timed.txt", 10);
    timed->marketSystem.busy = 1;
    RunEventsUntil([] { return false; }, 1500);
    EXPECT_EQ(timed->marketSystem.sequence.tradeCount, 14);
    timed->marketSystem.busy = 0;

    EXPECT_TRUE(RunEventsUntil([&] { return timed->marketSystem.sequence.tradeCount == 10; }));
    EXPECT_EQ(timed->marketSystem.tradesUnsaved, 0);
    EXPECT_TRUE(timed->isModified());
    EXPECT_EQ(active->marketSystem.sequence.tradeCount, 28);
    EXPECT_EQ(active->marketSystem.tradesUnsaved, 1);
    EXPECT_EQ(frame().activeDocument(), active);
}

// Trades changed and not yet saved to their file outlive the reload timer's
// ticks, without a word, while the file changes beneath them; once they are
// saved the timer reads the file again. The user's own Reload From File
// still replaces them.
TEST_F(DocumentChangesTest, ReloadTimerLeavesTradesNotYetSavedUntilTheyAre)
{
    struct Change {
        const char* name;
        std::function<void()> make;
        int trades; // in the document afterwards
    };
    const Change changes[] = {
        {"a profit edited in Edit/Add Trades", [&] { editFirstProfit(QStringLiteral("4321.5")); },
         14},
        {"trades imported",
         [&] {
             gui.prompts().files.push_back(copySample("more.txt").toStdString());
             answerReplace(1000); // append
             ASSERT_TRUE(frame().routeCommand(cmd::kTradesImport));
             QuietGuiApp::settle();
         },
         28},
    };
    int file = 0;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const QString name = QStringLiteral("unsaved%1.txt").arg(++file);
        app::KEQDoc* timed = import(name);
        ASSERT_NE(timed, nullptr);
        MarketSystem& ms = timed->marketSystem;
        reloadEverySecond(ms, *timed, timed->reloadChanged);
        ASSERT_EQ(ms.tradesUnsaved, 0);

        change.make();
        ASSERT_EQ(ms.tradesUnsaved, 1);
        ASSERT_EQ(ms.sequence.tradeCount, change.trades);
        auto profits = [&ms] {
            std::vector<double> out;
            for (int i = 0; i < ms.sequence.tradeCount; ++i)
                out.push_back(ms.sequence.trades[i].profitLoss);
            return out;
        };
        const std::vector<double> changed = profits();
        const std::size_t boxes = gui.boxes().count();
        writeShortSample(gui.folder() + "/" + name, 10);
        RunEventsFor(2500); // ticks of the one-second timer pass
        EXPECT_EQ(profits(), changed);
        EXPECT_EQ(ms.tradesUnsaved, 1);
        EXPECT_EQ(gui.boxes().count(), boxes);

        // Saved, the trades are the file's: the next tick after the file
        // changes again reads it.
        ASSERT_TRUE(timed->doFileSave());
        ASSERT_EQ(ms.tradesUnsaved, 0);
        writeShortSample(gui.folder() + "/" + name, 10);
        ASSERT_TRUE(RunEventsUntil([&] { return ms.sequence.tradeCount == 10; }));
        EXPECT_EQ(ms.tradesUnsaved, 0);
        const double firstInFile = ms.sequence.trades[0].profitLoss;

        // Changed again, the user's Reload From File replaces the change.
        change.make();
        ASSERT_EQ(ms.tradesUnsaved, 1);
        ASSERT_TRUE(ms.sequence.tradeCount != 10 ||
                    ms.sequence.trades[0].profitLoss != firstInFile);
        ASSERT_TRUE(frame().routeCommand(cmd::kTradesReload));
        QuietGuiApp::settle();
        EXPECT_EQ(ms.sequence.tradeCount, 10);
        EXPECT_EQ(ms.sequence.trades[0].profitLoss, firstInFile);
        EXPECT_EQ(ms.tradesUnsaved, 0);
        ms.autoReload = 0;
        timed->reloadChanged = 1;
        timed->updateAllViews();
        QuietGuiApp::settle();
    }
}

// While the trade editor holds its own copy of the trades, the ticks pass
// them by: a reload beneath it would be overwritten by its OK, and a large
// list's recalculation would still be reading the trades the OK rewrites.
// Once it is closed without a change, the next tick reads the file.
TEST_F(DocumentChangesTest, ReloadTimerWaitsWhileTheTradeEditorIsOpen)
{
    app::KEQDoc* timed = import(QStringLiteral("edited.txt"));
    ASSERT_NE(timed, nullptr);
    MarketSystem& ms = timed->marketSystem;
    reloadEverySecond(ms, *timed, timed->reloadChanged);
    writeShortSample(gui.folder() + "/edited.txt", 10);
    InModal([&] { ASSERT_TRUE(frame().routeCommand(cmd::kTradesEditAdd)); },
            [&](QDialog* window) {
                RunEventsFor(2500); // ticks of the one-second timer pass
                EXPECT_EQ(ms.sequence.tradeCount, 14);
                QTest::mouseClick(
                    window->findChild<QPushButton*>(ui::ControlName(ui::EditAddTradesDlg::kCancel)),
                    Qt::LeftButton);
            });
    EXPECT_TRUE(RunEventsUntil([&] { return ms.sequence.tradeCount == 10; }));
    ms.autoReload = 0;
    timed->reloadChanged = 1;
    timed->updateAllViews();
    QuietGuiApp::settle();
}

TEST_F(DocumentChangesTest, PortfolioReloadTimerReadsItsMembersWhileAnotherIsActive)
{
    gui.openTradeFilesAsPortfolio(kTabSample, {"m1.txt", "m2.txt"});
    auto* portfolio = qobject_cast<app::PortDoc*>(frame().activeDocument());
    ASSERT_NE(portfolio, nullptr);
    ASSERT_EQ(portfolio->portfolio->count, 2);
    reloadEverySecond(portfolio->combined(), *portfolio, portfolio->reloadChanged);
    portfolio->setModified(false);

    app::KEQDoc* active = import("active.txt");
    ASSERT_NE(active, nullptr);
    const QString member = gui.folder() + "/m2.keq";
    ASSERT_TRUE(QFile::remove(member));
    const std::string missing =
        "Market system file " + member.toStdString() + " could not be opened.";
    EXPECT_TRUE(RunEventsUntil([&] { return gui.boxes().last().text == missing; }));
    EXPECT_TRUE(portfolio->isModified());
    EXPECT_EQ(active->marketSystem.sequence.tradeCount, 14);
}

TEST_F(DocumentChangesTest, TradeOrderCommandsChangeTheDocument)
{
    app::KEQDoc* doc = import("order.txt");
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->doFileSave());
    QuietGuiApp::settle();
    Analysis& a = doc->marketSystem.analysis;
    ASSERT_EQ(a.tTestDone, 1);
    const int32_t monteCarloValid = a.monteCarloValid;
    const Sequence& seq = doc->marketSystem.sequence;

    ASSERT_TRUE(frame().routeCommand(cmd::kRandomizeTradeOrder));
    EXPECT_EQ(seq.orderChanged, 1);
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(doc->refreshPanes, 1);
    EXPECT_EQ(a.tTestDone, 0);
    EXPECT_EQ(a.runsTestDone, 0);
    EXPECT_EQ(a.monteCarloValid, monteCarloValid);
    QuietGuiApp::settle();
    EXPECT_EQ(a.tTestDone, 1) << "tested again on the new order";

    // Closing asks before the order is lost.
    gui.boxes().queueAnswer(IdCancel);
    frame().routeCommand(cmd::kFileClose);
    EXPECT_EQ(gui.boxes().last().text, "Save changes to order.keq?");
    ASSERT_EQ(frame().activeDocument(), doc);

    ASSERT_TRUE(doc->doFileSave());
    ASSERT_TRUE(frame().routeCommand(cmd::kRestoreOriginalOrder));
    EXPECT_EQ(seq.orderChanged, 0);
    for (int i = 0; i < seq.orderLength; ++i)
        EXPECT_EQ(seq.order[static_cast<size_t>(i)], seq.firstIndex + i);
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(a.runsTestDone, 0);
}

// Save As keeping the file of trades: trades changed since that file was
// written go to it, so the new document opens with them.
TEST_F(DocumentChangesTest, SaveAsKeepingTheFileOfTradesWritesTheChangedTradesToIt)
{
    app::KEQDoc* doc = import("kept.txt");
    ASSERT_NE(doc, nullptr);
    gui.prompts().files.push_back(copySample("more.txt").toStdString());
    answerReplace(1000); // append
    ASSERT_TRUE(frame().routeCommand(cmd::kTradesImport));
    ASSERT_EQ(doc->marketSystem.sequence.tradeCount, 28);
    ASSERT_EQ(doc->marketSystem.tradesUnsaved, 1);

    const QString copy = gui.folder() + "/copy.keq";
    gui.boxes().queueAnswer(IdYes); // keep current file of trades
    gui.dialogs().saves.push_back(copy);
    ASSERT_TRUE(frame().routeCommand(cmd::kFileSaveAs));
    QuietGuiApp::settle();
    EXPECT_EQ(doc->path(), QFileInfo(copy).absoluteFilePath());
    EXPECT_EQ(doc->marketSystem.tradesFilePath, (gui.folder() + "/kept.txt").toStdString());
    EXPECT_EQ(doc->marketSystem.tradesUnsaved, 0);
    EXPECT_FALSE(doc->isModified());
    app::KEQDoc onDisk;
    ASSERT_TRUE(onDisk.readFile(copy));
    EXPECT_EQ(onDisk.marketSystem.sequence.tradeCount, 28);
}

TEST_F(DocumentChangesTest, ImportWritesTheAnalysisWithItsStartingEquity)
{
    app::KEQDoc* doc = import("written.txt");
    ASSERT_NE(doc, nullptr);
    QuietGuiApp::settle();
    const double shown = doc->marketSystem.analysis.startingEquity;
    ASSERT_GT(shown, 0.0);
    app::KEQDoc onDisk;
    ASSERT_TRUE(onDisk.readFile(doc->path()));
    EXPECT_EQ(onDisk.marketSystem.sequence.tradeCount, 14);
    EXPECT_EQ(onDisk.marketSystem.analysis.startingEquity, shown);
    EXPECT_EQ(onDisk.marketSystem.analysis.GetPSParam(kPSKellyFormula, 1),
              doc->marketSystem.analysis.GetPSParam(kPSKellyFormula, 1));
}

TEST_F(DocumentChangesTest, PortfolioOfImportedFilesStartsWithTheirEquity)
{
    // Members of different size: the portfolio starts with the larger
    // starting equity of the two.
    const QString big = copySample("big.txt");
    const QString small = gui.folder() + "/small.txt";
    writeShortSample(small, 3);
    gui.app().askFileCreationOptions = [](app::FileCreationOptions& o) {
        o.mode = 0;
        o.portfolio = true;
        return true;
    };
    gui.app().openFiles({big, small});
    QuietGuiApp::settle();
    auto* doc = qobject_cast<app::PortDoc*>(frame().activeDocument());
    ASSERT_NE(doc, nullptr);
    Portfolio& p = *doc->portfolio;
    ASSERT_EQ(p.count, 2);
    EXPECT_NE(p.members[0].analysis.startingEquity, p.members[1].analysis.startingEquity);
    double largest = 0.0;
    for (const MarketSystem& m : p.members) {
        EXPECT_GT(m.analysis.startingEquity, 0.0);
        largest = std::max(largest, m.analysis.startingEquity);
    }
    EXPECT_EQ(p.combined.analysis.startingEquity, largest);
}

TEST_F(DocumentChangesTest, CancelledLayoutWritesNoAnalysis)
{
    gui.prompts().layout.reset();
    app::KEQDoc* doc = import("cancelled.txt");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 0);
    EXPECT_EQ(QFileInfo(doc->path()).fileName(), "cancelled.keq");
    EXPECT_FALSE(QFileInfo::exists(doc->path()));

    // Nor does it replace the analysis that stands under its name, even
    // when the user agreed to replace it; a second import beside it never
    // takes the name the first one holds.
    const QString existing = gui.folder() + "/kept.keq";
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    gui.boxes().queueAnswer(IdNo);
    app::KEQDoc* first = import("kept.txt");
    EXPECT_EQ(QFileInfo(first->path()).fileName(), "kept (2).keq");
    gui.boxes().queueAnswer(IdNo);
    app::KEQDoc* second = import("kept.txt");
    EXPECT_EQ(QFileInfo(second->path()).fileName(), "kept (3).keq");
    gui.boxes().queueAnswer(IdYes);
    app::KEQDoc* replacing = import("kept.txt");
    EXPECT_EQ(replacing->path(), QFileInfo(existing).absoluteFilePath());
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("precious"));
}

} // namespace
} // namespace keq::test
