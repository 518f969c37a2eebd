// The main frame's refresh from the active document, the linked trade-file
// rules of the market-system document, and portfolio documents.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolBar>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "app/port_doc.h"
#include "framework/child_frame.h"
#include "framework/doc_template.h"
#include "framework/view.h"
#include "support/gui_app_fixture.h"

namespace keq::test {
namespace {

struct Refresh {
    ui::Document* doc;
    bool summary;
    bool table;
};

class AppFrameTest : public ::testing::Test {
protected:
    // Declared first: the application's last refreshes while it goes
    // still reach it.
    std::vector<Refresh> refreshes;
    QuietGuiApp gui;

    void SetUp() override
    {
        auto* frame = gui.app().mainFrame();
        QObject::connect(frame, &app::MainFrame::marketSystemRefresh, frame,
                         [this](app::KEQDoc* d, bool s, bool t) {
                             refreshes.push_back({d, s, t});
                         });
        QObject::connect(frame, &app::MainFrame::portfolioRefresh, frame,
                         [this](app::PortDoc* d, bool s, bool t) {
                             refreshes.push_back({d, s, t});
                         });
    }

    app::KEQDoc* import(const QString& name)
    {
        const QString path = gui.folder() + "/" + name;
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"), path));
        gui.openTradeFile(path);
        return qobject_cast<app::KEQDoc*>(gui.app().mainFrame()->activeDocument());
    }

