// Closing a document's window: the whole document closes after one save
// question, never while it calculates, and the last window of a kind takes
// that kind's equity table and results window with it.
#include <QApplication>
#include <gtest/gtest.h>

#include "app/keq_doc.h"
#include "app/port_doc.h"
#include "framework/child_frame.h"
#include "framework/view.h"
#include "reports/ui/equity_table_windows.h"
#include "reports/ui/results_windows.h"
#include "resources/command_ids.h"
#include "support/gui_app_fixture.h"
#include "tests/gui/tab_sample_test.h"

namespace keq::test {
namespace {

// Each test starts with no documents open and with every unscripted save question answered No, so
// a stray question shows up only in the box count.
class ChildFrameCloseTest : public ::testing::Test {
protected:
    QuietGuiApp gui;

    // The startup documents are closed and settled first so that the document and window counts in
    // every test start at zero.
    void SetUp() override
    {
        // The start-up's empty document would count as a market-system window.
        for (ui::Document* d : documents())
            d->onCloseDocument();
        QuietGuiApp::settle();
        ASSERT_TRUE(documents().isEmpty());
        // A new portfolio is unsaved: its question is answered No unless a
        // test scripts it.
        gui.boxes().setDefaultAnswer(IdNo);
    }

    app::MainFrame& frame() { return *gui.app().mainFrame(); }
    QList<ui::Document*> documents() { return gui.app().docs()->documents(); }

    app::KEQDoc* openMarket(const QString& name)
    {
        app::KEQDoc* doc = OpenTabSampleCopy(gui, name);
        EXPECT_NE(doc, nullptr);
        return doc;
    }

    app::PortDoc* openPortfolio()
    {
        // The portfolio is built from two trade files, and the new portfolio becomes the active
        // document.
        gui.openTradeFilesAsPortfolio(kTabSample, {"m1.txt", "m2.txt"});
        auto* doc = qobject_cast<app::PortDoc*>(frame().activeDocument());
        EXPECT_NE(doc, nullptr);
        return doc;
    }

    // Returns the frame of the document's view at index i, so the document must already have at
    // least i+1 views.
    ui::ChildFrame* window(ui::Document* doc, int i = 0) { return doc->views()[i]->frame(); }

    void activate(ui::Document* doc)
    {
        frame().activateFrame(window(doc));
        QuietGuiApp::settle();
    }

    // The document is activated first so that the New Window command applies to it; a second view
    // then appears at index 1 and its frame is returned.
    ui::ChildFrame* newWindow(ui::Document* doc)
    {
        activate(doc);
        EXPECT_TRUE(frame().routeCommand(cmd::kWindowNew));
        QuietGuiApp::settle();
        EXPECT_EQ(doc->views().size(), 2);
        return window(doc, 1);
    }

    // The equity table and results window of the active document's kind.
    void openResultWindows(bool portfolio)
    {
        ASSERT_TRUE(
            frame().routeCommand(portfolio ? cmd::kViewPortEquityTable : cmd::kViewEquityTable));
        ASSERT_TRUE(frame().routeCommand(portfolio ? cmd::kViewPortPerformanceResults
                                                   : cmd::kViewPerformanceResults));
        QuietGuiApp::settle();
        ASSERT_TRUE(resultWindowsOpen(portfolio));
    }

    // Both or neither must be open: a half state is a fault of its own.
    bool resultWindowsOpen(bool portfolio)
    {
        // The market-system kind and the portfolio kind each have their own table and results
        // window, and the flag chooses which pair is checked.
        const bool table =
            portfolio ? frame().portTradeView() != nullptr : frame().tradeView() != nullptr;
        const bool results =
            portfolio ? frame().portResults() != nullptr : frame().simResults() != nullptr;
        EXPECT_EQ(table, results);
        return table && results;
    }

