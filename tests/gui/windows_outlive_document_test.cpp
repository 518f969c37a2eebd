// Windows that work on a document go when the document goes: the
// optimisation windows of a market system and of a portfolio close with
// their document whether it closes by File > Close, its window's close box
// or Exit, and no timer of theirs reads it afterwards; the results windows
// and equity tables keep nothing of a closed document; the Trade Size
// windows outlast a reload of the trades they size.
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "app/main_frame.h"
#include "app/port_doc.h"
#include "engine/ps_method.h"
#include "framework/child_frame.h"
#include "framework/dialog_units.h"
#include "framework/view.h"
#include "reports/ui/equity_table_windows.h"
#include "reports/ui/report_view.h"
#include "reports/ui/results_windows.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "support/window_keys_helpers.h"

namespace keq::test {
namespace {

enum class DocumentEnd { FileClose, CloseBox, Exit };

struct DocumentEndCase {
    const char* name;
    DocumentEnd end;
};

const DocumentEndCase kDocumentEnds[] = {
    {"File > Close", DocumentEnd::FileClose},
    {"the window's close box", DocumentEnd::CloseBox},
    {"Exit", DocumentEnd::Exit},
};

// Ends `doc` as the user would, answering No to the save question.
void EndDocument(QuietGuiApp& gui, ui::Document* doc, DocumentEnd end)
{
    app::MainFrame& frame = *gui.app().mainFrame();
    gui.boxes().setDefaultAnswer(IdNo);
    switch (end) {
        case DocumentEnd::FileClose:
            ASSERT_EQ(frame.activeDocument(), doc);
            ASSERT_TRUE(frame.routeCommand(cmd::kFileClose));
            break;
        case DocumentEnd::CloseBox:
            doc->firstView()->frame()->close();
            break;
        case DocumentEnd::Exit:
            ASSERT_TRUE(frame.routeCommand(cmd::kAppExit));
            break;
    }
}

app::KEQDoc* OpenOptimisableMarketSystem(QuietGuiApp& gui, const QString& name)
{
    const QString path = gui.folder() + "/" + name;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(kTabSample, path));
    gui.openTradeFile(path);
    auto* doc = qobject_cast<app::KEQDoc*>(gui.app().mainFrame()->activeDocument());
    if (doc)
        doc->marketSystem.analysis.psMethod = kPSFixedSize;
    return doc;
}

app::PortDoc* OpenOptimisablePortfolio(QuietGuiApp& gui)
{
    gui.openTradeFilesAsPortfolio(kTabSample, {"m1.txt", "m2.txt"});
    auto* doc = qobject_cast<app::PortDoc*>(gui.app().mainFrame()->activeDocument());
    if (doc)
        doc->portfolio->settings.Member(0).method = kPSFixedSize;
    return doc;
}

// F7 on the active document's window opens its optimisation window.
QPointer<QDialog> PressF7(QuietGuiApp& gui)
{
    app::MainFrame* frame = gui.app().mainFrame();
    EXPECT_TRUE(PressOnMainWindow(*frame, Qt::Key_F7));
    auto* doc = frame->activeDocument();
    if (auto* market = qobject_cast<app::KEQDoc*>(doc))
        return market->optimisationDialog;
    if (auto* port = qobject_cast<app::PortDoc*>(doc))
        return port->optimisationDialog;
    return nullptr;
}

TEST(WindowsOutliveDocument, OptimisationWindowsCloseWithTheirDocument)
{
    for (bool portfolio : {false, true})
        for (const DocumentEndCase& c : kDocumentEnds) {
            SCOPED_TRACE(portfolio ? "portfolio" : "market system");
            SCOPED_TRACE(c.name);
            QuietGuiApp gui;
            app::MainFrame& frame = *gui.app().mainFrame();
            frame.show();
            ui::Document* doc = portfolio
                ? static_cast<ui::Document*>(OpenOptimisablePortfolio(gui))
                : OpenOptimisableMarketSystem(gui, "futures.txt");
            ASSERT_NE(doc, nullptr);
            QPointer<QDialog> window = PressF7(gui);
            ASSERT_TRUE(window);
            ASSERT_TRUE(window->isVisible());
            QPointer<ui::Document> guard(doc);
            EndDocument(gui, doc, c.end);
            // The window went with the document: nothing is left to tick or
            // to press Optimize on.
            EXPECT_FALSE(window);
            RunEventsFor(700);
            EXPECT_FALSE(guard);
            EXPECT_FALSE(window);
        }
}

// The results window and the equity table of a kind stay while another
// document of the kind is open, and then show that one; they go with the
// last one.
TEST(WindowsOutliveDocument, ResultWindowsLeaveAClosedDocumentForTheNextOne)
{
    for (bool portfolio : {false, true})
        for (const DocumentEndCase& c : kDocumentEnds) {
            SCOPED_TRACE(portfolio ? "portfolio" : "market system");
            SCOPED_TRACE(c.name);
            QuietGuiApp gui;
            app::MainFrame& frame = *gui.app().mainFrame();
            frame.show();
            auto open = [&](const QString& prefix) -> ui::Document* {
                if (!portfolio)
                    return OpenOptimisableMarketSystem(gui, prefix + ".txt");
                gui.openTradeFilesAsPortfolio(kTabSample, {prefix + "1.txt", prefix + "2.txt"});
                return frame.activeDocument();
            };
            ui::Document* other = open("b");
            ui::Document* doc = open("a");
            ASSERT_TRUE(other && doc && other != doc);
            ASSERT_EQ(frame.activeDocument(), doc);
            ASSERT_TRUE(frame.routeCommand(portfolio ? cmd::kViewPortPerformanceResults
                                                     : cmd::kViewPerformanceResults));
            ASSERT_TRUE(
                frame.routeCommand(portfolio ? cmd::kViewPortEquityTable : cmd::kViewEquityTable));
            QuietGuiApp::settle();
            QPointer<ui::ResultsWindow> results = portfolio
                ? static_cast<ui::ResultsWindow*>(frame.portResults())
                : frame.simResults();
            QPointer<ui::EquityTableWindow> table = portfolio
                ? static_cast<ui::EquityTableWindow*>(frame.portTradeView())
                : frame.tradeView();
            ASSERT_TRUE(results && table);
            ASSERT_TRUE(results->hasDocument() && table->hasDocument());
            EXPECT_EQ(table->caption(), "Equity Table: " + doc->title());

            EndDocument(gui, doc, c.end);
            RunEventsFor(700);
            if (c.end == DocumentEnd::Exit) {
                EXPECT_FALSE(results);
                EXPECT_FALSE(table);
                continue;
            }
            // (A portfolio's members are open too: the user goes to it.)
            frame.activateFrame(other->firstView()->frame());
            QuietGuiApp::settle();
            ASSERT_TRUE(results && table);
            EXPECT_TRUE(results->hasDocument());
            EXPECT_TRUE(results->hasLines());
            EXPECT_EQ(table->caption(), "Equity Table: " + other->title());
            EXPECT_EQ(table->rows(), portfolio ? 28 : 14);
            // What the windows do for the user reads only what they hold.
            table->grid()->viewport()->repaint();
            results->view()->viewport()->repaint();
            table->copyTable();
            results->copyAll();
            RunEventsFor(100);
        }
}

// The Trade Size windows are modal: their document cannot close under them,
// and its reload timer passes them by, so the trades (or a portfolio's
// members) they size stay as they are until they close; the first tick
// after that rereads the file.
TEST(WindowsOutliveDocument, TradeSizeWindowsKeepTheirDocumentFromReloadingUntilTheyClose)
{
    for (bool portfolio : {false, true}) {
        SCOPED_TRACE(portfolio ? "portfolio" : "market system");
        QuietGuiApp gui;
        app::MainFrame& frame = *gui.app().mainFrame();
        frame.show();
        ui::Document* doc = portfolio ? static_cast<ui::Document*>(OpenOptimisablePortfolio(gui))
                                      : OpenOptimisableMarketSystem(gui, "m1.txt");
        ASSERT_NE(doc, nullptr);
        auto* market = qobject_cast<app::KEQDoc*>(doc);
        auto* port = qobject_cast<app::PortDoc*>(doc);
        MarketSystem& timed = market ? market->marketSystem : port->combined();
        timed.autoReload = 1;
        timed.reloadDays = OleDateSpan(0, 0, 0, 1);
        (market ? market->reloadChanged : port->reloadChanged) = 1;
        doc->updateAllViews();
        QuietGuiApp::settle();
        const Sequence& trades =
            market ? market->marketSystem.sequence : port->portfolio->members[0].sequence;
        ASSERT_EQ(trades.tradeCount, 14);
        // The file of trades (of the first member) loses all but 5 trades.
        QFile sample(kTabSample);
        ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = sample.readAll().split('\n');
        QFile file(gui.folder() + "/m1.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 0; i <= 5; ++i)
            file.write(lines[i] + '\n');
        file.close();

        InModal(
            [&] {
                EXPECT_TRUE(frame.routeCommand(portfolio ? cmd::kPortfolioTradeSize
                                                         : cmd::kAnalysisTradeSize));
            },
            [&](QDialog* window) {
                RunEventsFor(2500); // ticks of the one-second timer pass
                EXPECT_EQ(trades.tradeCount, 14);
                auto* calculate =
                    window->findChild<QPushButton*>(ui::ControlName(portfolio ? 1539 : 1472));
                ASSERT_NE(calculate, nullptr);
                QTest::mouseClick(calculate, Qt::LeftButton);
                window->close();
            });
        EXPECT_TRUE(RunEventsUntil([&] { return trades.tradeCount == 5; }, 5000));
        timed.autoReload = 0;
    }
}

} // namespace
} // namespace keq::test