    void activate(ui::Document* d)
    {
        gui.app().mainFrame()->activateFrame(d->firstView()->frame());
        QuietGuiApp::settle();
    }
};

TEST_F(AppFrameTest, SameDocumentWithoutChangesRebuildsNothing)
{
    app::KEQDoc* a = import("a.txt");
    refreshes.clear();
    gui.app().mainFrame()->onActiveDocumentChanged();
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_FALSE(refreshes[0].summary);
    EXPECT_FALSE(refreshes[0].table);
    a->refreshPanes = 1;
    gui.app().mainFrame()->onActiveDocumentChanged();
    EXPECT_TRUE(refreshes.back().summary);
    EXPECT_TRUE(refreshes.back().table);
    EXPECT_EQ(a->refreshPanes, 0);
}

TEST_F(AppFrameTest, ABusyDocumentIsShownOnceItsRunEnds)
{
    app::KEQDoc* a = import("a.txt");
    app::KEQDoc* b = import("b.txt");
    activate(b);
    // Switch to a while it calculates: the bars go grey, nothing rebuilds.
    a->marketSystem.busy = 1;
    refreshes.clear();
    activate(a);
    EXPECT_TRUE(refreshes.empty());
    EXPECT_FALSE(gui.app().mainFrame()->mainToolbar()->isEnabled());
    // Its run ends without results that change anything: the pane still
    // switches from b's figures to a's.
    a->marketSystem.busy = 0;
    a->refreshPanes = 0;
    gui.app().mainFrame()->onActiveDocumentChanged();
    ASSERT_FALSE(refreshes.empty());
    EXPECT_EQ(refreshes.back().doc, a);
    EXPECT_TRUE(refreshes.back().summary);
    EXPECT_TRUE(gui.app().mainFrame()->mainToolbar()->isEnabled());
}

TEST_F(AppFrameTest, UnmodifiedDocumentRewritesItsEmptiedTradeFile)
{
    app::KEQDoc* a = import("a.txt");
    ASSERT_TRUE(a->doFileSave());
    const QString trades = QString::fromStdString(a->marketSystem.tradesFilePath);
    QFile(trades).resize(0);
    ASSERT_TRUE(a->saveModifiedPrompt());
    EXPECT_GT(QFileInfo(trades).size(), 0);
}

TEST_F(AppFrameTest, TradeFilePathFromADocumentIsConfirmedBeforeCreation)
{
    app::KEQDoc* a = import("a.txt");
    ASSERT_TRUE(a->doFileSave());
    const QString keq = a->path();
    const QString trades = QString::fromStdString(a->marketSystem.tradesFilePath);
    a->onCloseDocument();
    QuietGuiApp::settle();

    auto* again = qobject_cast<app::KEQDoc*>(gui.app().openDocumentFile(keq));
    ASSERT_NE(again, nullptr);
    // The link of the reopened document came from its file; the file goes.
    ASSERT_TRUE(QFile::remove(trades));
    again->setModified(false);
    // No: nothing is created there, and the trades, now only in memory,
    // make the document ask to be saved; Cancel keeps it open.
    gui.boxes().queueAnswer(IdNo);
    gui.boxes().queueAnswer(IdCancel);
    EXPECT_FALSE(again->saveModifiedPrompt());
    EXPECT_FALSE(QFileInfo::exists(trades));
    const auto calls = gui.boxes().calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_TRUE(QString::fromStdString(calls[calls.size() - 2].text).contains("was not found"));
    EXPECT_EQ(calls.back().text, "Save changes to a.keq?");
    EXPECT_TRUE(again->isModified());
    EXPECT_EQ(again->marketSystem.sequence.tradeCount, 14);
}

TEST_F(AppFrameTest, UnlinkedDocumentClosesWithoutWritingTrades)
{
    app::KEQDoc* a = import("a.txt");
    a->marketSystem.tradesFromFile = 0;
    a->marketSystem.tradesFilePath = "Undef";
    a->setModified(false);
    const auto calls = gui.boxes().count();
    EXPECT_TRUE(a->saveModifiedPrompt());
    EXPECT_EQ(gui.boxes().count(), calls);
    EXPECT_EQ(gui.dialogs().saveDialogs, 0);
}

TEST_F(AppFrameTest, SeveralTradeFilesMakeMembersOfANewPortfolio)
{
    gui.openTradeFilesAsPortfolio(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"),
                                  {"m1.txt", "m2.txt", "m3.txt"});
    auto* portfolio = qobject_cast<app::PortDoc*>(gui.app().mainFrame()->activeDocument());
    ASSERT_NE(portfolio, nullptr);
    EXPECT_EQ(portfolio->portfolio->count, 3);
    EXPECT_TRUE(portfolio->path().isEmpty());
    EXPECT_TRUE(portfolio->isModified());
    EXPECT_EQ(portfolio->combined().sequence.tradeCount, 42);
    for (const char* name : {"m1.keq", "m2.keq", "m3.keq"})
        EXPECT_TRUE(QFileInfo::exists(gui.folder() + "/" + name)) << name;
    // The members were saved before their first analysis; the portfolio
    // still starts from the starting equity that analysis gives them.
    double memberStart = 0.0;
    for (ui::Document* d : gui.app().docs()->documents())
        if (auto* m = qobject_cast<app::KEQDoc*>(d); m && m->path().endsWith("m1.keq"))
            memberStart = m->marketSystem.analysis.startingEquity;
    ASSERT_GT(memberStart, 0.0);
    EXPECT_EQ(portfolio->combined().analysis.startingEquity, memberStart);
    EXPECT_GT(portfolio->combined().GetEquityAt(portfolio->combined().sequence.orderLength), 0.0);

    // Saved and reopened, the portfolio reads its members again.
    const QString path = gui.folder() + "/all.keqport";
    gui.dialogs().saves.push_back(path);
    ASSERT_TRUE(portfolio->doFileSave());
    portfolio->summaryMetrics = {1, 2};
    portfolio->setModified(false);
    portfolio->onCloseDocument();
    QuietGuiApp::settle();
    auto* again = qobject_cast<app::PortDoc*>(gui.app().openDocumentFile(path));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->portfolio->count, 3);
    EXPECT_EQ(again->summaryMetrics.size(), 24u);
}

TEST_F(AppFrameTest, PortfolioReloadReadsGrownMemberFiles)
{
    QStringList files;
    for (const char* name : {"r1.txt", "r2.txt"}) {
        const QString p = gui.folder() + "/" + name;
        ASSERT_TRUE(QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"), p));
        files << p;
    }
    gui.app().askFileCreationOptions = [](app::FileCreationOptions& o) {
        o.portfolio = true;
        return true;
    };
    gui.app().openFiles(files);
    QuietGuiApp::settle();
    auto* portfolio = qobject_cast<app::PortDoc*>(gui.app().mainFrame()->activeDocument());
    ASSERT_NE(portfolio, nullptr);
    ASSERT_EQ(portfolio->combined().sequence.tradeCount, 28);
    // Member r1's trade file gets its own trades a second time.
    QFile source(files[0]);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray more = source.readAll();
    more = more.mid(more.indexOf('\n') + 1);
    source.close();
    QFile target(files[0]);
    ASSERT_TRUE(target.open(QIODevice::Append));
    target.write(more);
    target.close();
    portfolio->setModified(false);
    portfolio->onPortfolioReload();
    EXPECT_EQ(portfolio->combined().sequence.tradeCount, 42);
    EXPECT_TRUE(portfolio->isModified());
    // While workers use the members the reload waits for the next tick.
    portfolio->combined().busy = 1;
    portfolio->onPortfolioReload();
    EXPECT_EQ(portfolio->combined().sequence.tradeCount, 42);
    portfolio->combined().busy = 0;
}

TEST_F(AppFrameTest, CombinedTradeFilesMakeOneDocument)
{
    QStringList files;
    for (const char* name : {"c1.txt", "c2.txt"}) {
        const QString p = gui.folder() + "/" + name;
        ASSERT_TRUE(QFile::copy(QStringLiteral(KEQ_SAMPLES_DIR "/futures_tab.txt"), p));
        files << p;
    }
    gui.app().askFileCreationOptions = [](app::FileCreationOptions& o) {
        o.mode = 1;
        return true;
    };
    gui.app().openFiles(files);
    QuietGuiApp::settle();
    auto* doc = qobject_cast<app::KEQDoc*>(gui.app().mainFrame()->activeDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(QFileInfo(doc->path()).fileName(), "c1_Combined.keq");
    EXPECT_EQ(doc->marketSystem.sequence.tradeCount, 28);
    EXPECT_EQ(gui.prompts().layoutDialogs, 2);
    // Each layout dialog starts from the layout it is given, never from its
    // own guess: the first from the new market system's, the next from the
    // one the first settled.
    EXPECT_EQ(gui.prompts().layoutStartsFromGiven, (std::vector<int32_t>{1, 1}));
    // Linked to a new back-up file that holds every trade.
    EXPECT_EQ(doc->marketSystem.tradesUnsaved, 0);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(doc->marketSystem.tradesFilePath)));
}

TEST_F(AppFrameTest, TooManyFilesAreCappedWithAMessage)
{
    QStringList many;
    for (int i = 0; i < 501; ++i)
        many << gui.folder() + QStringLiteral("/missing%1.keq").arg(i);
    gui.app().openFiles(many);
    size_t notFound = 0;
    bool capped = false;
    for (const auto& c : gui.boxes().calls()) {
        notFound += c.text.find("was not found") != std::string::npos;
        capped |= c.text ==
            "Only 500 files can be processeed at one time. Please select the "
            "remaining files separately.";
    }
    EXPECT_EQ(notFound, 500u);
    EXPECT_TRUE(capped);
}

} // namespace
} // namespace keq::test