    void closeWindow(ui::ChildFrame* f)
    {
        f->close();
        // Not settle(): it would wait for a calculation to end.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

// While busy is nonzero a close is ignored without asking anything; once busy is back to 0 the
// same close asks its one question and takes the result windows with it.
TEST_F(ChildFrameCloseTest, CalculatingDocumentKeepsItsWindowUntilTheRunEnds)
{
    app::KEQDoc* doc = openMarket("a.txt");
    openResultWindows(false);
    const size_t boxes = gui.boxes().count();
    doc->setModified(true);
    doc->marketSystem.busy = 1;
    closeWindow(window(doc));
    EXPECT_EQ(gui.boxes().count(), boxes);
    EXPECT_TRUE(documents().contains(doc));
    EXPECT_TRUE(resultWindowsOpen(false));
    // The run ended (or was cancelled): the same close now asks and closes
    // it all.
    doc->marketSystem.busy = 0;
    closeWindow(window(doc));
    EXPECT_EQ(gui.boxes().count(), boxes + 1);
    EXPECT_TRUE(documents().isEmpty());
    EXPECT_FALSE(resultWindowsOpen(false));
}

TEST_F(ChildFrameCloseTest, CalculatingPortfolioKeepsItsWindow)
{
    app::PortDoc* doc = openPortfolio();
    doc->combined().busy = 1;
    closeWindow(window(doc));
    EXPECT_TRUE(documents().contains(doc));
    doc->combined().busy = 0;
    closeWindow(window(doc));
    EXPECT_FALSE(documents().contains(doc));
}

// closedFirst is the index of the document closed first and active is the index of the document
// active at that moment; the other document is always docs[1 - closedFirst].
struct TwoDocumentsCase {
    const char* name;
    int closedFirst;
    int active;
};

class TwoMarketSystemsTest : public ChildFrameCloseTest,
                             public ::testing::WithParamInterface<TwoDocumentsCase> { };

TEST_P(TwoMarketSystemsTest, ResultWindowsCloseWithTheLastWindow)
{
    const TwoDocumentsCase c = GetParam();
    app::KEQDoc* docs[2] = {openMarket("a.txt"), openMarket("b.txt")};
    // The result windows open for b.txt, the document opened last and so the active one, but they
    // are shared by both market systems.
    openResultWindows(false);
    activate(docs[c.active]);
    closeWindow(window(docs[c.closedFirst]));
    EXPECT_FALSE(documents().contains(docs[c.closedFirst]));
    EXPECT_TRUE(resultWindowsOpen(false));
    // For example, when closedFirst is 1 this closes docs[0], the last market-system window, and
    // the result windows must close with it.
    closeWindow(window(docs[1 - c.closedFirst]));
    EXPECT_TRUE(documents().isEmpty());
    EXPECT_FALSE(resultWindowsOpen(false));
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoMarketSystemsTest,
                         ::testing::Values(TwoDocumentsCase{"FirstWhileActive", 0, 0},
                                           TwoDocumentsCase{"FirstWhileOtherActive", 0, 1},
                                           TwoDocumentsCase{"SecondWhileOtherActive", 1, 0},
                                           TwoDocumentsCase{"SecondWhileActive", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameter is true when the portfolio's window is closed and false when the market system's
// window is closed.
class KindsTest : public ChildFrameCloseTest, public ::testing::WithParamInterface<bool> { };

TEST_P(KindsTest, LastWindowOfOneKindClosesOnlyThatKindsWindows)
{
    const bool closePortfolio = GetParam();
    app::KEQDoc* market = openMarket("a.txt");
    openResultWindows(false);
    app::PortDoc* port = openPortfolio();
    openResultWindows(true);
    // Whatever the portfolio opened of its members, only the one market
    // system may count.
    for (ui::Document* d : documents()) {
        if (d != market && d != port)
            d->onCloseDocument();
    }
    QuietGuiApp::settle();
    ASSERT_EQ(documents().size(), 2);
    // The cast gives both arms of the conditional one type, because PortDoc and KEQDoc are
    // unrelated pointer types.
    closeWindow(window(closePortfolio ? static_cast<ui::Document*>(port) : market));
    // Closing the portfolio leaves only the market-system pair open, and closing the market system
    // leaves only the portfolio pair open.
    EXPECT_EQ(resultWindowsOpen(true), !closePortfolio);
    EXPECT_EQ(resultWindowsOpen(false), closePortfolio);
    EXPECT_EQ(documents().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Close, KindsTest, ::testing::Values(false, true), [](const auto& info) {
    return std::string(info.param ? "Portfolio" : "MarketSystem");
});

class TwoWindowsTest : public ChildFrameCloseTest, public ::testing::WithParamInterface<int> { };

// The parameter picks which of the two windows is closed; either one must close the whole
// document, while other.txt keeps the shared result windows open.
TEST_P(TwoWindowsTest, EitherWindowClosesTheDocumentAfterOneQuestion)
{
    app::KEQDoc* other = openMarket("other.txt");
    app::KEQDoc* doc = openMarket("a.txt");
    openResultWindows(false);
    newWindow(doc);
    doc->setModified(true);
    const size_t boxes = gui.boxes().count();
    gui.boxes().queueAnswer(IdNo);
    // QPointer becomes null when its frame is deleted, which is how the test sees that both
    // windows went away.
    QPointer<ui::ChildFrame> windows[2] = {window(doc, 0), window(doc, 1)};
    closeWindow(windows[GetParam()]);
    EXPECT_EQ(gui.boxes().count(), boxes + 1);
    EXPECT_EQ(gui.boxes().last().text, "Save changes to a.keq?");
    EXPECT_EQ(documents(), QList<ui::Document*>{other});
    EXPECT_TRUE(windows[0].isNull());
    EXPECT_TRUE(windows[1].isNull());
    EXPECT_TRUE(resultWindowsOpen(false));
}

INSTANTIATE_TEST_SUITE_P(Window, TwoWindowsTest, ::testing::Values(0, 1));

// windows is the number of windows the document has before the close, and resultWindowsStay is the
// expected state of the result windows after Cancel.
struct CancelCase {
    const char* name;
    int windows;
    bool resultWindowsStay;
};

class CancelTest : public ChildFrameCloseTest, public ::testing::WithParamInterface<CancelCase> { };

// Two windows of one document count as two: the result windows stay. One
// window is the last: they close before the question and stay closed.
TEST_P(CancelTest, CancelledQuestionKeepsDocumentAndWindows)
{
    const CancelCase c = GetParam();
    app::KEQDoc* doc = openMarket("a.txt");
    openResultWindows(false);
    if (c.windows == 2)
        newWindow(doc);
    doc->setModified(true);
    gui.boxes().queueAnswer(IdCancel);
    // The window closed is the last one: index 0 when there is one window and index 1 when there
    // are two.
    QPointer<ui::ChildFrame> closed = window(doc, c.windows - 1);
    closeWindow(closed);
    // The frame must still exist after the Cancel before its visibility can be read.
    ASSERT_FALSE(closed.isNull());
    EXPECT_TRUE(closed->isVisible());
    EXPECT_TRUE(documents().contains(doc));
    EXPECT_EQ(doc->views().size(), c.windows);
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(resultWindowsOpen(false), c.resultWindowsStay);
}

INSTANTIATE_TEST_SUITE_P(Windows, CancelTest,
                         ::testing::Values(CancelCase{"Last", 1, false},
                                           CancelCase{"OneOfTwo", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The other ways a document closes ask once, whatever windows it has.
TEST_F(ChildFrameCloseTest, FileCloseAndProgramCloseAskOnce)
{
    app::KEQDoc* doc = openMarket("a.txt");
    newWindow(doc);
    doc->setModified(true);
    size_t boxes = gui.boxes().count();
    gui.boxes().queueAnswer(IdNo);
    ASSERT_TRUE(frame().routeCommand(cmd::kFileClose));
    QuietGuiApp::settle();
    EXPECT_EQ(gui.boxes().count(), boxes + 1);
    EXPECT_TRUE(documents().isEmpty());
    EXPECT_TRUE(frame().frames().isEmpty());

    app::KEQDoc* second = openMarket("b.txt");
    newWindow(second);
    app::PortDoc* port = openPortfolio();
    newWindow(port);
    // Only the second market system and the portfolio are marked modified, so any member documents
    // the portfolio opened ask nothing, and closing the program asks exactly two questions.
    for (ui::Document* d : documents())
        d->setModified(d == second || d == port);
    boxes = gui.boxes().count();
    gui.boxes().setDefaultAnswer(IdNo);
    frame().show();
    // The close succeeds because every question is answered No rather than Cancel.
    EXPECT_TRUE(frame().close());
    QuietGuiApp::settle();
    EXPECT_EQ(gui.boxes().count(), boxes + 2);
    EXPECT_TRUE(documents().isEmpty());
    EXPECT_TRUE(frame().frames().isEmpty());
}

// Several windows of one document chosen together (the Windows dialog):
// the first close takes the document, the second finds nothing to ask.
TEST_F(ChildFrameCloseTest, WindowOfAClosedDocumentClosesQuietly)
{
    app::KEQDoc* doc = openMarket("a.txt");
    QPointer<ui::ChildFrame> second = newWindow(doc);
    QPointer<ui::ChildFrame> first = window(doc);
    doc->setModified(true);
    const size_t boxes = gui.boxes().count();
    gui.boxes().setDefaultAnswer(IdNo);
    first->close();
    // The first close may already have deleted this frame along with its document, so it is closed
    // only if it still exists.
    if (second)
        second->close();
    QuietGuiApp::settle();
    EXPECT_EQ(gui.boxes().count(), boxes + 1);
    EXPECT_TRUE(documents().isEmpty());
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

} // namespace
} // namespace keq::test
